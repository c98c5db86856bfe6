// How far the run's remaining time is off: a mixed queue (different codecs,
// picture sizes and profiles) converted for real through the conversion
// queue, two jobs at once, the estimator fed from the queue's events with
// the real clock. At every progress report the run's shown remaining time is
// kept; once the run has ended it is compared with the time that really
// remained.
//
//   bench_time_estimate [--runs N] [--scale S] [--simultaneous K] [--samples 0|1]
//                       [--record FILE] [--replay FILE]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/arguments.h"
#include "bench/bench_stats.h"
#include "bench/machine_share.h"
#include "jobs/conversion_queue.h"
#include "jobs/source_duration.h"
#include "jobs/time_estimate.h"
#include "profiles/option_dialog_model.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

struct TArguments {
  int Runs = 1;
  double Scale = 1;
  int Simultaneous = 2;
  bool Samples = false;  // print every sample
  std::string Record;    // write the runs' events there
  std::string Replay;    // estimate recorded runs instead of converting
};

TArguments Parse(int argc, char** argv) {
  TArguments a;
  ParseBenchOptions(
      argc, argv,
      "usage: bench_time_estimate [--runs N] [--scale S] [--simultaneous K] "
      "[--samples 0|1] [--record FILE] [--replay FILE]",
      {{"--runs", [&](const char* v) { a.Runs = std::max(1, std::atoi(v)); }},
       {"--scale", [&](const char* v) { a.Scale = std::max(0.05, std::atof(v)); }},
       {"--simultaneous", [&](const char* v) { a.Simultaneous = std::max(1, std::atoi(v)); }},
       {"--samples", [&](const char* v) { a.Samples = std::atoi(v) != 0; }},
       {"--record", [&](const char* v) { a.Record = v; }},
       {"--replay", [&](const char* v) { a.Replay = v; }}});
  return a;
}

// One row of the queue: a source made for it and the profile it goes to.
struct TRowCase {
  const char* Name;
  TFixtureSpec Source;  // duration is scaled
  int Profile;
  const char* What;
};

TFixtureSpec Video(const char* container, const char* codec, int width, int height, double seconds,
                   const char* audio) {
  TFixtureSpec s;
  s.container = container;
  s.videoCodec = codec;
  s.width = width;
  s.height = height;
  s.duration = seconds;
  s.videoBitRate = std::int64_t(width) * height * 4;
  s.audioCodec = audio;
  s.sampleRate = 48000;
  return s;
}

TFixtureSpec Sound(double seconds) {
  TFixtureSpec s;
  s.container = "mp3";
  s.video = false;
  s.audioCodec = "mp3";
  s.sampleRate = 44100;
  s.duration = seconds;
  return s;
}

// Rows in queue order. Profiles come back, so waiting rows have a measured
// profile to go by, and a profile's rows differ in size, as in real queues.
const std::vector<TRowCase>& Rows() {
  static const std::vector<TRowCase> rows = {
      {"h264_640.mp4", Video("mp4", "libx264", 640, 480, 60, "aac"), 15,
       "640x480 H.264 + AAC to H.264 320x240 MP4"},
      {"mpeg4_320.avi", Video("avi", "mpeg4", 320, 240, 180, "mp2"), 18,
       "320x240 MPEG-4 + MP2 to FLV"},
      {"tone.mp3", Sound(240), 29, "MP3 sound to MP3"},
      {"mpeg4_1280.avi", Video("avi", "mpeg4", 1280, 720, 45, "mp2"), 1,
       "1280x720 MPEG-4 + MP2 to AVI (DivX, its own size)"},
      {"h264_640b.mkv", Video("matroska", "libx264", 640, 480, 60, "aac"), 15,
       "640x480 H.264 + AAC to H.264 320x240 MP4"},
      {"mpeg4_640.avi", Video("avi", "mpeg4", 640, 480, 90, "mp2"), 18,
       "640x480 MPEG-4 + MP2 to FLV"},
  };
  return rows;
}

using TClock = std::chrono::steady_clock;

// The queue's events as they came, stamped, for the owner thread.
struct TEvent {
  enum { Started, Progress, Ended, RunEnded } Kind;
  TJobId Job = kNoJob;
  std::int64_t ConvertedMs = 0, TotalMs = 0;
  TClock::time_point At{};
  std::string Failure{};
};

