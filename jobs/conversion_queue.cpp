/*
 * Keeps job rows in fixed slots with a parallel array of job ids, and allows adding, removing,
 * reordering and clearing rows only while no run is going. Start rebuilds the component's tasks
 * from the slots, fails jobs whose source will not open before anything starts, records one
 * TRunJob per task under the component's lock, and starts the conversion. The component's log,
 * progress and terminate callbacks, bound in the constructor, come back through DeliverLog,
 * DeliverProgress, DeliverEnd and DeliverRunEnd. These map task indexes to job ids, announce
 * started jobs in task order, settle outputs written through a temporary name, and raise the
 * queue's events. A journal, when set, hears of added, removed, reordered and cleared rows, of
 * runs starting and ending, and of each job's end.
 */
#include "jobs/conversion_queue.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "engine/output/packet_writer.h"
#include "jobs/failure_reasons.h"
#include "jobs/library_folder.h"
#include "jobs/queue_journal.h"
#include "jobs/safe_output.h"
#include "jobs/task_rebuild.h"

// What a run knows of each of its tasks, by task index. Read and changed
// under the component's event lock, which also keeps the events one at a
// time.
struct TConversionQueue::TRunJob {
  // kNoJob until Start fills it from ids_ for the task's slot.
  TJobId Id = kNoJob;
  std::string Target;   // the output's name
  // Differs from Target when the task writes through a temporary name; DeliverEnd then keeps,
  // replaces or discards that file.
  std::string Written;  // the file the task writes
  bool TargetExisted = false;
  std::string OutputError;  // why the output could not be opened
  // Makes sure OnJobStarted is raised at most once per job, however many events arrive from its
  // task.
  bool Announced = false;
  std::int64_t ConvertedMs = 0;  // the last progress report
  std::string LibraryError;      // the last library line at the error level
};

struct TConversionQueue::TRunState {
  std::vector<TRunJob> Jobs;
  // While false, progress and end events are dropped, and log lines go out with kNoJob and their
  // text unchanged.
  bool Active = false;  // events of tasks belong to Jobs
  TExistingOutputPolicy Policy = eoNewName;
  // These three are atomic because Running(), Paused(), Pause, Resume and Stop read them without
  // taking the component's lock.
  std::atomic<bool> Running{false};
  std::atomic<bool> Paused{false};
  std::atomic<bool> Stopped{false};
};

namespace {

// Calls the handler held by the slot, if there is one, and swallows anything it throws.
template <typename TEvent, typename... TArgs>
void Raise(const TEventSlot<TEvent>& slot, TArgs&&... args) {
  if (TEvent handler = slot.Get()) {
    try {
      handler(std::forward<TArgs>(args)...);
    } catch (...) {
      // A handler's failure must not end the run's bookkeeping.
    }
  }
}

}  // namespace

// For example, 1500 of 6000 ms gives 25, and 7000 of 6000 is capped at 100. A zero or negative
// value on either side gives 0.
int ProgressPercent(std::int64_t convertedMs, std::int64_t totalMs) {
  if (totalMs <= 0 || convertedMs <= 0) return 0;
  return int(std::min<std::int64_t>(100, convertedMs * 100 / totalMs));
}

// A null registration falls back to noFrameServer_, so *frameServer_ can always be dereferenced.
TConversionQueue::TConversionQueue(IFrameServerRegistration* frameServer)
    : frameServer_(frameServer ? frameServer : &noFrameServer_),
      run_(std::make_unique<TRunState>()) {
  ids_.fill(kNoJob);
  BindComponentEvents();
}

// Stopping before unbinding lets the run end through the callbacks; once they are unbound, later
// component events no longer reach this object.
TConversionQueue::~TConversionQueue() {
  Stop();
  UnbindComponentEvents();
  vcl_.ClearTasks();
}

bool TConversionQueue::LoadLibraries() { return EnsureCodecLibraries(vcl_, log_); }

