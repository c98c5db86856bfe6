// The pipelined transcode against the single loop, through the converter
// component, with one thread per codec and with automatic threads, next to
// a minimal pipeline of library calls (direct_transcode.h); and two files at
// once against one at a time. Every conversion runs in a child process of
// its own; the set-ups of a case alternate, the order flipping every round.
//
//   bench_pipeline [--runs N] [--seconds S] [--case a|b|c|d|all]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_stats.h"
#include "bench/child_run.h"
#include "bench/machine_share.h"
#include "bench/pipeline_cases.h"
#include "bench/queue_run.h"
#include "converter/codec_threads.h"
#include "libbinding/ffapi.h"
#include "bench/arguments.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

struct TArguments {
  int Runs = 3;
  double Seconds = 30;
  std::string Case = "all";
};

TArguments Parse(int argc, char** argv) {
  TArguments a;
  ParseBenchOptions(argc, argv,
                    "usage: bench_pipeline [--runs N] [--seconds S] [--case a|b|c|d|all]",
                    {{"--runs", [&](const char* v) { a.Runs = std::max(1, std::atoi(v)); }},
                     {"--seconds", [&](const char* v) { a.Seconds = std::max(0.2, std::atof(v)); }},
                     {"--case", [&](const char* v) { a.Case = v; }}});
  const std::string known[] = {"a", "b", "c", "d", "all"};
  if (std::find(std::begin(known), std::end(known), a.Case) == std::end(known))
    throw std::runtime_error("--case takes a, b, c, d or all");
  return a;
}

// One way of doing a case's conversion.
struct TSetup {
  const char* Name;
  bool Direct;      // the direct pipeline, else the engine through the component
  bool SingleLoop;  // engine only
  int Threads;      // CodecThreadCount / the direct pipeline's Threads; 0 automatic
};
constexpr TSetup kSetups[] = {
    {"single-1", false, true, 1},    {"single-auto", false, true, 0},
    {"pipeline-1", false, false, 1}, {"pipeline-auto", false, false, 0},
    {"direct-1", true, false, 1},    {"direct-auto", true, false, 0},
};
constexpr int kSetupCount = int(std::size(kSetups));

struct TSamples {
  std::vector<double> Wall, Cpu, PeakMb;
  std::string Settings;
};

// A goal on the ratio of two set-ups' medians.
struct TGoal {
  const char* Text;
  const char* Over;  // set-up names
  const char* Under;
  enum { Wall, Cpu, Peak } Measure;
  double Limit;  // the ratio must stay at or below
};
constexpr TGoal kProfileGoals[] = {
    {"pipeline-1 wall / single-1 wall", "pipeline-1", "single-1", TGoal::Wall, 0.70},
    {"pipeline-auto wall / single-auto wall", "pipeline-auto", "single-auto", TGoal::Wall, 0.80},
    {"pipeline-1 cpu / single-1 cpu", "pipeline-1", "single-1", TGoal::Cpu, 1.10},
    {"pipeline-auto cpu / single-auto cpu", "pipeline-auto", "single-auto", TGoal::Cpu, 1.10},
    {"pipeline-1 peak / single-1 peak", "pipeline-1", "single-1", TGoal::Peak, 1.30},
    {"pipeline-auto peak / single-auto peak", "pipeline-auto", "single-auto", TGoal::Peak, 1.30},
};
constexpr TGoal kH264Goals[] = {
    {"pipeline-auto wall / direct-auto wall", "pipeline-auto", "direct-auto", TGoal::Wall, 0.95},
};

long FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

void CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  if (!in || !out) throw std::runtime_error("cannot copy " + from + " to " + to);
}

TChildRun MustRun(const std::string& what, const std::function<std::string()>& work) {
  TChildRun run = RunInChild(work);
  if (!run.Ok) throw std::runtime_error(what + " failed: " + run.Text);
  return run;
}

