// How fast each job of a run converts and when it, and the whole run, will
// end. Qt-free and without a lock: the window and the command line feed it
// from the queue's events on the owner thread and ask it when they paint.
//
// Wall time is counted on a run clock that stands still while the run is
// paused, so a pause neither lowers a speed nor eats into a remaining time.
// Jobs converted at once share the processor cores: a job's measured rate is
// taken per share, and a job left alone is expected to go faster.
//
// Honest figures: a job's speed, and its remaining time with it, are unknown
// until it has converted for a short while. The run's remaining time plays
// the rest of the run through: the converting jobs, then the waiting rows in
// row order as slots free, a waiting row at the pace its profile key showed
// so far (else the run's). It is unknown until a first pace is known and
// while a row has no duration. A figure once shown counts down with the
// clock, and follows a new prediction only when that differs by a clear
// margin, so it never wobbles up and down by small amounts; it also keeps
// counting down while the prediction is out for a moment (a job of a new
// profile has just started and has no pace yet).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "jobs/job_id.h"

// Cores one pipelined conversion keeps busy when it has the machine to
// itself. bench_pipeline (d) on two idle cores: two files at once gave 1.11
// times the throughput of one at a time, so one file alone used about
// 2 / 1.11 = 1.8 cores. Recorded runs of bench_time_estimate estimated
// again (--replay) agree: with pictures of other sizes scaled, 1.8 gave the
// lowest error over an idle and a loaded machine together.
inline constexpr double kCoresOfOneJob = 1.8;

// Times in milliseconds; "now" is passed in so that tests need no clock.
class TTimeEstimator {
 public:
  void Clear();                     // a new run; the simultaneous count stays
  void SetSimultaneous(int count);  // jobs converted at once (>= 1)
  // Processor cores the jobs share (the machine's by default): a job that
  // converts alone gets more of them than one of two. 0: leave that out,
  // as though every job always had the same share.
  void SetCores(int count);
  // A job of the run, waiting; `profileKey` groups jobs whose speeds are alike
  // (same target profile); totalMs <= 0: duration unknown. A key may add a
  // detail after "/" ("15/640x480": the source's picture size): rows of the
  // same key go by each other first, then by the rows of the same part
  // before "/".
  void AddJob(TJobId job, const std::string& profileKey, std::int64_t totalMs);
  void JobStarted(TJobId job, std::int64_t nowMs);
  void JobProgress(TJobId job, std::int64_t convertedMs, std::int64_t totalMs, std::int64_t nowMs);
  void JobEnded(TJobId job, std::int64_t nowMs);  // any outcome
  void Paused(std::int64_t nowMs);
  void Resumed(std::int64_t nowMs);
  // Media time per wall time, smoothed, at the job's present share of the
  // cores; < 0 while unknown. An ended job keeps its last speed.
  double Speed(TJobId job) const;
  // Wall time left; < 0 while unknown ("--:--").
  std::int64_t JobRemainingMs(TJobId job, std::int64_t nowMs) const;
  std::int64_t RunRemainingMs(std::int64_t nowMs) const;

 private:
  // A remaining time as shown: it counts down with the run clock and takes
  // a new prediction only outside a band around the shown value.
  struct TSteadyFigure {
    std::int64_t ValueMs = -1;  // < 0: unknown
    std::int64_t AtMs = 0;      // run clock when ValueMs was taken
    void Follow(std::int64_t predictedMs, std::int64_t runMs);
    std::int64_t At(std::int64_t runMs) const;
  };

  enum TPhase { phWaiting, phConverting, phEnded };
  // Wall times below are on the run clock. "Work" is wall time weighted by
  // the share of the machine a job had (Share()), so that a job measured
  // beside another and one measured alone compare; a pace is media time
  // per unit of work.
  struct TJob {
    std::string Profile;
    std::int64_t TotalMs = 0;  // <= 0: unknown
    TPhase Phase = phWaiting;
    std::int64_t StartedMs = 0;
    std::int64_t ConvertedMs = 0;  // media time at the last report
    std::int64_t ReportMs = 0;     // when the last report came
    double WorkMs = 0;             // work from the start to the last report
    double Share = 1;              // the machine share at the last report
    // The first report with frames flowing: paces are measured from here,
    // leaving the opening of the files out. BaseMs < 0: none yet.
    std::int64_t BaseMs = -1;
    std::int64_t BaseConvertedMs = 0;
    double BaseWorkMs = 0;
    // The last report that went into the smoothed pace.
    std::int64_t SampleMs = 0;
    std::int64_t SampleConvertedMs = 0;
    double SampleWorkMs = 0;
    double Pace = -1;  // smoothed; < 0: unknown
    TSteadyFigure Remaining;
  };
  // The run clock: wall time with the pauses taken out.
  std::int64_t RunClock(std::int64_t nowMs) const;
  TJob& Find(TJobId job);
  const TJob* Get(TJobId job) const;
  void Start(TJob& job, std::int64_t runMs);
  void Measure(TJob& job, std::int64_t convertedMs, std::int64_t runMs);
  // The share of the machine each of `converting` jobs gets, relative to a
  // job alone on a machine of its own (1 without a core count).
  double Share(int converting) const;
  int Converting() const;
  static int MachineCores();
  // How a job converts: media ms per unit of work once its frames flow,
  // and the work before they do (opening the files).
  struct TPace {
    double Pace = -1;  // < 0: unknown
    double OpeningMs = 0;
  };
  // Over the measured jobs of the key `profile`, or of its group (the part
  // before "/"), or of every job when null; unknown when none has been
  // measured yet. With `pixels` (>= 0, the picture area of the job planned
  // for; 0: sound only) only jobs of that kind count, their media scaled by
  // the ratio of the areas.
  TPace MeasuredPace(const std::string* profile, bool group, double pixels) const;
  // The pace to plan with for a job still to convert: its own, else its
  // key's, else its key group's, else (waiting rows only) the run's;
  // unknown: none.
  TPace PlannedPace(const TJob& job) const;
  // Work the job still needs at `runMs`; < 0: unknown.
  double WorkLeft(const TJob& job, std::int64_t runMs) const;
  std::int64_t PredictRunMs(std::int64_t runMs) const;
  void Refresh(std::int64_t nowMs);

  std::map<TJobId, TJob> jobs_;
  std::vector<TJobId> order_;  // as added: the order in which waiting jobs start
  int simultaneous_ = 1;
  int cores_ = MachineCores();
  bool paused_ = false;
  std::int64_t pausedSinceMs_ = 0;
  std::int64_t pausedTotalMs_ = 0;
  TSteadyFigure run_;
};

// "2.4×" (one decimal; "--" when unknown) and "0:42", "12:05", "1:02:03" ("--:--" when unknown).
std::string SpeedText(double speed);
std::string RemainingText(std::int64_t ms);