void TConversionQueue::SetJournal(std::unique_ptr<TQueueJournal> journal) {
  journal_ = std::move(journal);
  if (journal_)
    journal_->SetProblemHandler([this](const std::string& line) { log_.AddLine(line); });
}

// Ids of the used slots in slot order, which is the row order the journal records.
std::vector<TJobId> TConversionQueue::RowIds() const {
  std::vector<TJobId> ids;
  for (int i = 0; i < kJobSlotCount; ++i)
    if (slots_[i].SlotState == ssUsed) ids.push_back(ids_[i]);
  return ids;
}

void TConversionQueue::BindComponentEvents() {
  vcl_.OnLog = [this](int index, TLogLevel level, const std::string& text) {
    DeliverLog(index, level, text);
  };
  vcl_.OnProgress = [this](int index, int, int, int current, float, float, std::int64_t,
                           int total) { DeliverProgress(index, current, total); };
  vcl_.OnTerminate = [this](int index, bool finished, bool exception, const std::string& message) {
    // A negative index marks the end of the whole run rather than of a single task.
    if (index < 0)
      DeliverRunEnd();
    else
      DeliverEnd(index, finished, exception, message);
  };
}

void TConversionQueue::UnbindComponentEvents() {
  vcl_.OnLog = nullptr;
  vcl_.OnProgress = nullptr;
  vcl_.OnTerminate = nullptr;
}

// ---- Rows ------------------------------------------------------------------

std::vector<std::string> TConversionQueue::ReservedNames() const {
  std::vector<std::string> names;
  for (const TJobSlot& slot : slots_) {
    if (slot.SlotState != ssUsed) continue;
    names.push_back(slot.InputOptions.FileName);
    names.push_back(slot.OutputOptions.FileName);
  }
  return names;
}

// The name of every used row's input and output is added to the caller's reserved names before
// AddJob sees the request.
TAddResult TConversionQueue::Add(const TOptionSettings& settings, const TAddRequest& request) {
  if (Running()) {
    TAddResult busy;
    busy.Outcome = aoBusy;
    return busy;
  }
  TAddRequest own = request;
  const std::vector<std::string> reserved = ReservedNames();
  own.Reserved.insert(own.Reserved.end(), reserved.begin(), reserved.end());
  TAddResult result = AddJob(vcl_, settings, own, slots_, log_, *frameServer_);
  // The test is over: the start builds every task again from the slots, so
  // the test task would only hold the files open.
  if (result.Task >= 0) vcl_.RemoveTask(result.Task);
  result.Task = -1;
  if (result.Slot >= 0) {
    // Ids come from a counter that only grows, so an id freed by Remove or Clear is never handed
    // out again.
    ids_[result.Slot] = nextId_++;
    result.JobId = ids_[result.Slot];
    if (journal_) journal_->Added(result.JobId, settings, request, result.OutputPath);
  }
  return result;
}

int TConversionQueue::RowCount() const {
  int rows = 0;
  for (const TJobSlot& slot : slots_) rows += slot.SlotState == ssUsed;
  return rows;
}

std::vector<TQueueRow> TConversionQueue::Rows() const {
  std::vector<TQueueRow> rows;
  for (int i = 0; i < kJobSlotCount; ++i) {
    const TJobSlot& slot = slots_[i];
    if (slot.SlotState != ssUsed) continue;
    rows.push_back(TQueueRow{ids_[i], slot.InputOptions.FileName, slot.OutputOptions.FileName,
                             slot.InputOptions, slot.OutputOptions});
  }
  return rows;
}

int TConversionQueue::RowOf(TJobId job) const {
  for (int i = 0; i < kJobSlotCount; ++i)
    if (slots_[i].SlotState == ssUsed && ids_[i] == job) return i;
  return -1;
}

bool TConversionQueue::HasFreeSlot() const { return ::HasFreeSlot(slots_); }