struct TEventQueue {
  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<TEvent> Events;
  void Push(TEvent e) {
    e.At = TClock::now();
    std::lock_guard g(Lock);
    Events.push_back(std::move(e));
    Changed.notify_one();
  }
  TEvent Pop() {
    std::unique_lock g(Lock);
    Changed.wait(g, [&] { return !Events.empty(); });
    TEvent e = std::move(Events.front());
    Events.pop_front();
    return e;
  }
};

// A run as the queue reported it: its rows, and its events stamped with
// the milliseconds since the start. Estimating goes over it afterwards,
// exactly as the owner thread would have gone over the events as they
// came, so a recorded run can be estimated again (--replay).
struct TTraceJob {
  TJobId Id;
  std::string Profile;
  std::int64_t TotalMs;
};
struct TTraceEvent {
  char Kind;  // 's' started, 'p' progress, 'e' ended, 'r' run ended
  TJobId Job;
  std::int64_t ConvertedMs, TotalMs, AtMs;
};
struct TTrace {
  int Simultaneous = 1;
  int Cores = int(std::thread::hardware_concurrency());  // of the machine that converted
  std::vector<TTraceJob> Jobs;
  std::vector<TTraceEvent> Events;
};

TTrace RecordRun(const std::vector<std::string>& sources, const std::string& outDir,
                 int simultaneous) {
  TConversionQueue queue;
  if (!queue.LoadLibraries()) throw std::runtime_error("the codec libraries do not load");
  TTrace trace;
  trace.Simultaneous = simultaneous;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    TOptionSettings settings;
    settings.ProfileIndex = Rows()[i].Profile;
    settings.SourceFileName = sources[i];
    TOptionDialogModel dialog;
    if (!dialog.Show(outDir, settings) || dialog.Accept(settings))
      throw std::runtime_error("the option dialog refuses " + sources[i]);
    const TAddResult added = queue.Add(settings, TAddRequest{outDir, eoOverwrite, amSeveralFiles});
    if (added.Outcome != aoAdded)
      throw std::runtime_error("not added: " + sources[i] + ": " + added.Reason);
    const std::optional<std::int64_t> us = ReadSourceDurationUs(queue.Component(), sources[i]);
    // Jobs of one profile convert alike only from sources alike: the key
    // adds the source's picture size.
    const TFixtureSpec& source = Rows()[i].Source;
    const std::string key =
        std::to_string(settings.ProfileIndex) + "/" +
        (source.video ? std::to_string(source.width) + "x" + std::to_string(source.height)
                      : std::string("sound"));
    trace.Jobs.push_back({added.JobId, key, us && *us > 0 ? *us / 1000 : 0});
  }
  TEventQueue events;
  queue.OnJobStarted = [&](TJobId job) { events.Push({TEvent::Started, job}); };
  queue.OnJobProgress = [&](TJobId job, std::int64_t done, std::int64_t total, int) {
    events.Push({TEvent::Progress, job, done, total});
  };
  queue.OnJobEnded = [&](TJobId job, const TJobEnd& end) {
    TEvent e{TEvent::Ended, job};
    if (end.Outcome != joFinished) e.Failure = end.Reason.empty() ? "not finished" : end.Reason;
    events.Push(std::move(e));
  };
  queue.OnRunEnded = [&](bool) { events.Push({TEvent::RunEnded}); };

  TStartOptions options;
  options.OutputDir = outDir;
  options.Policy = eoOverwrite;
  options.ThreadCount = simultaneous;
  const TClock::time_point start = TClock::now();
  const TStartResult started = queue.Start(options);
  if (!started.Ok) throw std::runtime_error("start: " + started.Message);
  std::string failure;
  for (bool ended = false; !ended;) {
    const TEvent e = events.Pop();
    const std::int64_t at =
        std::chrono::duration_cast<std::chrono::milliseconds>(e.At - start).count();
    static constexpr char kKinds[] = {'s', 'p', 'e', 'r'};
    trace.Events.push_back({kKinds[e.Kind], e.Job, e.ConvertedMs, e.TotalMs, at});
    if (!e.Failure.empty() && failure.empty())
      failure = "job " + std::to_string(e.Job) + ": " + e.Failure;
    ended = e.Kind == TEvent::RunEnded;
  }
  queue.OnJobStarted = nullptr;
  queue.OnJobProgress = nullptr;
  queue.OnJobEnded = nullptr;
  queue.OnRunEnded = nullptr;
  if (!failure.empty()) throw std::runtime_error(failure);
  return trace;
}

