// Wall-clock throughput of the converter component's queue: (i) one file
// with automatic codec threads against one thread per codec; (ii) two files
// one task at a time against two at a time, one thread per codec. Each
// comparison alternates its two sides and prints the median of the runs.
//
//   bench_codec_threads [--runs N] [--seconds S] [--vcodec NAME]
//
// The fixture is S seconds (20) of 640x480 25 fps mpeg4 + stereo mp2 in AVI;
// each task converts it to NAME (mpeg4; libx264 works too) at 800 kb/s with
// mp3 (libmp3lame) at 128 kb/s in AVI.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_stats.h"
#include "bench/queue_run.h"
#include "converter/codec_threads.h"
#include "bench/arguments.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

struct TArguments {
  int Runs = 3;
  double Seconds = 20;
  std::string VideoCodec = "mpeg4";
};

TArguments Parse(int argc, char** argv) {
  TArguments a;
  ParseBenchOptions(argc, argv,
                    "usage: bench_codec_threads [--runs N] [--seconds S] [--vcodec NAME]",
                    {{"--runs", [&](const char* v) { a.Runs = std::max(1, std::atoi(v)); }},
                     {"--seconds", [&](const char* v) { a.Seconds = std::max(0.2, std::atof(v)); }},
                     {"--vcodec", [&](const char* v) { a.VideoCodec = v; }}});
  return a;
}

// Wall time, then CPU time and context switches (waits / preemptions).
std::string Describe(const TQueueTimes& t) {
  char text[128];
  std::snprintf(text, sizeof(text), "%.3f s (cpu %.3f s, switches %ld/%ld)", t.WallSeconds,
                t.CpuSeconds, t.VoluntarySwitches, t.PreemptedSwitches);
  return text;
}

// Times `slow` and `fast` alternately (the order flips every round, so
// neither side always runs on a warmer machine) and prints both medians
// and the throughput ratio: how many times more work per second `fast` does.
void Compare(const char* title, const TArguments& a, const char* slowName, const TQueueRun& slow,
             const char* fastName, const TQueueRun& fast) {
  std::vector<double> slowTimes, fastTimes, ratios;
  for (int r = 0; r < a.Runs; ++r) {
    TQueueTimes s, f;
    if (r % 2 == 0) {
      s = TimeQueueRun(slow);
      f = TimeQueueRun(fast);
    } else {
      f = TimeQueueRun(fast);
      s = TimeQueueRun(slow);
    }
    slowTimes.push_back(s.WallSeconds);
    fastTimes.push_back(f.WallSeconds);
    ratios.push_back(s.WallSeconds / f.WallSeconds);
    std::printf("  %s run %d: %s %s, %s %s, throughput ratio %.3f\n", title, r + 1, slowName,
                Describe(s).c_str(), fastName, Describe(f).c_str(), ratios.back());
    std::fflush(stdout);
  }
  std::printf("%s: median %s %.3f s, %s %.3f s; median throughput ratio %s/%s %.3f\n", title,
              slowName, Median(slowTimes), fastName, Median(fastTimes), fastName, slowName,
              Median(ratios));
  std::fflush(stdout);
}

int Bench(const TArguments& a) {
  EnsureLibrariesLoaded();
  if (!HasEncoder(a.VideoCodec)) throw std::runtime_error("no encoder " + a.VideoCodec);
  TempDir dir;
  const std::string first = dir.File("a.avi"), second = dir.File("b.avi");
  const TFixtureSpec spec{.container = "avi",
                          .duration = a.Seconds,
                          .width = 640,
                          .height = 480,
                          .videoBitRate = 1500000};
  MakeMediaFile(spec, first);
  MakeMediaFile(spec, second);
  std::printf(
      "fixture: %.0f s 640x480 25 fps mpeg4 + mp2 stereo in AVI -> %s 800 kb/s + mp3 "
      "128 kb/s in AVI; %u processor cores; median of %d\n",
      a.Seconds, a.VideoCodec.c_str(), ProcessorCores(), a.Runs);
  std::fflush(stdout);

  TQueueRun base;
  base.OutputFolder = dir.Path();
  base.VideoCodec = a.VideoCodec;
  base.VideoBitRate = 800000;
  base.AudioCodec = "libmp3lame";
  base.AudioBitRate = 128000;

  TQueueRun oneThread = base, automatic = base;
  oneThread.Inputs = automatic.Inputs = {first};
  oneThread.CodecThreads = 1;
  automatic.CodecThreads = 0;
  Compare("(i) one file, codec threads", a, "1", oneThread, "auto", automatic);

  TQueueRun serial = base, parallel = base;
  serial.Inputs = parallel.Inputs = {first, second};
  serial.CodecThreads = parallel.CodecThreads = 1;
  serial.TasksAtOnce = 1;
  parallel.TasksAtOnce = 2;
  Compare("(ii) two files, tasks at once", a, "1", serial, "2", parallel);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Bench(Parse(argc, argv));
  } catch (const std::exception& x) {
    std::fprintf(stderr, "bench_codec_threads: %s\n", x.what());
    return 1;
  }
}