bool TConversionQueue::Remove(int row) {
  // The bound check against RowCount depends on used slots always filling rows 0 to n-1.
  if (Running() || row < 0 || row >= RowCount()) return false;
  if (journal_) journal_->Removed(ids_[row]);
  slots_[row].SlotState = ssRetired;
  ids_[row] = kNoJob;
  // The Retired slot travels to the end, so Used slots stay rows 0 to n-1.
  for (int j = row; j < kJobSlotCount - 1; ++j) {
    std::swap(slots_[j], slots_[j + 1]);
    std::swap(ids_[j], ids_[j + 1]);
  }
  return true;
}

bool TConversionQueue::Clear() {
  if (Running()) return false;
  vcl_.ClearTasks();
  FreeAllSlots(slots_);
  ids_.fill(kNoJob);
  if (journal_) journal_->Cleared();
  return true;
}

bool TConversionQueue::MoveUp(int row) {
  if (Running() || row <= 0 || row >= RowCount()) return false;
  // The slot and its id are swapped together, so each id stays with its row.
  std::swap(slots_[row], slots_[row - 1]);
  std::swap(ids_[row], ids_[row - 1]);
  if (journal_) journal_->Ordered(RowIds());
  return true;
}

bool TConversionQueue::MoveDown(int row) {
  if (Running() || row < 0 || row + 1 >= RowCount()) return false;
  // Row r moving down is the same as row r+1 moving up; the check above keeps r+1 within the rows.
  return MoveUp(row + 1);
}

// ---- Runs ------------------------------------------------------------------

TStartResult TConversionQueue::Start(const TStartOptions& options) {
  TStartResult result;
  if (Running() || RowCount() == 0) {
    result.Ok = false;
    result.Message = Running() ? "The queue is converting already" : "The queue is empty";
    return result;
  }
  {
    std::lock_guard delivery(vcl_.Lock);
    // Events that arrive during the rebuild find no active run, so they are not mapped onto the
    // previous run's Jobs.
    run_->Active = false;
  }
  vcl_.SetLogLevel(llInfo);  // the rebuild reads the sources' descriptions
  const TRebuildResult rebuilt = RebuildTasks(vcl_, slots_, options.OutputDir, options.Policy, log_,
                                              *frameServer_, true, options.Reserved);
  // A source that went missing fails its own job only; the run is refused
  // when nothing is left to convert.
  if (!rebuilt.Ok || rebuilt.Tasks.empty()) {
    result.Ok = false;
    result.Message = rebuilt.Message;
    // When every source failed to open, the first unopened job is reported as the failed one, with
    // a reason the user can read.
    if (rebuilt.Ok && !rebuilt.Unopened.empty()) {
      const TUnopenedSource& first = rebuilt.Unopened.front();
      result.FailedJob = ids_[first.Slot];
      result.Message = UnopenedSourceReason(slots_[first.Slot].InputOptions.FileName);
    }
    vcl_.ClearTasks();  // their outputs were never written
    // Only temporary names are removed; a task that writes straight to its target name leaves that
    // file alone.
    for (const TRebuiltTask& task : rebuilt.Tasks)
      if (task.WrittenName != task.OutputName) DiscardOutput(task.WrittenName);
    return result;
  }

  std::vector<TRunJob> jobs;
  // One TRunJob per rebuilt task in the same order, so a component task index picks its job
  // directly.
  for (const TRebuiltTask& task : rebuilt.Tasks) {
    TRunJob job;
    job.Id = ids_[task.Slot];
    job.Target = task.OutputName;
    job.Written = task.WrittenName;
    job.TargetExisted = task.TargetExisted;
    job.OutputError = WithTargetName(task.OutputError, task.WrittenName, task.OutputName);
    jobs.push_back(std::move(job));
  }
  const int count = int(jobs.size());
  {
    std::lock_guard delivery(vcl_.Lock);
    run_->Jobs = std::move(jobs);
    run_->Policy = options.Policy;
    run_->Active = true;
    run_->Stopped = false;
    run_->Paused = false;
    // All of these are set under the lock, so a callback never sees Jobs from one run mixed with
    // flags from another.
    run_->Running = true;
  }
  if (journal_) journal_->RunStarted(options.OutputDir);
  {
    // Jobs whose source no longer opens end before the others start: on this
    // thread, never started, each with its reason.
    std::lock_guard delivery(vcl_.Lock);
    // Each job whose source did not open ends as failed and is journaled here, so its end event
    // comes before any started task's events.
    for (const TUnopenedSource& unopened : rebuilt.Unopened) {
      TJobEnd end;
      end.Outcome = joFailed;
      end.Reason = unopened.Message;
      end.UserReason = UnopenedSourceReason(slots_[unopened.Slot].InputOptions.FileName);
      if (journal_) journal_->JobEnded(ids_[unopened.Slot], end.Outcome);
      Raise(OnJobEnded, ids_[unopened.Slot], end);
    }
  }
  vcl_.SetLogLevel(options.LogLevel);
  vcl_.SetThreadPriority(options.Priority);
  vcl_.SetProgressInterval(options.ProgressIntervalMs);
  // The thread count is held between 1 and the number of tasks: 8 threads for 3 tasks gives 3, and
  // 0 gives 1.
  vcl_.StartConvert(std::clamp(options.ThreadCount, 1, std::max(1, count)));
  std::lock_guard delivery(vcl_.Lock);
  // Jobs whose tasks the component has already taken are announced before Start returns.
  AnnounceStartedUpTo(vcl_.NextIndex);
  return result;
}

