/*
 * Implements the converter component. AddInput builds and opens a task engine and wires its
 * callbacks to the Do* receivers, and SetOutput opens its output. StartConvert resets the run
 * counters and starts tasks through StartNext, ClaimNext and StartTask. Each termination comes
 * back through DoTerminate, or through CountRefusedStart when the engine is not started; both
 * raise OnTerminate and call CountTermination, which in thread mode starts the next waiting task
 * and after the last calls EndRun for index -1. runLock_ guards the counters, startLock_ orders
 * starts against StopConvert, and Lock serializes event delivery.
 */
#include "converter/custom_ffmpeg_vcl.h"

#include <algorithm>
#include <memory>

#include "converter/codec_threads.h"
#include "converter/log_level.h"
#include "converter/task_records_apply.h"
#include "converter/ui_handover.h"
#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "engine/output/output_file.h"
#include "libbinding/loader.h"

namespace {

// Every engine the component receives callbacks from is one of its tasks.
TFFmpeg* AsTask(TCustomFFmpeg* sender) { return dynamic_cast<TFFmpeg*>(sender); }

// -1 when the sender is null or not a TFFmpeg, as for messages that belong to no task.
int TaskIndex(TCustomFFmpeg* sender) {
  TFFmpeg* task = AsTask(sender);
  return task ? task->Index.load() : -1;
}

}  // namespace

// From here on the log routing may call TaskIndexForThread and DoLog, until ShutDown unregisters
// the component.
TCustomFFmpegVCL::TCustomFFmpegVCL() { RegisterLogReceiver(this); }

TCustomFFmpegVCL::~TCustomFFmpegVCL() { ShutDown(); }

void TCustomFFmpegVCL::ShutDown() {
  UnregisterLogReceiver(this);
  {
    // A task that ends while the list goes must not start another one.
    std::lock_guard start(startLock_);
    // Both locks are taken in the same order as StopConvert, so a StartNext holding startLock_
    // finishes its claim first and no later ClaimNext finds a pending index.
    std::lock_guard run(runLock_);
    PendingCount = 0;
  }
  { std::lock_guard delivery(Lock); }
  Tasks.Clear();
}

// ---- Codec libraries ---------------------------------------------------

bool TCustomFFmpegVCL::LoadLibraries(const std::string& folder) {
  TFFmpegLoader& loader = TFFmpegLoader::Instance();
  loader.SetLibraryPath(folder);
  if (!loader.LoadLibraries(RequiredLibraries)) {
    LastErrorMessage = loader.LastError();
    return false;
  }
  // Reapplied now that the libraries are loaded, so a level chosen before loading takes effect
  // too.
  SetLibraryLogLevel(LogLevelToEngineLevel(LogLevel()));
  return true;
}

bool TCustomFFmpegVCL::LibrariesLoaded() const {
  return TFFmpegLoader::Instance().AllLoaded(RequiredLibraries);
}

void TCustomFFmpegVCL::UnloadLibraries() {
  TFFmpegLoader::Instance().UnloadLibraries(RequiredLibraries);
}

// ---- Properties ----------------------------------------------------------

void TCustomFFmpegVCL::SetLogLevel(TLogLevel level) {
  // Tasks already added take the new level when they start (StartTask).
  logLevel_ = level;
  SetLibraryLogLevel(LogLevelToEngineLevel(level));
}

void TCustomFFmpegVCL::SetPreview(bool preview) {
  // Existing tasks are updated through the list; the stored flag is what AddInput gives new tasks.
  Tasks.SetPreview(preview);
  preview_ = preview;
}

void TCustomFFmpegVCL::SetPreviewBitmap(bool previewBitmap) {
  Tasks.SetPreviewBitmap(previewBitmap);
  previewBitmap_ = previewBitmap;
}

void TCustomFFmpegVCL::SetProgressInterval(int milliseconds) {
  // Intervals below 100 ms are raised to it: 50 becomes 100.
  progressInterval_ = std::max(milliseconds, 100);
}

// ---- Tasks ---------------------------------------------------------------

