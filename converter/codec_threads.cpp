#include "converter/codec_threads.h"

#include <algorithm>
#include <thread>

#include "engine/core/custom_ffmpeg.h"
#include "libbinding/ffapi.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr int kThreadCapabilities =
    AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS | AV_CODEC_CAP_OTHER_THREADS;

// The automatic rule of a pipelined run. Audio codecs and codecs without
// threads of their own run on one: the pipeline already keeps the cores
// busy with decoding and each encoder on threads of their own, so extra
// codec threads pay only where they split a large picture cheaply. The rule
// goes by the codec's kind of threads and the smallest picture (width x
// height) from which the budget's threads pay off; the first capability the
// codec has decides.
//
// Measured with bench_codec_rule on 2 cores, speed-up of 2 threads over 1
// (and the CPU time they cost, relative to 1 thread):
//
//   codec        role     threads  320x240       640x480       1280x720
//   h264         decoder  frame    0.87 (1.73)   1.14 (1.26)   1.09 (1.37)
//   h264         decoder  slice    1.00 (1.00)   1.01 (0.99)   0.83 (1.21)
//   mpeg4        decoder  frame    0.70 (2.17)   0.88 (1.82)   1.12 (1.49)
//   mpeg2video   decoder  slice    1.12 (1.35)   1.55 (1.07)   1.68 (1.03)
//   mpeg4        encoder  slice    1.23 (1.27)   1.32 (1.20)   1.65 (1.01)
//   mpeg2video   encoder  slice    1.41 (1.10)   1.66 (0.99)   1.83 (0.90)
//   mpeg1video   encoder  slice    1.41 (1.11)   1.69 (0.97)   1.17 (1.29)
//   libx264      encoder  own      1.49 (1.07)   1.15 (1.15)   1.17 (1.08)
//   flv, wmv2, msmpeg4, h263 encoders and the sound codecs: no threads.
//
// Frame-threaded decoders gain little and cost much CPU beside a pipeline
// (in the AVI case they made the conversion slower); slice threads of the
// MPEG family pay from 640x480 on; libx264 gains at every size (left to
// choose its own count it converted no faster and took more CPU time).
struct TThreadRule {
  bool Decoder;
  int Capability;  // the first of these the codec has decides
  int MinPixels;   // 0: every size; -1: never
};

constexpr TThreadRule kRules[] = {
    {true, AV_CODEC_CAP_FRAME_THREADS, -1},         {true, AV_CODEC_CAP_SLICE_THREADS, 640 * 480},
    {false, AV_CODEC_CAP_OTHER_THREADS, 0},         {false, AV_CODEC_CAP_FRAME_THREADS, 0},
    {false, AV_CODEC_CAP_SLICE_THREADS, 640 * 480},
};

// Contexts are opened by the run; one already open keeps its threads.
void SetContextThreads(AVCodecContext* c, int threads) {
  if (!c || ff.avcodec_is_open(c)) return;
  const bool single = c->codec && !(c->codec->capabilities & kThreadCapabilities);
  c->thread_count = single ? 1 : threads;
}

}  // namespace

int CodecThreadsPerTask(int requested, int concurrentTasks, unsigned cores) {
  if (requested > 0) return requested;
  return std::max(1, int(cores) / std::max(1, concurrentTasks));
}

unsigned ProcessorCores() { return std::max(1u, std::thread::hardware_concurrency()); }

int AutomaticCodecThreads(const AVCodecContext* c, bool decoder, int budget) {
  if (!c || !c->codec || budget <= 1 || c->codec_type != AVMEDIA_TYPE_VIDEO) return 1;
  const int capabilities = c->codec->capabilities;
  const long long pixels = (long long)std::max(0, c->width) * std::max(0, c->height);
  for (const TThreadRule& rule : kRules) {
    if (rule.Decoder != decoder || !(capabilities & rule.Capability)) continue;
    return rule.MinPixels >= 0 && pixels >= rule.MinPixels ? budget : 1;
  }
  return 1;
}

void ApplyCodecThreads(TCustomFFmpeg& e, int requested, int concurrentTasks, unsigned cores) {
  const int budget = CodecThreadsPerTask(requested, concurrentTasks, cores);
  e.ThreadCount = budget;
  const bool perCodec = requested <= 0 && !e.SingleLoop;
  for (int f = 0; f < MaxFiles; ++f)
    for (int s = 0; s < MaxStreamsPerFile; ++s) {
      AVCodecContext* in = e.InputCodecContexts[f][s].get();
      AVCodecContext* out = e.OutputCodecContexts[f][s].get();
      SetContextThreads(in, perCodec ? AutomaticCodecThreads(in, true, budget) : budget);
      SetContextThreads(out, perCodec ? AutomaticCodecThreads(out, false, budget) : budget);
    }
}
