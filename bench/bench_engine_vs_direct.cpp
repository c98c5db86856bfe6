// CPU time of one conversion through the engine against the same conversion
// through a minimal pipeline of library calls (direct_transcode.h): 640x480
// 25 fps mpeg4 + stereo mp2 in AVI to mpeg4 + mp3 in AVI, one codec thread
// each. Runs alternate, each in a child process of its own.
//
//   bench_engine_vs_direct [--runs N] [--seconds S] [--profile engine|direct]
//
// --profile runs one conversion of the chosen kind in this process, for a
// profiler (valgrind --tool=callgrind with a short --seconds).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_stats.h"
#include "bench/child_run.h"
#include "bench/direct_transcode.h"
#include "bench/encoder_settings.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "engine/output/output_file.h"
#include "bench/arguments.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The same settings as TDirectSettings' defaults; the engine's codec
// threads are 1 unless told otherwise.
constexpr char kEngineOptions[] = "vcodec=mpeg4\nb=800000\ng=12\nacodec=libmp3lame\nab=128000";

// Options after Parse: Runs is at least 1 and Seconds is at least 0.2, because Parse clamps both.
struct TArguments {
  int Runs = 5;
  double Seconds = 20;
  std::string Profile;  // "engine", "direct" or empty
};

// Each handler clamps its value. A --runs that atoi reads as 0 or less becomes 1. A --seconds
// below 0.2 becomes 0.2. --profile is kept as given, and Bench treats any non-empty value other
// than "engine" as the direct pipeline.
TArguments Parse(int argc, char** argv) {
  TArguments a;
  ParseBenchOptions(
      argc, argv,
      "usage: bench_engine_vs_direct [--runs N] [--seconds S] [--profile engine|direct]",
      {{"--runs", [&](const char* v) { a.Runs = std::max(1, std::atoi(v)); }},
       {"--seconds", [&](const char* v) { a.Seconds = std::max(0.2, std::atof(v)); }},
       {"--profile", [&](const char* v) { a.Profile = v; }}});
  return a;
}

// The steps run in order: reinitialize, open the input, apply the options, open the output,
// describe the codecs, start. A failed open throws with the engine's last error, so MustRun
// reports it.
std::string EngineTranscode(const std::string& input, const std::string& output) {
  TCustomFFmpeg e;
  e.Reinitialize();
  if (!OpenInputFile(e, input)) throw std::runtime_error("engine input: " + e.LastError);
  ApplyOptionList(e, kEngineOptions, false);
  if (!OpenOutputFile(e, output)) throw std::runtime_error("engine output: " + e.LastError);
  // The description covers output streams 0 and 1 and input streams 0 and 1 of file 0. It is taken
  // before Start, and the first run compares it as text with DirectTranscode's description.
  const std::string settings =
      DescribeCodecs(e.OutputCodecContext(0, 0), e.OutputCodecContext(0, 1),
                     e.InputCodecContext(0, 0), e.InputCodecContext(0, 1));
  e.Start(false);
  // A failure during the run is read from ExceptionRaised after Start returns.
  if (e.ExceptionRaised) throw std::runtime_error("engine run: " + e.ExceptionMessage);
  return settings;
}

// Returns -1 when stat fails, for example for an output that was never written, and that -1 is
// printed as it is.
long FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// Kilobytes to megabytes, for example 51200 KB gives 50.0 MB.
double Mb(long kb) { return double(kb) / 1024.0; }

// A failed child becomes an exception carrying the child's text, which main prints before
// returning 1.
TChildRun MustRun(const char* what, const std::function<std::string()>& work) {
  TChildRun run = RunInChild(work);
  if (!run.Ok) throw std::runtime_error(std::string(what) + " failed: " + run.Text);
  return run;
}