int TCustomFFmpegVCL::AddInput(const std::string& fileName, const TInputOptions* options) {
  // Declared outside the try so the catch can detach the log callback of a task that was made and
  // then failed.
  std::unique_ptr<TFFmpeg> task;
  try {
    // The task's probe works only with the libraries; this names the first
    // one missing.
    TAVProbe::CheckLibraries();
    task = std::make_unique<TFFmpeg>();
    // Set first, so the opening below already logs through the component.
    task->OnLog = [this](TCustomFFmpeg& s, int level, const std::string& msg) {
      DoLog(&s, level, msg);
    };
    task->Reinitialize();
    task->SetLogLevel(LogLevelToEngineLevel(LogLevel()));
    task->SetPreviewFlags((Preview() ? pfPreview : 0u) | (PreviewBitmap() ? pfPreviewBitmap : 0u));
    task->OnPreviewBitmap = [this](TCustomFFmpeg& s, TBitmap& bitmap, int frame, std::int64_t pts) {
      DoPreviewBitmap(s, bitmap, frame, pts);
    };
    // Decoder contexts take their thread count when the input opens; the
    // start of the run sets it again for the run's number of tasks.
    ApplyCodecThreads(*task, CodecThreadCount(), runConcurrency_, ProcessorCores());
    if (options) {
      task->InputOptions = *options;
      // A file name given in the options wins; the argument only fills an empty one.
      if (task->InputOptions.FileName.empty()) task->InputOptions.FileName = fileName;
      ApplyOptionList(*task, options->ExtOptions, false);
      ApplyInputFields(*task, *options);
    } else {
      task->InputOptions = TInputOptions{};
    }
    // The log callback is cleared before the unique_ptr frees the engine on return, so its
    // teardown does not log through this component.
    if (!OpenInputStoppably(*task, fileName)) {
      task->OnLog = nullptr;
      LastErrorMessage = task->LastError;
      return -1;
    }
    // The probe follows the input just opened, the last one at InputFileCount - 1.
    task->Probe.AttachContext(task->InputFiles[std::size_t(task->InputFileCount - 1)].get());
    // Progress and termination callbacks are attached only once the input is open, so a failed
    // AddInput never reports through them.
    task->OnProgress = [this](TCustomFFmpeg& s, int frame, int fps, int duration, float quality,
                              float bitRate, std::int64_t size, int total) {
      DoProgress(s, frame, fps, duration, quality, bitRate, size, total);
    };
    task->OnTerminate = [this](TCustomFFmpeg& s) { DoTerminate(&s); };
    // Ownership moves to the list, which returns the new index.
    return Tasks.Add(std::move(task));
  } catch (const std::exception& error) {
    if (task) task->OnLog = nullptr;
    LastErrorMessage = error.what();
    return -1;
  }
}

bool TCustomFFmpegVCL::SetOutput(int index, const std::string& fileName,
                                 const TOutputOptions* options) {
  TFFmpeg& task = Tasks.Get(index);  // an index error goes to the caller
  try {
    bool join = false;
    std::string optionText;
    if (options) {
      task.OutputOptions = *options;
      if (task.OutputOptions.FileName.empty()) task.OutputOptions.FileName = fileName;
      ApplyOutputTarget(task, *options);
      ApplyOptionList(task, options->ExtOptions, false);
      ApplyOutputFields(task, *options);
      // Only one hook kind is wired: a custom hook wins over a before hook, and with neither, the
      // option's hook time ranges are used.
      if (options->CustomHook)
        task.OnCustomHook = [this](TCustomFFmpeg& s, TBitmap& bitmap, int frame, std::int64_t pts,
                                   bool& update, bool& stopHook) {
          DoCustomHook(s, bitmap, frame, pts, update, stopHook);
        };
      else if (options->BeforeHook)
        task.OnBeforeHook = [this](TCustomFFmpeg& s, std::int64_t pts, THookAction& action) {
          DoBeforeHook(s, pts, action);
        };
      else
        SetHookTimeRanges(task, ParseHookTimeRanges(options->HookTimeRanges));
      join = options->Join;
      optionText = options->ExtOptions;
    } else {
      task.OutputOptions = TOutputOptions{};
    }
    if (OpenOutputFile(task, fileName, join) < 0) {
      LastErrorMessage = task.LastError;
      return false;
    }
    // ExtOptions are applied twice: before the output opens with false, and again with true once
    // the output exists.
    ApplyOptionList(task, optionText, true);
    return true;
  } catch (const std::exception& error) {
    LastErrorMessage = error.what();
    return false;
  }
}

