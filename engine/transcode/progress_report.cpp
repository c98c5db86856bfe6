#include "engine/transcode/progress_report.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/core/custom_ffmpeg.h"
#include "engine/transcode/input_choice.h"
#include "engine/core/stream_contexts.h"
#include "engine/setup/stream_setup.h"
#include "engine/transcode/video_stats.h"
#include "libbinding/ffapi.h"

namespace {

constexpr int kHistogramSlots = 52;
constexpr int kHistogramShown = 32;

void Append(std::string& text, const char* format, ...) {
  char piece[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(piece, sizeof(piece), format, args);
  va_end(args);
  text += piece;
}

// The first output's file size, or its write position while the size is
// not known.
std::int64_t OutputSize(TCustomFFmpeg& e) {
  AVFormatContext* oc = e.OutputFiles[0];
  if (!oc || !oc->pb) return 0;
  std::int64_t size = ff.avio_size(oc->pb);
  if (size < 0) size = ff.avio_seek(oc->pb, 0, SEEK_CUR);
  return size < 0 ? 0 : size;
}

double Quality(const OutputStream& ost) {
  return ost.EncodingNeeded ? ost.LastQuality / double(FF_QP2LAMBDA) : -1.0;
}

void AppendHistogram(std::string& text, OutputStream& ost, double quality) {
  const long qp = std::lrint(quality);
  if (qp >= 0 && qp < kHistogramSlots) ++ost.QpHistogram[qp];
  for (int j = 0; j < kHistogramShown; ++j)
    Append(text, "%X", int(std::lrint(std::log2(ost.QpHistogram[j] + 1.0))));
}

// Per plane: the last frame's errors, or on the last report the totals
// over all frames; chroma planes have a quarter of the samples.
void AppendPsnr(std::string& text, const AVCodecContext* enc, const OutputStream& ost, int frames,
                bool last) {
  text += "PSNR=";
  double errorSum = 0, scaleSum = 0;
  for (int j = 0; j < 3; ++j) {
    double error = last ? double(enc->error[j]) : double(ost.LastErrors[j]);
    double scale = double(enc->width) * enc->height * 255.0 * 255.0;
    if (last) scale *= frames;
    if (j) scale /= 4;
    errorSum += error;
    scaleSum += scale;
    Append(text, "%c:%2.2f ", "YUV"[j], Psnr(error / scale));
  }
  Append(text, "*:%2.2f ", Psnr(errorSum / scaleSum));
}

// Join mode gives each input a segment of records for the same output
// streams; the one furthest on speaks for the stream.
const OutputStream& LiveRecord(const TRunTables& t, const OutputStream& ost) {
  const OutputStream* live = &ost;
  for (const auto& other : t.OutputStreams)
    if (other->Stream == ost.Stream && other->FrameNumber > live->FrameNumber) live = other.get();
  return *live;
}

double LiveTime(TCustomFFmpeg& e, const TRunTables& t, const OutputStream& ost) {
  double time = OutputStreamTime(e, ost);
  for (const auto& other : t.OutputStreams)
    if (other->Stream == ost.Stream) time = std::max(time, OutputStreamTime(e, *other));
  return time;
}

}  // namespace

void PrintReport(TCustomFFmpeg& e, TRunTables& t, bool last) {
  const std::int64_t size = OutputSize(e);
  std::string text;
  text.reserve(1024);
  int frameNumber = -1, fps = -1;
  float quality = -1.0f;
  double ti1 = 1e10;
  bool videoSeen = false;
  for (const auto& entry : t.OutputStreams) {
    // Later segments of a join repeat the streams of the first.
    if (e.JoinMode && t.SegmentSize > 0 && &entry - &t.OutputStreams[0] >= t.SegmentSize) break;
    OutputStream& first = *entry;
    const OutputStream& ost = LiveRecord(t, first);
    const AVCodecContext* enc = EncoderContext(e, ost);
    if (OutputMediaType(e, ost) == AVMEDIA_TYPE_VIDEO) {
      const double q = Quality(ost);
      if (videoSeen) {
        Append(text, "q=%2.1f ", q);
      } else {
        // Black pictures of a join input without pictures come at its end:
        // until then the sound speaks for the run.
        if (ost.FrameNumber < 1 && ost.Filler) continue;
        if (ost.FrameNumber < 1) return;
        const double elapsed = double(ff.av_gettime_relative() - e.TimerStart) / 1000000;
        frameNumber = ost.FrameNumber;
        fps = elapsed > 1 ? int(frameNumber / elapsed + 0.5) : 0;
        quality = float(q);
        Append(text, "frame=%5d fps=%3d q=%3.1f ", frameNumber, fps, q);
        if (last) text += "L";
        if (e.QpHistogram) AppendHistogram(text, first, q);
        if (ost.EncodingNeeded && (enc->flags & AV_CODEC_FLAG_PSNR))
          AppendPsnr(text, enc, ost, frameNumber, last);
        videoSeen = true;
      }
    }
    const double time = LiveTime(e, t, first);
    if (time > 0 && time < ti1) ti1 = time;
  }
  // Nothing written yet counts as no time, not as the search's start value.
  if (ti1 < 0.01 || ti1 >= 1e10) ti1 = 0.01;

  if (e.OnProgress || e.Verbose > 0 || last) {
    const double bitrate = double(size) * 8 / ti1 / 1000;
    Append(text, "size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", double(size) / 1024, ti1, bitrate);
    if (e.Verbose > 1) Append(text, " dup=%d drop=%d", e.FramesDuplicated, e.FramesDropped);
    if (e.OnProgress)
      e.OnProgress(e, frameNumber, fps, int(ti1 * 1000), quality, float(bitrate), size,
                   e.TotalOutputDuration);
    else if (e.Verbose >= 0)
      e.Log(1, text);
  }

  if (last && e.Verbose >= 0) {
    const double raw = double(e.VideoSize + e.AudioSize + e.ExtraSize);
    const double overhead = raw > 0 ? (double(size) - raw) * 100 / raw : 0;
    std::string summary;
    Append(summary, "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
           double(e.VideoSize) / 1024, double(e.AudioSize) / 1024, double(e.ExtraSize) / 1024,
           overhead);
    e.Log(1, summary);
  }
}