int Bench(const TArguments& a) {
  EnsureLibrariesLoaded();
  TempDir dir;
  const std::string source = dir.File("source.avi");
  const TFixtureSpec spec{.container = "avi",
                          .duration = a.Seconds,
                          .width = 640,
                          .height = 480,
                          .videoBitRate = 1500000,
                          .audioCodec = "mp2",
                          .sampleRate = 44100,
                          .channels = 2};
  // Made in a child, so that this process stays small for the ones after it.
  MustRun("fixture", [&] {
    MakeMediaFile(spec, source);
    return std::string();
  });
  const std::string engineOut = dir.File("engine.avi"), directOut = dir.File("direct.avi");

  // Profile mode converts once in this process, with no child and no timing, and prints only the
  // settings.
  if (!a.Profile.empty()) {
    if (a.Profile == "engine")
      std::printf("%s\n", EngineTranscode(source, engineOut).c_str());
    else
      std::printf("%s\n", DirectTranscode(source, directOut, {}).c_str());
    return 0;
  }

  std::printf(
      "fixture: %.0f s 640x480 25 fps mpeg4 1.5 Mb/s + mp2 stereo 44100 Hz in AVI, %ld bytes\n",
      a.Seconds, FileSize(source));
  // The peak memory of a child that does nothing is a baseline, printed beside the two
  // conversions' peaks.
  const TChildRun idle = MustRun("idle child", [] { return std::string(); });
  std::vector<double> engineCpu, directCpu, ratios;
  long enginePeak = 0, directPeak = 0;
  // Each round runs the engine first and then the direct pipeline. Every round writes to the same
  // two output files.
  for (int r = 0; r < a.Runs; ++r) {
    const TChildRun eng = MustRun("engine", [&] { return EngineTranscode(source, engineOut); });
    const TChildRun dir2 =
        MustRun("direct", [&] { return DirectTranscode(source, directOut, {}); });
    // Settings and output sizes are printed only after the first round.
    if (r == 0) {
      std::printf("engine settings: %s\ndirect settings: %s\n", eng.Text.c_str(),
                  dir2.Text.c_str());
      if (eng.Text != dir2.Text) std::printf("WARNING: the two pipelines differ in settings\n");
      std::printf("output sizes: engine %ld bytes, direct %ld bytes\n", FileSize(engineOut),
                  FileSize(directOut));
    }
    engineCpu.push_back(eng.CpuSeconds);
    directCpu.push_back(dir2.CpuSeconds);
    // The goal uses the median of the per-round ratios, not the ratio of the medians. For example,
    // ratios 1.02, 1.10 and 0.98 give a median of 1.02, which meets the 1.05 goal.
    ratios.push_back(eng.CpuSeconds / dir2.CpuSeconds);
    // Peak memory is the largest value over all rounds, not a median.
    enginePeak = std::max(enginePeak, eng.MaxRssKb);
    directPeak = std::max(directPeak, dir2.MaxRssKb);
    std::printf(
        "run %d: engine %.3f s cpu (%.3f s wall, %.1f MB peak)   direct %.3f s cpu "
        "(%.3f s wall, %.1f MB peak)   ratio %.3f\n",
        r + 1, eng.CpuSeconds, eng.WallSeconds, Mb(eng.MaxRssKb), dir2.CpuSeconds, dir2.WallSeconds,
        Mb(dir2.MaxRssKb), ratios.back());
    // Flushing shows each round's line even when stdout is a pipe, while the later rounds are
    // still running.
    std::fflush(stdout);
  }
  const double ratio = Median(ratios);
  std::printf("median cpu time: engine %.3f s, direct %.3f s\n", Median(engineCpu),
              Median(directCpu));
  std::printf("median cpu-time ratio engine/direct: %.3f (goal <= 1.05: %s)\n", ratio,
              ratio <= 1.05 ? "met" : "NOT met");
  std::printf(
      "engine peak memory: %.1f MB (direct %.1f MB; a child that converts nothing: "
      "%.1f MB)\n",
      Mb(enginePeak), Mb(directPeak), Mb(idle.MaxRssKb));
  return 0;
}

}  // namespace

// An exception from parsing or from the benchmark is printed under the program's name, and main
// returns 1.
int main(int argc, char** argv) {
  try {
    return Bench(Parse(argc, argv));
  } catch (const std::exception& x) {
    std::fprintf(stderr, "bench_engine_vs_direct: %s\n", x.what());
    return 1;
  }
}
