#include "jobs/queue_model.h"

#include <algorithm>
#include <chrono>

#include "jobs/source_duration.h"

namespace {

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string SummaryText(const TRunSummary& summary) {
  std::string text = "完成 " + std::to_string(summary.Finished) + " 个，失败 " +
                     std::to_string(summary.Failed) + " 个";
  if (summary.Stopped > 0) text += "，停止 " + std::to_string(summary.Stopped) + " 个";
  return text;
}

std::string RunRemainingLine(std::int64_t remainingMs) {
  return "全部剩余时间：" + RemainingText(remainingMs);
}

std::string ProfileKeyOf(const TOutputOptions& output) {
  const std::string& name = output.FileName;
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.rfind('/');
  const std::string extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash) ? name.substr(dot)
                                                                              : "";
  return output.FileFormat + "|" + extension + "|" +
         (output.DisableVideo ? "-" : output.VideoCodec) + "|" + output.FrameSize + "|" +
         (output.DisableAudio ? "-" : output.AudioCodec);
}

TQueueModel::TQueueModel(TConversionQueue& queue) : queue_(queue), clock_(SteadyMs) { SyncRows(); }

TQueueModel::~TQueueModel() { Detach(); }

void TQueueModel::Attach(TPoster poster) {
  Detach();
  alive_ = std::make_shared<bool>(true);
  const std::weak_ptr<bool> alive = alive_;
  // Each event is stamped where it is raised and applied on the owner thread.
  auto post = [this, alive, poster](std::function<void(std::int64_t)> apply) {
    const std::int64_t now = clock_();
    poster([alive, apply = std::move(apply), now] {
      if (alive.lock()) apply(now);
    });
  };
  queue_.OnJobStarted = [this, post](TJobId job) {
    post([this, job](std::int64_t now) { ApplyStarted(job, now); });
  };
  queue_.OnJobProgress = [this, post](TJobId job, std::int64_t convertedMs, std::int64_t totalMs,
                                      int) {
    post([this, job, convertedMs, totalMs](std::int64_t now) {
      ApplyProgress(job, convertedMs, totalMs, now);
    });
  };
  queue_.OnJobEnded = [this, post](TJobId job, const TJobEnd& end) {
    post([this, job, end](std::int64_t now) { ApplyEnded(job, end, now); });
  };
  queue_.OnRunEnded = [this, post](bool stopped) {
    post([this, stopped](std::int64_t now) { ApplyRunEnded(stopped, now); });
  };
}

void TQueueModel::Detach() {
  if (!alive_) return;
  queue_.OnJobStarted = nullptr;
  queue_.OnJobProgress = nullptr;
  queue_.OnJobEnded = nullptr;
  queue_.OnRunEnded = nullptr;
  alive_.reset();
}

// ---- Commands ------------------------------------------------------------

void TQueueModel::SyncRows() {
  std::vector<TJobState> rows;
  for (const TQueueRow& row : queue_.Rows()) {
    if (const TJobState* kept = Find(row.Id)) {
      rows.push_back(*kept);
      continue;
    }
    TJobState job;
    job.Id = row.Id;
    job.Source = row.Source;
    job.Target = row.Output;
    job.Output = row.Output;
    job.ProfileKey = ProfileKeyOf(row.OutputOptions);
    if (row.OutputOptions.DurationMs > 0) job.SourceMs = row.OutputOptions.DurationMs;
    // Only for the whole run's estimate of the rows that still wait: their
    // length, and their picture size, by which rows of one profile differ.
    if (!queue_.Running())
      if (const std::optional<TSourceOutline> outline =
              ReadSourceOutline(queue_.Component(), row.Source)) {
        if (job.SourceMs <= 0 && outline->DurationUs > 0) job.SourceMs = outline->DurationUs / 1000;
        job.ProfileKey +=
            row.OutputOptions.DisableVideo || outline->Width <= 0
                ? std::string("/sound")
                : "/" + std::to_string(outline->Width) + "x" + std::to_string(outline->Height);
      }
    rows.push_back(std::move(job));
  }
  jobs_ = std::move(rows);
  RunChanged();
}