void SaveTraces(const std::vector<TTrace>& traces, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("cannot write " + path);
  for (const TTrace& trace : traces) {
    std::fprintf(f, "simultaneous %d\ncores %d\n", trace.Simultaneous, trace.Cores);
    for (const TTraceJob& j : trace.Jobs)
      std::fprintf(f, "job %lld %s %lld\n", (long long)j.Id, j.Profile.c_str(),
                   (long long)j.TotalMs);
    for (const TTraceEvent& e : trace.Events)
      std::fprintf(f, "%c %lld %lld %lld %lld\n", e.Kind, (long long)e.Job,
                   (long long)e.ConvertedMs, (long long)e.TotalMs, (long long)e.AtMs);
  }
  std::fclose(f);
}

std::vector<TTrace> LoadTraces(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<TTrace> traces;
  std::string word;
  while (in >> word) {
    if (word == "simultaneous") {
      traces.emplace_back();
      in >> traces.back().Simultaneous;
    } else if (traces.empty()) {
      throw std::runtime_error(path + ": no \"simultaneous\" line first");
    } else if (word == "cores") {
      in >> traces.back().Cores;
    } else if (word == "job") {
      TTraceJob j{};
      long long id = 0, total = 0;
      in >> id >> j.Profile >> total;
      j.Id = id;
      j.TotalMs = total;
      traces.back().Jobs.push_back(j);
    } else {
      long long job = 0, converted = 0, total = 0, at = 0;
      in >> job >> converted >> total >> at;
      traces.back().Events.push_back({word[0], job, converted, total, at});
    }
    if (!in) throw std::runtime_error(path + ": unreadable line");
  }
  return traces;
}

struct TSample {
  double AtMs;      // from the start
  double ShownMs;   // < 0: unknown
  double Progress;  // converted media over all media of the run, 0..1
};

struct TRunResult {
  double WallMs = 0;
  std::vector<TSample> Samples;
  std::map<TJobId, double> JobWallMs, JobSpeed;
};

// Feeds the estimator the run's events and keeps, at every progress
// report, the run's shown remaining time.
TRunResult Estimate(const TTrace& trace) {
  TTimeEstimator estimator;
  estimator.SetSimultaneous(trace.Simultaneous);
  estimator.SetCores(trace.Cores);
  std::map<TJobId, std::int64_t> totals, converted;
  double allMedia = 0;
  for (const TTraceJob& j : trace.Jobs) {
    estimator.AddJob(j.Id, j.Profile, j.TotalMs);
    totals[j.Id] = j.TotalMs;
    allMedia += double(std::max<std::int64_t>(0, j.TotalMs));
  }
  TRunResult result;
  std::map<TJobId, double> startedAt;
  for (const TTraceEvent& e : trace.Events) {
    const std::int64_t now = e.AtMs;
    switch (e.Kind) {
      case 's':
        estimator.JobStarted(e.Job, now);
        startedAt[e.Job] = double(now);
        break;
      case 'p': {
        estimator.JobProgress(e.Job, e.ConvertedMs, e.TotalMs, now);
        converted[e.Job] =
            std::min(e.ConvertedMs, totals[e.Job] > 0 ? totals[e.Job] : e.ConvertedMs);
        double done = 0;
        for (const auto& [id, c] : converted) done += double(c);
        result.Samples.push_back({double(now), double(estimator.RunRemainingMs(now)),
                                  allMedia > 0 ? done / allMedia : 0});
        break;
      }
      case 'e':
        result.JobSpeed[e.Job] = estimator.Speed(e.Job);
        estimator.JobEnded(e.Job, now);
        converted[e.Job] = totals[e.Job];
        result.JobWallMs[e.Job] = double(now) - startedAt[e.Job];
        break;
      case 'r':
        result.WallMs = double(now);
        break;
    }
  }
  return result;
}

