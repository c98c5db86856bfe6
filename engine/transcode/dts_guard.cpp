#include "engine/transcode/dts_guard.h"

#include <cstdio>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/run_tables.h"
#include "libbinding/ffapi.h"

namespace {

bool NeedsStrictOrder(int type) {
  return type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO;
}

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
  const int type = ost.Stream->codecpar->codec_type;
  if (pkt->dts == AV_NOPTS_VALUE) pkt->dts = pkt->pts;
  if (pkt->dts == AV_NOPTS_VALUE) return;
  std::int64_t lowest = ost.LastDts == AV_NOPTS_VALUE
                            ? pkt->dts
                            : ost.LastDts + (NeedsStrictOrder(type) ? 1 : 0);
  // The audio encoders' priming packets carry negative times; the muxer
  // would otherwise shift every stream of the file to make them positive.
  if (encoder && type == AVMEDIA_TYPE_AUDIO && RefusesNegative(e.OutputFiles[ost.FileIndex]) &&
      lowest < 0)
    lowest = 0;
  if (pkt->dts < lowest) {
    // Priming packets are expected; only a real disorder is worth a line.
    if (ost.LastDts != AV_NOPTS_VALUE) LogFirstCorrection(e, ost, pkt->dts, lowest);
    pkt->dts = lowest;
  }
  if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < pkt->dts) pkt->pts = pkt->dts;
  ost.LastDts = pkt->dts;
}