void TConversionQueue::Pause() {
  if (!Running() || run_->Paused) return;
  run_->Paused = true;
  vcl_.PauseConvert();
}

void TConversionQueue::Resume() {
  if (!run_->Paused) return;
  run_->Paused = false;
  vcl_.ResumeConvert();
}

void TConversionQueue::Stop() {
  if (!Running()) return;
  // DeliverRunEnd reads this flag to tell OnRunEnded whether the run was stopped.
  run_->Stopped = true;
  run_->Paused = false;
  vcl_.StopConvert();
}

bool TConversionQueue::Running() const { return run_->Running; }

bool TConversionQueue::Paused() const { return run_->Paused; }

int TConversionQueue::TaskOf(TJobId job) {
  std::lock_guard delivery(vcl_.Lock);
  // Returns -1 when no run is active or the job has no task in it.
  if (!run_->Active) return -1;
  for (std::size_t task = 0; task < run_->Jobs.size(); ++task)
    if (run_->Jobs[task].Id == job) return int(task);
  return -1;
}

// ---- Events ----------------------------------------------------------------

void TConversionQueue::AnnounceStartedUpTo(int taskCount) {
  // Callers pass NextIndex, or task+1 when the event comes from that task, so a job is always
  // announced before its first log, progress or end event.
  if (!run_->Active) return;
  const int last = std::min<int>(taskCount, int(run_->Jobs.size()));
  for (int task = 0; task < last; ++task) {
    TRunJob& job = run_->Jobs[task];
    if (job.Announced) continue;
    job.Announced = true;
    Raise(OnJobStarted, job.Id);
  }
}

void TConversionQueue::DeliverLog(int task, TLogLevel level, const std::string& text) {
  std::lock_guard delivery(vcl_.Lock);
  log_.AppendEvent(task, level, text);
  TJobId id = kNoJob;
  std::string line = text;
  if (run_->Active && task >= 0 && task < int(run_->Jobs.size())) {
    AnnounceStartedUpTo(std::max<int>(vcl_.NextIndex, task + 1));
    TRunJob& job = run_->Jobs[task];
    id = job.Id;
    line = WithTargetName(text, job.Written, job.Target);
    // The last error-level line is kept so UserFailureReason can explain a failure.
    if (level == llError) job.LibraryError = line;
  }
  Raise(OnJobLog, id, level, line);
}