// One conversion of `c` the way `s` does it, in a child; the output goes to
// its own folder, emptied first.
TChildRun RunSetup(const TPipelineCase& c, const TSetup& s, const std::string& source,
                   const std::string& folder) {
  mkdir(folder.c_str(), 0700);
  const std::string output = folder + "/out0" + c.Extension;
  unlink(output.c_str());
  return MustRun(std::string(1, c.Id) + " " + s.Name, [&] {
    if (s.Direct) {
      TDirectSettings d = c.Direct;
      d.Threads = s.Threads;
      return DirectTranscode(source, output, d);
    }
    TQueueRun run;
    run.Inputs = {source};
    run.OutputFolder = folder;
    run.Output = c.Engine;
    run.Extension = c.Extension;
    run.CodecThreads = s.Threads;
    run.SingleLoop = s.SingleLoop;
    return TimeQueueRun(run).Settings;
  });
}

double MedianOf(const TSamples& samples, int measure) {
  return Median(measure == TGoal::Wall  ? samples.Wall
                : measure == TGoal::Cpu ? samples.Cpu
                                        : samples.PeakMb);
}

int SetupIndex(const char* name) {
  for (int i = 0; i < kSetupCount; ++i)
    if (std::string(kSetups[i].Name) == name) return i;
  throw std::logic_error(std::string("no set-up ") + name);
}

void PrintGoals(const std::vector<TSamples>& samples, const TGoal* goals, std::size_t count) {
  for (std::size_t g = 0; g < count; ++g) {
    const TGoal& goal = goals[g];
    const double over = MedianOf(samples[SetupIndex(goal.Over)], goal.Measure);
    const double under = MedianOf(samples[SetupIndex(goal.Under)], goal.Measure);
    const double ratio = under > 0 ? over / under : 0;
    std::printf("  %-40s %.3f (goal <= %.2f: %s)\n", goal.Text, ratio, goal.Limit,
                ratio <= goal.Limit ? "met" : "NOT met");
  }
}

// The descriptions of the engine's and the direct pipeline's codecs, and a
// warning when their work differs in anything but threads.
void CheckSettings(const std::vector<TSamples>& samples) {
  const std::string engine = samples[SetupIndex("pipeline-1")].Settings;
  const std::string direct = samples[SetupIndex("direct-1")].Settings;
  std::printf("  engine: %s\n  direct: %s\n", engine.c_str(), direct.c_str());
  if (WithoutThreads(engine) != WithoutThreads(direct))
    std::printf("  WARNING: the engine and the direct pipeline differ in settings\n");
}

