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

void ApplyCodecThreads(TCustomFFmpeg& e, int threads) {
  e.ThreadCount = threads;
  for (int f = 0; f < MaxFiles; ++f)
    for (int s = 0; s < MaxStreamsPerFile; ++s) {
      SetContextThreads(e.InputCodecContexts[f][s].get(), threads);
      SetContextThreads(e.OutputCodecContexts[f][s].get(), threads);
    }
}
