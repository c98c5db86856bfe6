// The conversion queue: the jobs the user has added, in row order, and the
// runs that convert them. Both the windows and the command line drive it.
//
// Threads and calls:
//   - Every operation is called from one owner thread (the user-interface
//     thread of the windows, the main thread of the command line).
//   - Add, Start and the row operations open files on the calling thread and
//     return when done. Stop blocks until every task has ended; while it
//     waits the converter keeps serving hand-overs to the user-interface
//     thread (converter/ui_handover.h). Pause and Resume only signal.
//   - Remove, Clear and the moves are refused (false) while a run goes on.
//   - The events are raised one at a time (under the component's event
//     lock), mostly on worker threads; the started events of the first jobs,
//     the ended events of jobs whose source no longer opens and log lines
//     of adding and rebuilding come on the owner thread inside Add and
//     Start. Handlers must therefore never wait for the owner thread
//     (post to it instead) and must not call Stop, Remove or Clear. For one
//     job the order is always: started (only when it really ran), progress
//     and log lines, ended; RunEnded comes last, once per Start that
//     succeeded (also after Stop).
//   - The test task of Add is removed once the job is stored: between runs
//     the component holds no open output of the queue.
//
// Outputs are written to a hidden temporary file beside the target and
// moved to the target only when the job finished, so a failed or stopped
// conversion never destroys a file that was there before (safe_output.h);
// a stopped job keeps a partial output only when it received packets. No
// job writes a queued source or another job's output: such a name gets the
// next free "(New_n)" name whatever the existing-output policy.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "converter/event_slot.h"
#include "converter/ffmpeg_vcl.h"
#include "jobs/frame_server.h"
#include "jobs/job_builder.h"
#include "jobs/job_id.h"
#include "jobs/job_log.h"
#include "jobs/job_slots.h"
#include "jobs/output_naming.h"
#include "profiles/option_settings.h"

class TQueueJournal;

enum TJobOutcome : int {
  joFinished,  // converted to its end; the output is under its target name
  joFailed,    // an error; Reason says which, no output is left
  joStopped,   // stopped by the user; a partial output may be kept, never as the target
};

// One row of the queue as the windows show it.
struct TQueueRow {
  TJobId Id = kNoJob;
  std::string Source;  // full path
  std::string Output;  // the output name chosen when the job was added
  TInputOptions InputOptions;
  TOutputOptions OutputOptions;
};

struct TStartOptions {
  std::string OutputDir;  // without a trailing "/"; made when missing
  TExistingOutputPolicy Policy = eoNewName;
  // Jobs converted at once; kept within 1 and the number of rows.
  int ThreadCount = 1;
  TConvertPriority Priority = tpNormal;
  // The level of the log lines raised while the run goes on.
  TLogLevel LogLevel = llInfo;
  int ProgressIntervalMs = 500;
  // Further names no output may take (files an earlier run wrote).
  std::vector<std::string> Reserved{};
};

struct TStartResult {
  bool Ok = true;
  // When not Ok: the first job whose source no longer opens when no source
  // opens (kNoJob when the output folder could not be made, or the queue is
  // empty or running), and the reason, in Chinese for a source. A run that
  // starts ends each job whose source no longer opens at once (joFailed).
  TJobId FailedJob = kNoJob;
  std::string Message;
};

// What became of one job in a run.
struct TJobEnd {
  TJobOutcome Outcome = joStopped;
  std::string Reason;  // joFailed: the engine's or the system's reason
  // joFailed: the cause in Chinese for the user (jobs/failure_reasons.h);
  // Reason stays in the log.
  std::string UserReason;
  // joFinished: "源文件不完整：…" when the source held less than it declares
  // or changed while it was converted; the output is kept. Empty: none.
  std::string Warning;
  // Where the output is now: the target (or a "(New_n)" name) for a finished
  // job, "<name>(未完成)<ext>" or a "(未完成_n)" name for a kept partial
  // output, which holds frames or samples; empty when none is left.
  std::string OutputPath;
};

// The job's share of its expected output: 0 to 100, from 64-bit
// arithmetic; 0 while the total is unknown (totalMs <= 0).
int ProgressPercent(std::int64_t convertedMs, std::int64_t totalMs);

using TJobStartedEvent = std::function<void(TJobId AJob)>;
using TJobProgressEvent = std::function<void(TJobId AJob, std::int64_t AConvertedMs,
                                             std::int64_t ATotalMs, int APercent)>;