void RunCase(const TPipelineCase& c, const TArguments& a, const std::string& source,
             const std::string& folder) {
  std::printf("\ncase (%c): %s\n", c.Id, c.Title.c_str());
  std::fflush(stdout);
  std::vector<TSamples> samples(kSetupCount);
  for (int r = 0; r < a.Runs; ++r) {
    std::printf("  run %d:", r + 1);
    for (int k = 0; k < kSetupCount; ++k) {
      const int i = r % 2 == 0 ? k : kSetupCount - 1 - k;
      const TSetup& s = kSetups[i];
      const TChildRun run = RunSetup(c, s, source, folder + "/" + s.Name);
      samples[i].Wall.push_back(run.WallSeconds);
      samples[i].Cpu.push_back(run.CpuSeconds);
      samples[i].PeakMb.push_back(double(run.MaxRssKb) / 1024.0);
      if (samples[i].Settings.empty()) samples[i].Settings = run.Text;
      std::printf(" %s %.2fs", s.Name, run.WallSeconds);
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  CheckSettings(samples);
  std::printf("  %-14s %9s %9s %9s %12s\n", "set-up", "wall s", "cpu s", "peak MB", "output B");
  for (int i = 0; i < kSetupCount; ++i)
    std::printf("  %-14s %9.3f %9.3f %9.1f %12ld\n", kSetups[i].Name, Median(samples[i].Wall),
                Median(samples[i].Cpu), Median(samples[i].PeakMb),
                FileSize(folder + "/" + kSetups[i].Name + "/out0" + c.Extension));
  if (c.Id == 'c')
    PrintGoals(samples, kH264Goals, std::size(kH264Goals));
  else
    PrintGoals(samples, kProfileGoals, std::size(kProfileGoals));
  std::fflush(stdout);
}

// (d): case (a) on two files through the component: two tasks at once
// (pipeline, automatic codec threads) against one at a time, both with the
// pipeline and with the single loop on one thread per codec (the way two
// tasks at once used the cores before the pipeline).
void RunTwoFiles(const TPipelineCase& c, const TArguments& a, const std::string& first,
                 const std::string& second, const std::string& folder) {
  std::printf("\ncase (d): (a) on two files, StartConvert(2) against StartConvert(1)\n");
  struct TSetUp {
    const char* Name;
    int AtOnce;
    bool SingleLoop;
    int Threads;
  };
  const TSetUp setUps[] = {{"two at once, pipeline-auto", 2, false, 0},
                           {"one at a time, pipeline-auto", 1, false, 0},
                           {"one at a time, single-1", 1, true, 1}};
  constexpr int kSetUps = int(std::size(setUps));
  std::vector<double> wall[kSetUps];
  for (int r = 0; r < a.Runs; ++r) {
    std::printf("  run %d:", r + 1);
    for (int k = 0; k < kSetUps; ++k) {
      // The order turns every round, so no set-up always runs first.
      const int i = (k + r) % kSetUps;
      const TSetUp& s = setUps[i];
      const std::string out = folder + "/d" + std::to_string(i);
      mkdir(out.c_str(), 0700);
      const TChildRun run = MustRun("d", [&] {
        TQueueRun q;
        q.Inputs = {first, second};
        q.OutputFolder = out;
        q.Output = c.Engine;
        q.Extension = c.Extension;
        q.CodecThreads = s.Threads;
        q.TasksAtOnce = s.AtOnce;
        q.SingleLoop = s.SingleLoop;
        return TimeQueueRun(q).Settings;
      });
      wall[i].push_back(run.WallSeconds);
      std::printf(" %s %.3f s;", s.Name, run.WallSeconds);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  double median[kSetUps];
  for (int i = 0; i < kSetUps; ++i) {
    median[i] = Median(wall[i]);
    std::printf("  %-32s %.3f s\n", setUps[i].Name, median[i]);
  }
  const double againstPipeline = median[1] / median[0];
  const double againstSingle = median[2] / median[0];
  std::printf("  %-52s %.3f (goal >= 1.80: %s)\n",
              "throughput two at once / one at a time, single-1", againstSingle,
              againstSingle >= 1.8 ? "met" : "NOT met");
  std::printf("  %-52s %.3f (two cores: at most 2 / the cores one file keeps busy)\n",
              "throughput two at once / one at a time, pipeline-auto", againstPipeline);
}

int Bench(const TArguments& a) {
  EnsureLibrariesLoaded();
  ff.av_log_set_level(AV_LOG_ERROR);  // the children inherit it
  for (const char* name : {"libx264", "aac", "libmp3lame", "flv"})
    if (!HasEncoder(name)) throw std::runtime_error(std::string("no encoder ") + name);
  TempDir dir;
  const std::string source = dir.File("source.mp4"), second = dir.File("second.mp4");
  const TFixtureSpec spec{.container = "mp4",
                          .duration = a.Seconds,
                          .videoCodec = "libx264",
                          .width = 640,
                          .height = 480,
                          .videoBitRate = 2000000,
                          .audioCodec = "aac",
                          .sampleRate = 48000,
                          .channels = 2};
  // Made in a child: this process must stay small and without threads.
  MustRun("fixture", [&] {
    MakeMediaFile(spec, source);
    return std::string();
  });
  const TChildRun idle = MustRun("idle child", [] { return std::string(); });
  std::printf(
      "fixture: %.0f s 640x480 25 fps h264 2 Mb/s + aac stereo 48000 Hz in MP4, %ld "
      "bytes; median of %d; a child that converts nothing peaks at %.1f MB\n"
      "%u processor cores, %.2f of them free now, load averages %s\n",
      a.Seconds, FileSize(source), a.Runs, idle.MaxRssKb / 1024.0, ProcessorCores(), FreeCores(1.0),
      LoadAverages().c_str());
  const std::vector<TPipelineCase> cases = PipelineCases();
  for (const TPipelineCase& c : cases)
    if (a.Case == "all" || a.Case == std::string(1, c.Id)) RunCase(c, a, source, dir.Path());
  if (a.Case == "all" || a.Case == "d") {
    CopyFile(source, second);
    RunTwoFiles(cases.front(), a, source, second, dir.Path());
  }
  std::printf("\nat the end: %.2f cores free, load averages %s\n", FreeCores(1.0),
              LoadAverages().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Bench(Parse(argc, argv));
  } catch (const std::exception& x) {
    std::fprintf(stderr, "bench_pipeline: %s\n", x.what());
    return 1;
  }
}