TStartResult TQueueModel::Start(const TStartOptions& options) {
  if (RunGoing()) {
    TStartResult busy;
    busy.Ok = false;
    busy.Message = "The queue is converting already";
    return busy;
  }
  SyncRows();
  const std::vector<TJobState> before = jobs_;
  const TRunState runBefore = run_;
  const bool stoppedBefore = stoppedByUser_;
  // Set before the queue starts: its first events may be applied at once
  // by a poster that does not queue.
  for (TJobState& job : jobs_) {
    TJobState fresh;
    fresh.Id = job.Id;
    fresh.Source = job.Source;
    fresh.Target = job.Target;
    fresh.Output = job.Target;
    fresh.ProfileKey = job.ProfileKey;
    fresh.SourceMs = job.SourceMs;
    fresh.Percent = 0;
    job = std::move(fresh);
  }
  estimate_.Clear();
  estimate_.SetSimultaneous(std::max(1, std::min(options.ThreadCount, RowCount())));
  for (const TJobState& job : jobs_) estimate_.AddJob(job.Id, job.ProfileKey, job.SourceMs);
  run_ = rnRunning;
  stoppedByUser_ = false;
  runRemainingMs_ = -1;
  const TStartResult started = queue_.Start(options);
  if (!started.Ok) {
    jobs_ = before;
    run_ = runBefore;
    stoppedByUser_ = stoppedBefore;
  }
  for (int row = 0; row < RowCount(); ++row) RowChanged(row);
  RunChanged();
  return started;
}

bool TQueueModel::Pause() {
  // After the last job ended nothing is left to hold, even while the run's
  // end is still on its way.
  const bool jobLeft =
      std::any_of(jobs_.begin(), jobs_.end(), [](const TJobState& job) { return !job.Ended; });
  if (run_ != rnRunning || !queue_.Running() || !jobLeft) return false;
  run_ = rnPaused;
  estimate_.Paused(Now());
  queue_.Pause();
  for (int row = 0; row < RowCount(); ++row)
    if (jobs_[std::size_t(row)].Status == rsConverting) {
      jobs_[std::size_t(row)].Status = rsPaused;
      RowChanged(row);
    }
  RunChanged();
  return true;
}

bool TQueueModel::Resume() {
  if (run_ != rnPaused) return false;
  run_ = rnRunning;
  estimate_.Resumed(Now());
  queue_.Resume();
  // Paused rows show converting again at their next progress report.
  RunChanged();
  return true;
}

bool TQueueModel::Stop() {
  // A run that has ended, also one whose end is still on its way, is not
  // stopped: its rows and its after-queue action stay as they are.
  if ((run_ != rnRunning && run_ != rnPaused) || !queue_.Running()) return false;
  run_ = rnStopping;
  stoppedByUser_ = true;
  RunChanged();
  // Returns when every task has ended; their events may be applied inside
  // (the owner keeps serving hand-overs) or after it.
  queue_.Stop();
  return true;
}

// ---- Reading -------------------------------------------------------------

int TQueueModel::RowOf(TJobId job) const {
  for (std::size_t row = 0; row < jobs_.size(); ++row)
    if (jobs_[row].Id == job) return int(row);
  return -1;
}

TJobState* TQueueModel::Find(TJobId job) {
  const int row = RowOf(job);
  return row < 0 ? nullptr : &jobs_[std::size_t(row)];
}

TRunSummary TQueueModel::Summary() const {
  TRunSummary summary;
  for (const TJobState& job : jobs_) {
    if (!job.Ended) continue;
    summary.Finished += job.Outcome == joFinished;
    summary.Failed += job.Outcome == joFailed;
    summary.Stopped += job.Outcome == joStopped && job.Started;
  }
  return summary;
}

void TQueueModel::RowChanged(int row) {
  if (OnRowChanged) OnRowChanged(row);
}

void TQueueModel::RunChanged() {
  if (OnRunChanged) OnRunChanged();
}

// ---- Events ----------------------------------------------------------------

