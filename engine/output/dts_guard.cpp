#include "engine/output/dts_guard.h"

#include <cstdio>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/run_tables.h"
#include "libbinding/ffapi.h"

namespace {

bool NeedsStrictOrder(int type) { return type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO; }

bool RefusesNegative(const AVFormatContext* oc) {
  return oc && oc->oformat && !(oc->oformat->flags & AVFMT_TS_NEGATIVE);
}

void LogFirstCorrection(TCustomFFmpeg& e, OutputStream& ost, long long from, long long to) {
  if (ost.DtsCorrected) return;
  ost.DtsCorrected = true;
  char text[160];
  std::snprintf(text, sizeof text,
                "Output stream #%d.%d: non-increasing timestamp %lld corrected to %lld for the "
                "muxer",
                ost.FileIndex, ost.Index, from, to);
  e.Log(EngineLevelInfo, text);
}

}  // namespace

void KeepDtsIncreasing(TCustomFFmpeg& e, OutputStream& ost, AVPacket* pkt,
                       const AVCodecContext* encoder) {
  // Without a decode time the muxer derives one itself.
  if (pkt->dts == AV_NOPTS_VALUE) return;
  const int type = ost.Stream->codecpar->codec_type;
  // The audio encoders' priming packets carry negative times; the muxer
  // would otherwise shift every stream of the file to make them positive.
  // The audio moves instead, by less than one of its frames.
  if (ost.LastDts == AV_NOPTS_VALUE && encoder && type == AVMEDIA_TYPE_AUDIO && pkt->dts < 0 &&
      RefusesNegative(e.OutputFiles[ost.FileIndex]))
    ost.PrimingShift = -pkt->dts;
  if (ost.PrimingShift != 0) {
    pkt->dts += ost.PrimingShift;
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += ost.PrimingShift;
  }
  if (ost.LastDts != AV_NOPTS_VALUE) {
    const std::int64_t lowest = ost.LastDts + (NeedsStrictOrder(type) ? 1 : 0);
    if (pkt->dts < lowest) {
      LogFirstCorrection(e, ost, pkt->dts, lowest);
      pkt->dts = lowest;
    }
  }
  if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < pkt->dts) pkt->pts = pkt->dts;
  ost.LastDts = pkt->dts;
}
