// The conversion queue as its views show it: each job's status, progress,
// times, speed, remaining time, reason and output, and the state of the run.
// The window paints it and the command line's progress board renders it; no
// view keeps a state of its own.
//
// Threads and calls:
//   - One owner thread (the queue's) calls every member. The model has no
//     lock: it is changed only there.
//   - The queue raises its events on worker threads. Attach binds them so
//     that each is stamped with the time it was raised and handed to the
//     owner thread through the owner's poster, which must queue the work and
//     return without waiting (the owner thread may be inside a stop); the
//     events are applied there in the order they were raised. Detach drops
//     whatever is still on its way.
//   - The owner's commands (Start, Pause, Resume, Stop) go through the model,
//     which passes them to the queue only while they still apply: a stop
//     confirmed after the run's end has been applied, or a pause after the
//     last job ended, does nothing. The run counts as over only once its end
//     event has been applied, so a view never offers commands of a run that
//     its rows still show as going on.
//   - Stop blocks as TConversionQueue::Stop does; the run stays "stopping"
//     until the end event has been applied.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jobs/conversion_queue.h"
#include "jobs/time_estimate.h"

// The status of a queued job, for the window and the command line alike.
enum TRowStatus : int { rsReady, rsConverting, rsPaused, rsStopped, rsFinished, rsFailed };

inline constexpr std::array<const char*, 6> kRowStatusTexts{
    "准备", "转换中...", "暂停", "停止", "完成", "失败",
};

inline const char* RowStatusText(TRowStatus status) { return kRowStatusTexts[status]; }

enum TRunState : int {
  rnIdle,  // no run yet, or the last one ended by itself
  rnRunning,
  rnPaused,
  rnStopping,  // stop confirmed; the run's end has not been applied yet
  rnStopped,   // the last run ended after a stop
};

struct TJobState {
  TJobId Id = kNoJob;
  std::string Source;  // full path
  std::string Target;  // the output name chosen when the job was added
  // Target until the job ended in a run; then where its output is now
  // (empty: none is left).
  std::string Output;
  // Jobs with alike speeds share it; "/WxH" (the source's pictures) or
  // "/sound" after it tells rows of one profile apart.
  std::string ProfileKey;
  std::int64_t SourceMs = -1;  // expected output length; < 0 unknown
  TRowStatus Status = rsReady;
  int Percent = -1;  // -1: no run has started since it was added
  std::int64_t ConvertedMs = 0;
  std::int64_t TotalMs = -1;
  double Speed = -1;                // media time per wall time; < 0 unknown
  std::int64_t RemainingMs = -1;    // < 0 unknown
  std::string Reason;               // a failure's cause in Chinese
  std::string Warning;              // finished from an incomplete source
  bool Started = false;             // this run: the job really ran
  bool Ended = false;               // this run: its end has come
  TJobOutcome Outcome = joStopped;  // when Ended
};

// The counts of a run's outcomes.
struct TRunSummary {
  int Finished = 0;
  int Failed = 0;
  int Stopped = 0;
};

// "完成 3 个，失败 1 个", with "，停止 2 个" only when some were stopped.
std::string SummaryText(const TRunSummary& summary);

// "全部剩余时间：1:02:03" ("--:--" while unknown): the line under a queue.
std::string RunRemainingLine(std::int64_t remainingMs);

// Which jobs are alike in speed: the target container and codecs.
std::string ProfileKeyOf(const TOutputOptions& output);

class TQueueModel {
 public:
  // Queues work for the owner thread and returns at once.
  using TPoster = std::function<void(std::function<void()> work)>;
  using TClock = std::function<std::int64_t()>;  // milliseconds, steady

  explicit TQueueModel(TConversionQueue& queue);
  ~TQueueModel();
  TQueueModel(const TQueueModel&) = delete;
  TQueueModel& operator=(const TQueueModel&) = delete;

  void Attach(TPoster poster);
  void Detach();
  bool Attached() const { return bool(alive_); }
  // Replaces the steady clock (tests of the estimate).
  void SetClock(TClock clock) { clock_ = std::move(clock); }

  // ---- The owner's commands ------------------------------------------

  // Reads the rows again after Add, Remove, Clear or a move: new jobs are
  // ready, kept ones keep what they show.
  void SyncRows();
  // Starts the queue; the rows show ready and the run runs. A start the
  // queue refuses changes nothing.
  TStartResult Start(const TStartOptions& options);
  // Each returns whether it applied.
  bool Pause();
  bool Resume();
  bool Stop();

  // ---- What the views read ---------------------------------------------

  TRunState Run() const { return run_; }
  bool RunGoing() const { return run_ == rnRunning || run_ == rnPaused || run_ == rnStopping; }
  // Read-only views of the run for the window's described flags.
  bool Paused() const { return run_ == rnPaused; }
  bool StoppedByUser() const { return stoppedByUser_; }
  int RowCount() const { return int(jobs_.size()); }
  const std::vector<TJobState>& Jobs() const { return jobs_; }
  const TJobState& JobAt(int row) const { return jobs_.at(std::size_t(row)); }
  int RowOf(TJobId job) const;
  // The whole run's remaining wall time; < 0 unknown or no run.
  std::int64_t RunRemainingMs() const { return runRemainingMs_; }
  TRunSummary Summary() const;
  int RunEndCount() const { return runEnds_; }

  // ---- Observers (called on the owner thread) -------------------------

  std::function<void(int row)> OnRowChanged;
  std::function<void()> OnRunChanged;
  // A job's end was applied (after OnRowChanged).
  std::function<void(int row, const TJobEnd& end)> OnJobEnded;
  // After the run's end was applied to the rows.
  std::function<void(bool stopped, const TRunSummary& summary)> OnRunEnded;

  // ---- The queue's events, on the owner thread ----------------------------

  void ApplyStarted(TJobId job, std::int64_t nowMs);
  void ApplyProgress(TJobId job, std::int64_t convertedMs, std::int64_t totalMs,
                     std::int64_t nowMs);
  void ApplyEnded(TJobId job, const TJobEnd& end, std::int64_t nowMs);
  void ApplyRunEnded(bool stopped, std::int64_t nowMs);

 private:
  TJobState* Find(TJobId job);
  void RowChanged(int row);
  void RunChanged();
  // Speed and remaining times from the estimate; `changed` is the row the
  // event changed, told to the observers in any case.
  void RefreshTimes(std::int64_t nowMs, TJobId changed);
  std::int64_t Now() const { return clock_(); }

  TConversionQueue& queue_;
  TClock clock_;
  // The bindings' guard: events posted before Detach find it expired.
  std::shared_ptr<bool> alive_;
  std::vector<TJobState> jobs_;  // row order
  TRunState run_ = rnIdle;
  bool stoppedByUser_ = false;
  int runEnds_ = 0;
  std::int64_t runRemainingMs_ = -1;
  TTimeEstimator estimate_;
};