// AJob kNoJob: a line that belongs to no job.
using TJobLogEvent = std::function<void(TJobId AJob, TLogLevel ALevel, const std::string& AText)>;
using TJobEndedEvent = std::function<void(TJobId AJob, const TJobEnd& AEnd)>;
// AStopped: Stop was called during the run.
using TRunEndedEvent = std::function<void(bool AStopped)>;

class TConversionQueue {
 public:
  // frameServer: the registration used for script sources; null uses none.
  explicit TConversionQueue(IFrameServerRegistration* frameServer = nullptr);
  // Stops a run in progress; no event is raised afterwards.
  ~TConversionQueue();
  TConversionQueue(const TConversionQueue&) = delete;
  TConversionQueue& operator=(const TConversionQueue&) = delete;

  // Loads the codec libraries on first use; the reason goes to the log.
  bool LoadLibraries();

  // ---- Rows --------------------------------------------------------

  // Adds the job of settings.SourceFileName after a test of the source and
  // the output settings. result.JobId is the new job's id when added (the
  // test task is gone again: result.Task is -1); a full queue (no Free
  // slot) is refused with aoNoFreeSlot, a running one with aoBusy. Throws
  // what the option values throw.
  TAddResult Add(const TOptionSettings& settings, const TAddRequest& request);
  int RowCount() const;
  std::vector<TQueueRow> Rows() const;
  // The row of the job, or -1.
  int RowOf(TJobId job) const;
  // The slot records: Used slots first in row order, Retired ones at the
  // end; a removed row's slot stays Retired until Clear.
  const TJobSlots& Slots() const { return slots_; }
  bool HasFreeSlot() const;
  bool Remove(int row);
  bool Clear();
  bool MoveUp(int row);
  bool MoveDown(int row);

  // ---- Runs --------------------------------------------------------

  // Rebuilds the tasks from the slots (output names decided again) and
  // starts them; the first events may come before it returns.
  TStartResult Start(const TStartOptions& options);
  void Pause();
  void Resume();
  // Cancels every task and returns when each has ended (see above).
  void Stop();
  bool Running() const;
  bool Paused() const;
  // The component's task that converts the job in the current run, or -1
  // (no run, or the job is not part of it): previews ask by job.
  int TaskOf(TJobId job);

  // ---- Events (assign while no run goes on) -------------------------

  TEventSlot<TJobStartedEvent> OnJobStarted;
  TEventSlot<TJobProgressEvent> OnJobProgress;
  TEventSlot<TJobLogEvent> OnJobLog;
  TEventSlot<TJobEndedEvent> OnJobEnded;
  TEventSlot<TRunEndedEvent> OnRunEnded;

  // ---- Journal ------------------------------------------------------

  // The journal that keeps the rows across a crash (jobs/queue_journal.h);
  // none (the default) keeps nothing. Set while the queue is empty and no
  // run goes on: rows added before are not journaled.
  void SetJournal(std::unique_ptr<TQueueJournal> journal);
  TQueueJournal* Journal() const { return journal_.get(); }

  // ---- Parts the owner may read -------------------------------------

  // The hidden log: every component line and the builder's messages.
  const TJobLog& Log() const { return log_; }
  TJobLog& Log() { return log_; }
  // The component, for what it offers beside running (the probe, reading a
  // source's duration); not for adding or running tasks.
  TFFmpegVCL& Component() { return vcl_; }

 private:
  struct TRunJob;
  struct TRunState;

  void BindComponentEvents();
  void UnbindComponentEvents();
  // Callers hold the component's event lock.
  void AnnounceStartedUpTo(int taskCount);
  void DeliverLog(int task, TLogLevel level, const std::string& text);
  void DeliverProgress(int task, int convertedMs, int totalMs);
  void DeliverEnd(int task, bool finished, bool exception, const std::string& message);
  void DeliverRunEnd();
  // The task's run wrote packets to its output (more than a header).
  bool HoldsFrames(int task) const;
  std::vector<std::string> ReservedNames() const;
  // The ids of the rows in row order, for the journal.
  std::vector<TJobId> RowIds() const;

  TFFmpegVCL vcl_;
  TJobLog log_;
  TNoFrameServer noFrameServer_;
  IFrameServerRegistration* frameServer_;
  TJobSlots slots_{};
  std::array<TJobId, kJobSlotCount> ids_{};
  TJobId nextId_ = 1;
  std::unique_ptr<TRunState> run_;
  std::unique_ptr<TQueueJournal> journal_;  // null: nothing is journaled
};