void TConversionQueue::DeliverProgress(int task, int convertedMs, int totalMs) {
  std::lock_guard delivery(vcl_.Lock);
  if (!run_->Active || task < 0 || task >= int(run_->Jobs.size())) return;
  AnnounceStartedUpTo(std::max<int>(vcl_.NextIndex, task + 1));
  run_->Jobs[task].ConvertedMs = convertedMs;
  Raise(OnJobProgress, run_->Jobs[task].Id, std::int64_t(convertedMs), std::int64_t(totalMs),
        ProgressPercent(convertedMs, totalMs));
}

void TConversionQueue::DeliverEnd(int task, bool finished, bool exception,
                                  const std::string& message) {
  std::lock_guard delivery(vcl_.Lock);
  if (!run_->Active || task < 0 || task >= int(run_->Jobs.size())) return;
  // Tasks the stop cancelled before they were taken never started.
  AnnounceStartedUpTo(vcl_.NextIndex);
  const TRunJob& job = run_->Jobs[task];
  const bool throughTemporary = job.Written != job.Target;
  TJobEnd end;
  if (exception) {
    end.Outcome = joFailed;
    // An error from opening the output takes the place of the component's message as the failure
    // reason.
    end.Reason = job.OutputError.empty() ? WithTargetName(message, job.Written, job.Target)
                                         : job.OutputError;
    if (throughTemporary) DiscardOutput(job.Written);
  } else if (finished) {
    end.Outcome = joFinished;
    end.OutputPath = job.Target;
    // A task that finishes with a message still counts as finished, and the message becomes a
    // warning.
    if (!message.empty()) end.Warning = IncompleteSourceWarning(message);
    if (throughTemporary) {
      // Only a file that was there before the run and that the user chose to
      // overwrite is replaced.
      const bool replace = job.TargetExisted && run_->Policy == eoOverwrite;
      const TKeptOutput kept = KeepFinishedOutput(job.Written, job.Target, replace);
      end.OutputPath = kept.Path;
      if (!kept.Ok) {
        end.Outcome = joFailed;
        end.Reason = job.Target + ": " + kept.Reason;
      }
    }
  } else {
    end.Outcome = joStopped;
    if (throughTemporary) {
      // A stopped task's temporary output is kept or dropped depending on whether any packets were
      // written to it.
      const TKeptOutput kept = KeepPartialOutput(job.Written, job.Target, HoldsFrames(task));
      end.OutputPath = kept.Path;
      if (!kept.Ok) end.Reason = job.Target + ": " + kept.Reason;
    }
  }
  if (end.Outcome == joFailed) {
    const int row = RowOf(job.Id);
    // Output options are passed only while the job still has a row; otherwise the reason is built
    // without them.
    const TOutputOptions* output = row >= 0 ? &slots_[std::size_t(row)].OutputOptions : nullptr;
    end.UserReason = UserFailureReason(end.Reason, {output, job.ConvertedMs, job.LibraryError});
  }
  if (journal_) journal_->JobEnded(job.Id, end.Outcome);
  Raise(OnJobEnded, job.Id, end);
}

bool TConversionQueue::HoldsFrames(int task) const {
  try {
    // True when the task's first output has written at least one packet.
    return WrittenOutputPackets(vcl_.Tasks.Get(task), 0) > 0;
  } catch (const std::exception&) {
    return false;  // no such task: it wrote nothing
  }
}

void TConversionQueue::DeliverRunEnd() {
  std::lock_guard delivery(vcl_.Lock);
  // Stopped is read before the flags are cleared; once Running is false, the rows can be changed
  // again.
  const bool stopped = run_->Stopped;
  run_->Active = false;
  run_->Paused = false;
  run_->Running = false;
  if (journal_) journal_->RunEnded();
  Raise(OnRunEnded, stopped);
}
