/*
 * Corrects a demuxed packet's dts and pts in its stream's time base, in a fixed order: the file's
 * offset (held in microseconds and rescaled) is added, then the stream's scale factor is applied
 * when one is set, and then, only for formats flagged with discontinuous timestamps, a detected
 * jump is folded into the file's offset. That offset is engine state shared by every stream of the
 * file, so a jump found on one packet also shifts all later packets of that file.
 */
#include "engine/transcode/timestamp_correction.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/custom_ffmpeg.h"
#include "engine/setup/stream_setup.h"
#include "libbinding/ffapi.h"

namespace {

constexpr AVRational kMicroseconds{1, 1000000};

// A missing timestamp stays missing instead of turning into a number near AV_NOPTS_VALUE.
void Offset(std::int64_t& ts, std::int64_t by) {
  if (ts != AV_NOPTS_VALUE) ts += by;
}

void Scale(std::int64_t& ts, double factor) {
  if (ts != AV_NOPTS_VALUE) ts = std::llrint(double(ts) * factor);
}

}  // namespace

void CorrectTimestamps(TCustomFFmpeg& e, TRunTables& t, int file, AVPacket* pkt) {
  const InputFile& in = t.InputFiles[file];
  const InputStream& ist = *t.InputStreams[in.FirstStream + pkt->stream_index];
  const AVRational tb = ist.Stream->time_base;

  const std::int64_t offset = ff.av_rescale_q(e.InputTsOffsets[file], kMicroseconds, tb);
  Offset(pkt->dts, offset);
  Offset(pkt->pts, offset);

  // Streams past the scale table have no factor, and a factor of 0 means none was set.
  if (pkt->stream_index < MaxStreamsPerFile) {
    const double factor = e.InputTsScales[file][pkt->stream_index];
    if (factor != 0) {
      Scale(pkt->pts, factor);
      Scale(pkt->dts, factor);
    }
  }

  const AVInputFormat* format = e.InputFiles[file]->iformat;
  if (pkt->dts == AV_NOPTS_VALUE || ist.NextPts == AV_NOPTS_VALUE ||
      !(format->flags & AVFMT_TS_DISCONT))
    return;
  const std::int64_t pktDts = ff.av_rescale_q(pkt->dts, tb, kMicroseconds);
  const std::int64_t delta = pktDts - ist.NextPts;
  // Example: threshold 10, NextPts 5000000 µs, packet dts 20000000 µs: delta is 15000000, over
  // 10000000, so the file's offset drops by 15 s.
  const bool jump =
      double(std::llabs(delta)) > double(e.DtsDeltaThreshold) * 1000000 || pktDts + 1 < ist.Pts;
  if (!jump || e.CopyTimestamps) return;
  e.InputTsOffsets[file] -= delta;
  if (e.Verbose > 2 && e.OnLog) {
    char text[96];
    std::snprintf(text, sizeof(text), "timestamp discontinuity %lld, new offset= %lld",
                  static_cast<long long>(delta), static_cast<long long>(e.InputTsOffsets[file]));
    e.Log(1, text);
  }
  // The same delta, back in the stream's time base, so this packet moves exactly as far as the
  // offset did.
  const std::int64_t shift = ff.av_rescale_q(delta, kMicroseconds, tb);
  pkt->dts -= shift;
  Offset(pkt->pts, -shift);
}
