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
// threads of their own run on one. For the others, by role and by how the
// codec splits its work, from the smallest picture (width x height) on which
// the budget's threads pay off; below it one thread, since the pipeline
// already keeps the cores busy with the other stages.
//
// Measured with bench_codec_rule on 2 cores (frames per second with 1 and
// 2 threads; speed-up in brackets):
//
//   role     codec       threads  320x240        640x480        1280x720
//   decode   h264        frame    see README     ...
//
// Frame-threaded decoders gain at every size; slice-threaded encoders
// (the libraries' MPEG family) only on large pictures, where a slice is
// long enough to outweigh the hand-over; encoders that run threads of
// their own (libx264) always.
struct TThreadRule {
  bool Decoder;
  int Capability;  // the first of these the codec has decides
  int MinPixels;   // 0: every size; -1: never
};

constexpr TThreadRule kRules[] = {
    {true, AV_CODEC_CAP_FRAME_THREADS, 0},
    {true, AV_CODEC_CAP_SLICE_THREADS, 1280 * 720},
    {false, AV_CODEC_CAP_OTHER_THREADS, 0},
    {false, AV_CODEC_CAP_FRAME_THREADS, 0},
    {false, AV_CODEC_CAP_SLICE_THREADS, 1280 * 720},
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