void TCustomFFmpegVCL::RemoveTask(int index) { Tasks.Delete(index); }

// Also forgets the last error and leaves thread mode until the next StartConvert sets it.
void TCustomFFmpegVCL::ClearTasks() {
  Tasks.Clear();
  LastErrorMessage.clear();
  ThreadMode = false;
}

AVFormatContext* TCustomFFmpegVCL::InputContext(int index) {
  return Tasks.Get(index).InputFiles[0].get();
}

// ---- Runs ----------------------------------------------------------------

void TCustomFFmpegVCL::StartConvert(int threadCount) {
  ClearLog();
  const int count = Tasks.Count();
  // Reset under Lock, the lock that guards it, so each task can again deliver one OnTerminate in
  // this run.
  Tasks.ForEach([this](TFFmpeg& task) {
    std::lock_guard delivery(Lock);
    task.TerminationCounted = false;
  });
  {
    std::lock_guard run(runLock_);
    NextIndex = 0;
    FinishedCount = 0;
    ThreadMode = threadCount > 0;
    PendingCount = count;
    runEnded_ = false;
    // Example: threadCount 4 with 3 tasks gives 3; threadCount 0 gives 1. ApplyCodecThreads
    // divides the cores by this.
    runConcurrency_ = threadCount > 0 ? std::max(1, std::min(threadCount, count)) : 1;
  }
  if (count == 0) {
    // A run without tasks is over at once; its owner still learns so.
    {
      std::lock_guard run(runLock_);
      runEnded_ = true;
    }
    // A null sender goes straight to EndRun under Lock.
    DoTerminate(nullptr);
    return;
  }
  // With threadCount 0, each StartNext runs a whole task here, so the loop runs every task in
  // order. In thread mode it starts at most threadCount workers and terminations start the rest:
  // with 5 tasks and threadCount 2, two start here and three later.
  for (int threads = threadCount; PendingCount > 0;) {
    StartNext();
    if (threadCount > 0 && --threads == 0) break;
  }
}

// The decrement and the increment happen together under runLock_, so two workers ending at once
// never claim the same index.
int TCustomFFmpegVCL::ClaimNext() {
  std::lock_guard run(runLock_);
  if (PendingCount <= 0) return -1;
  --PendingCount;
  return NextIndex++;
}

void TCustomFFmpegVCL::StartNext() {
  // A worker is started while holding the start lock; a task run on this
  // thread is not, so that StopConvert can reach it meanwhile.
  std::unique_lock start(startLock_, std::defer_lock);
  if (ThreadMode) start.lock();
  const int index = ClaimNext();
  if (index >= 0) StartTask(index);
}

void TCustomFFmpegVCL::StartTask(int index) {
  TFFmpeg* task = nullptr;
  try {
    task = &Tasks.Get(index);
  } catch (const EListError&) {
    return;  // removed while the run went on
  }
  // An engine starts once: one that ran (or runs) before is left alone.
  if (task->Running || task->Terminated) {
    CountRefusedStart(*task);
    return;
  }
  // Converted from ms by a factor of 1000: 500 becomes 500000.
  task->ProgressInterval = std::int64_t(ProgressInterval()) * 1000;
  task->SetLogLevel(LogLevelToEngineLevel(LogLevel()));
  task->SingleLoop = SingleLoop();
  // Set again with this run's runConcurrency_, which AddInput's earlier call could not know.
  ApplyCodecThreads(*task, CodecThreadCount(), runConcurrency_, ProcessorCores());
  if (ThreadMode) {
    // The thread is resumed only after its id is recorded, so TaskIndexForThread finds the task
    // from its first log line.
    TConvertThread* thread = task->Start(true, ThreadPriority());
    if (thread) {
      task->ThreadId = thread->ThreadId();
      thread->Resume();
      return;
    }
    // No worker: the id is reset and the task is counted as refused below.
    task->ThreadId = std::thread::id();
  } else {
    // The thread that actually runs the task, so its library lines find it.
    task->ThreadId = std::this_thread::get_id();
    task->Start(false, ThreadPriority());
  }
  // Reached after a run on this thread or a failed worker start; CountRefusedStart does nothing
  // when the termination was already counted.
  CountRefusedStart(*task);
}