// Absolute errors over the true remaining time, of the samples from `from`
// of the run's progress on; unknown figures count as wholly wrong.
std::vector<double> Errors(const TRunResult& run, double from, bool byWallTime, int& unknown) {
  std::vector<double> errors;
  for (const TSample& s : run.Samples) {
    const double share = byWallTime ? s.AtMs / run.WallMs : s.Progress;
    const double actual = run.WallMs - s.AtMs;
    if (share < from || actual <= 0) continue;
    if (s.ShownMs < 0) {
      ++unknown;
      errors.push_back(1);
      continue;
    }
    errors.push_back(std::abs(s.ShownMs - actual) / actual);
  }
  return errors;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const TArguments args = Parse(argc, argv);
    std::vector<TTrace> traces;
    std::unique_ptr<TempDir> dir;
    std::vector<std::string> sources;
    if (!args.Replay.empty()) {
      traces = LoadTraces(args.Replay);
      std::printf("replaying %zu recorded runs of %s\n", traces.size(), args.Replay.c_str());
    } else {
      EnsureLibrariesLoaded();
      std::printf("load averages %s; free cores %.2f\n", LoadAverages().c_str(), FreeCores(1.0));
      dir = std::make_unique<TempDir>();
      std::filesystem::create_directory(dir->File("out"));
      std::printf("rows (%d at once):\n", args.Simultaneous);
      for (const TRowCase& row : Rows()) {
        TFixtureSpec spec = row.Source;
        spec.duration *= args.Scale;
        const std::string path = dir->File(row.Name);
        MakeMediaFile(spec, path);
        sources.push_back(path);
        std::printf("  %-16s %6.1f s  profile %2d: %s\n", row.Name, spec.duration, row.Profile,
                    row.What);
      }
    }
    std::vector<double> allByProgress, allByWall;
    const int runs = args.Replay.empty() ? args.Runs : int(traces.size());
    for (int run = 0; run < runs; ++run) {
      if (args.Replay.empty()) {
        traces.push_back(RecordRun(sources, dir->File("out"), args.Simultaneous));
        if (!args.Record.empty()) {
          // Every run so far, so that an interrupted series keeps its runs.
          SaveTraces(traces, args.Record);
        }
      }
      const TRunResult r = Estimate(traces[run]);
      int unknown = 0, unknownWall = 0;
      const std::vector<double> byProgress = Errors(r, 0.2, false, unknown);
      const std::vector<double> byWall = Errors(r, 0.2, true, unknownWall);
      std::printf("run %d: %.1f s, %zu reports; jobs (wall s / speed at the end):", run + 1,
                  r.WallMs / 1000, r.Samples.size());
      for (const auto& [job, wall] : r.JobWallMs)
        std::printf(" %.1f/%s", wall / 1000, SpeedText(r.JobSpeed.at(job)).c_str());
      std::printf(
          "\n  from 20 %% progress: median error %.1f %%, 90th percentile %.1f %%, unknown %d of "
          "%zu\n",
          100 * Median(byProgress), 100 * Percentile(byProgress, 0.9), unknown, byProgress.size());
      std::printf("  from 20 %% of the run's time: median error %.1f %%, 90th percentile %.1f %%\n",
                  100 * Median(byWall), 100 * Percentile(byWall, 0.9));
      if (args.Samples)
        for (const TSample& s : r.Samples)
          std::printf("    at %7.1f s  progress %5.1f %%  shown %7.1f s  actual %7.1f s\n",
                      s.AtMs / 1000, 100 * s.Progress, s.ShownMs / 1000,
                      (r.WallMs - s.AtMs) / 1000);
      allByProgress.insert(allByProgress.end(), byProgress.begin(), byProgress.end());
      allByWall.insert(allByWall.end(), byWall.begin(), byWall.end());
    }
    const double median = Median(allByProgress);
    std::printf(
        "median error of the run's remaining time from 20 %% progress on: %.1f %% "
        "(goal <= 15 %%: %s); from 20 %% of the run's time on: %.1f %%\n",
        100 * median, median <= 0.15 ? "met" : "NOT met", 100 * Median(allByWall));
    if (args.Replay.empty()) std::printf("load averages %s\n", LoadAverages().c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_time_estimate: %s\n", e.what());
    return 1;
  }
}