void TQueueModel::ApplyStarted(TJobId id, std::int64_t nowMs) {
  TJobState* job = Find(id);
  if (!job || !RunGoing()) return;
  job->Started = true;
  estimate_.JobStarted(id, nowMs);
  RefreshTimes(nowMs, id);
}

void TQueueModel::ApplyProgress(TJobId id, std::int64_t convertedMs, std::int64_t totalMs,
                                std::int64_t nowMs) {
  // Only the queue raises it, within its run; a report of a job that has
  // ended is late.
  TJobState* job = Find(id);
  if (!job || job->Ended) return;
  job->Started = true;
  job->ConvertedMs = convertedMs;
  job->TotalMs = totalMs;
  job->Percent = ProgressPercent(convertedMs, totalMs);
  // A report that was on its way when the run paused keeps the row paused.
  job->Status = run_ == rnPaused ? rsPaused : rsConverting;
  estimate_.JobProgress(id, convertedMs, totalMs, nowMs);
  RefreshTimes(nowMs, id);
}

void TQueueModel::ApplyEnded(TJobId id, const TJobEnd& end, std::int64_t nowMs) {
  TJobState* job = Find(id);
  if (!job || !RunGoing()) return;
  job->Ended = true;
  job->Outcome = end.Outcome;
  job->Speed = -1;
  job->RemainingMs = -1;
  switch (end.Outcome) {
    case joFinished:
      job->Status = rsFinished;
      job->Percent = 100;
      if (job->TotalMs > 0) job->ConvertedMs = job->TotalMs;
      job->Warning = end.Warning;
      job->Output = end.OutputPath;
      break;
    case joFailed:
      job->Status = rsFailed;
      job->Reason = end.UserReason.empty() ? end.Reason : end.UserReason;
      job->Output.clear();
      break;
    case joStopped:
      // The row keeps its status until the run's end marks it stopped.
      job->Output = end.OutputPath;
      break;
  }
  estimate_.JobEnded(id, nowMs);
  RefreshTimes(nowMs, id);
  if (OnJobEnded) OnJobEnded(RowOf(id), end);
}

void TQueueModel::ApplyRunEnded(bool stopped, std::int64_t nowMs) {
  if (!RunGoing()) return;
  (void)nowMs;
  // The queue's word: a stop that came too late to stop anything is none.
  stoppedByUser_ = stopped;
  run_ = stoppedByUser_ ? rnStopped : rnIdle;
  runRemainingMs_ = -1;
  for (int row = 0; row < RowCount(); ++row) {
    TJobState& job = jobs_[std::size_t(row)];
    job.Speed = -1;
    job.RemainingMs = -1;
    // A job that ran and neither finished nor failed was stopped, also one
    // stopped before its first report.
    if (stoppedByUser_ && (job.Status == rsConverting || job.Status == rsPaused ||
                           (job.Started && job.Ended && job.Outcome == joStopped)))
      job.Status = rsStopped;
    RowChanged(row);
  }
  ++runEnds_;
  RunChanged();
  if (OnRunEnded) OnRunEnded(stoppedByUser_, Summary());
}

void TQueueModel::RefreshTimes(std::int64_t nowMs, TJobId changed) {
  for (int row = 0; row < RowCount(); ++row) {
    TJobState& job = jobs_[std::size_t(row)];
    const double speed = job.Ended ? -1 : estimate_.Speed(job.Id);
    const std::int64_t remaining = job.Ended ? -1 : estimate_.JobRemainingMs(job.Id, nowMs);
    const bool converting = job.Status == rsConverting || job.Status == rsPaused;
    const double newSpeed = converting ? speed : -1;
    const std::int64_t newRemaining = converting ? remaining : -1;
    // Every row whose figures moved, and the row the event was about.
    if (newSpeed == job.Speed && newRemaining == job.RemainingMs && job.Id != changed) continue;
    job.Speed = newSpeed;
    job.RemainingMs = newRemaining;
    RowChanged(row);
  }
  runRemainingMs_ = estimate_.RunRemainingMs(nowMs);
  RunChanged();
}