void TCustomFFmpegVCL::CountRefusedStart(TFFmpeg& task) {
  bool startNext = false;
  {
    std::lock_guard delivery(Lock);
    // Counted: it ran or failed in place. Running: a run before this one
    // still has it, and its termination will be counted when it comes.
    if (task.TerminationCounted || task.Running) return;
    if (TTerminateEvent handler = OnTerminate.Get()) {
      try {
        // Reports the outcome the engine already holds, with ExceptionMessage as the text; unlike
        // DoTerminate, there is no incomplete-source note. A throwing handler is ignored so the
        // counting goes on.
        handler(task.Index, task.Finished, task.ExceptionRaised, task.ExceptionMessage);
      } catch (...) {
      }
    }
    startNext = CountTermination(&task);
  }
  // As in DoTerminate, the next start happens only after Lock is released.
  if (startNext) StartNext();
}

bool TCustomFFmpegVCL::OpenInputStoppably(TFFmpeg& task, const std::string& fileName) {
  {
    std::lock_guard guard(openingLock_);
    // Listed before opening so StopConvert can set StopRequested while OpenInputFile runs; it is
    // removed afterwards under the same lock.
    opening_.push_back(&task);
  }
  const bool opened = OpenInputFile(task, fileName);
  std::lock_guard guard(openingLock_);
  std::erase(opening_, &task);
  return opened;
}

void TCustomFFmpegVCL::StopConvert() {
  {
    std::lock_guard guard(openingLock_);
    // Inputs still opening are asked to give up first.
    for (TFFmpeg* task : opening_) task->StopRequested = true;
  }
  {
    // Ending the waiting list under startLock_ waits out a start in progress, so Cancel below
    // meets every task that will ever start.
    std::lock_guard start(startLock_);
    std::lock_guard run(runLock_);
    PendingCount = 0;
  }
  Tasks.Cancel();
}

void TCustomFFmpegVCL::PauseConvert() { Tasks.Pause(); }

void TCustomFFmpegVCL::ResumeConvert() { Tasks.Resume(); }

// ---- Log routing -----------------------------------------------------------

bool TCustomFFmpegVCL::TaskIndexForThread(std::thread::id threadId, int& index) {
  // A thread that runs no task gives a negative index and false.
  index = Tasks.FindByThreadId(threadId);
  return index >= 0;
}

void TCustomFFmpegVCL::DoLog(int index, int level, const std::string& text) {
  DeliverLog(index, level, text);
}

void TCustomFFmpegVCL::DeliverLog(int index, int level, const std::string& text) {
  // The handler is taken out of the slot before Lock is acquired; an empty slot skips the lock
  // altogether.
  TLogEvent handler = OnLog.Get();
  if (!handler) return;
  // Lock is recursive, so a handler that logs on the same thread re-enters here without a
  // deadlock.
  std::lock_guard delivery(Lock);
  handler(index, EngineLevelToLogLevel(level), text);
}

// ---- Receivers -------------------------------------------------------------

void TCustomFFmpegVCL::DoBeforeHook(TCustomFFmpeg& ASender, std::int64_t APTS,
                                    THookAction& AHookAction) {
  if (TBeforeHookEvent handler = OnBeforeHook.Get())
    handler(TaskIndex(&ASender), APTS, AHookAction);
}

void TCustomFFmpegVCL::DoCustomHook(TCustomFFmpeg& ASender, TBitmap& ABitmap, int AFrameNumber,
                                    std::int64_t APTS, bool& AUpdate, bool& AStopHook) {
  if (TCustomHookEvent handler = OnCustomHook.Get())
    handler(TaskIndex(&ASender), ABitmap, AFrameNumber, APTS, AUpdate, AStopHook);
}

void TCustomFFmpegVCL::DoLog(TCustomFFmpeg* ASender, int ALogLevel, const std::string& AMsg) {
  DeliverLog(TaskIndex(ASender), ALogLevel, AMsg);
}

void TCustomFFmpegVCL::DoPreviewBitmap(TCustomFFmpeg& ASender, TBitmap& ABitmap, int AFrameNumber,
                                       std::int64_t APTS) {
  TPreviewBitmapEvent handler = OnPreviewBitmap.Get();
  if (!handler) return;
  // The values travel with the delivery: workers may hand over at once.
  const int index = TaskIndex(&ASender);
  RunOnUserInterfaceThread([&] { handler(index, ABitmap, AFrameNumber, APTS); });
}

void TCustomFFmpegVCL::DoProgress(TCustomFFmpeg& ASender, int AFrameNumber, int AFPS,
                                  int ACurrentDuration, float AQuality, float ABitRate,
                                  std::int64_t ACurrentSize, int ATotalOutputDuration) {
  TProgressEvent handler = OnProgress.Get();
  if (!handler) return;
  std::lock_guard delivery(Lock);
  handler(TaskIndex(&ASender), AFrameNumber, AFPS, ACurrentDuration, AQuality, ABitRate,
          ACurrentSize, ATotalOutputDuration);
}

void TCustomFFmpegVCL::DoTerminate(TCustomFFmpeg* ASender) {
  // A null sender is the end of a run without tasks (StartConvert), and no task is counted.
  if (!ASender) {
    std::lock_guard delivery(Lock);
    EndRun();
    return;
  }
  TFFmpeg* task = AsTask(ASender);
  bool startNext = false;
  {
    std::lock_guard delivery(Lock);
    if (task && task->TerminationCounted) return;  // delivered for this run already
    if (TTerminateEvent handler = OnTerminate.Get()) {
      // The run's bookkeeping goes on whatever the handler does.
      try {
        // Finished without an exception: the text is the engine's incomplete-source note;
        // otherwise it is the exception message.
        const bool note = ASender->Finished && !ASender->ExceptionRaised;
        handler(TaskIndex(ASender), ASender->Finished, ASender->ExceptionRaised,
                note ? ASender->IncompleteSource : ASender->ExceptionMessage);
      } catch (...) {
      }
    }
    // task is null for a sender that is not a TFFmpeg; the count rises all the same.
    startNext = CountTermination(task);
  }
  // Started outside Lock: the start may take library calls that log, and
  // the routing takes its list lock before Lock.
  if (startNext) StartNext();
}

bool TCustomFFmpegVCL::CountTermination(TFFmpeg* task) {
  if (task) task->TerminationCounted = true;
  bool runOver = false;
  {
    std::lock_guard run(runLock_);
    ++FinishedCount;
    // In thread mode with tasks still waiting, the caller starts the next one, and the run cannot
    // be over yet.
    if (PendingCount > 0 && ThreadMode) return true;
    // The run ends once nothing waits and as many terminations as tasks have been counted;
    // runEnded_ lets only one caller deliver the end. Example: with 3 tasks and PendingCount 0,
    // the third termination ends it.
    if (PendingCount <= 0 && FinishedCount >= Tasks.Count() && !runEnded_) {
      runEnded_ = true;
      runOver = true;
    }
  }
  // Called after runLock_ is released, since it calls out to the handler; the caller still holds
  // Lock.
  if (runOver) EndRun();
  return false;
}

void TCustomFFmpegVCL::EndRun() {
  if (TTerminateEvent handler = OnTerminate.Get()) {
    try {
      // Index -1, finished, no exception and an empty message mark the end of the run.
      handler(-1, true, false, std::string());
    } catch (...) {
    }
  }
  // The log buffers are cleared, as at the start of StartConvert.
  ClearLog();
}
