// The converter component: a queue of conversion tasks over the engine.
//
// Its owner adds tasks (AddInput, SetOutput), starts them one after another
// on the calling thread or several at a time on worker threads, pauses,
// resumes and stops them, and receives the engines' callbacks as events
// carrying the task's index. TCustomFFmpegVCL holds the behaviour;
// TFFmpegVCL (ffmpeg_vcl.h) publishes the properties and events.
//
// Threads and locks:
//   - OnLog, OnProgress and OnTerminate are raised one at a time under Lock,
//     on the thread of the task (a worker, or the caller of StartConvert
//     when it runs the tasks itself). OnBeforeHook and OnCustomHook are
//     raised on the worker without Lock. OnPreviewBitmap is handed to the
//     user-interface thread (ui_handover.h).
//   - Every task delivers exactly one OnTerminate per run; after the last,
//     OnTerminate with index -1 ends the run. In thread mode the next task
//     is started by the termination of the one before, on its thread.
//   - StopConvert, RemoveTask and ClearTasks wait for running tasks to end;
//     handlers of OnLog, OnProgress and OnTerminate must not call them (the
//     ending task cannot deliver its events while the handler holds Lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "converter/converter_events.h"
#include "converter/event_slot.h"
#include "converter/ffmpeg_list.h"
#include "converter/log_routing.h"
#include "converter/task_records.h"
#include "mediainfo/av_probe.h"

struct AVFormatContext;

class TCustomFFmpegVCL : public ILogReceiver {
 public:
  TCustomFFmpegVCL();
  // ShutDown.
  virtual ~TCustomFFmpegVCL();
  TCustomFFmpegVCL(const TCustomFFmpegVCL&) = delete;
  TCustomFFmpegVCL& operator=(const TCustomFFmpegVCL&) = delete;

  // ---- Codec libraries ---------------------------------------------

  // Loads the required libraries from folder (the system's search when the
  // folder does not hold them); false with LastErrorMessage on failure.
  bool LoadLibraries(const std::string& folder);
  bool LibrariesLoaded() const;
  // Tasks must be cleared first: they release their files through them.
  void UnloadLibraries();

  // ---- Tasks -------------------------------------------------------

  // Creates a task and opens its input (UTF-8 file name); the task's index,
  // or -1 with LastErrorMessage.
  int AddInput(const std::string& fileName, const TInputOptions* options = nullptr);
  // Opens the output of task index. An index outside the list raises
  // EListError; any other failure is false with LastErrorMessage.
  bool SetOutput(int index, const std::string& fileName, const TOutputOptions* options = nullptr);
  // Frees the task (stopping it first) and renumbers the ones after it.
  void RemoveTask(int index);
  void ClearTasks();
  // The first input container of the task; EListError outside the list.
  AVFormatContext* InputContext(int index);

  // ---- Runs --------------------------------------------------------

  // threadCount 0: every task runs on this thread, in order, inside the
  // call. threadCount n > 0: up to n tasks at once on worker threads.
  void StartConvert(int threadCount);
  // Starts the next waiting task of the run, if any.
  void StartNext();
  // Starts task index in the run's mode.
  void StartTask(int index);
  // Cancels every task and returns once each has terminated; an AddInput
  // in progress on another thread gives up its opening.
  void StopConvert();
  // Only tasks on worker threads pause.
  void PauseConvert();
  void ResumeConvert();

  // ---- Log routing -------------------------------------------------

  bool TaskIndexForThread(std::thread::id threadId, int& index) override;
  void DoLog(int index, int level, const std::string& text) override;

  // ---- State -------------------------------------------------------

  // Written by whichever thread calls AddInput, SetOutput, LoadLibraries or
  // ClearTasks, without a lock: the owner makes those calls one at a time
  // and reads it on the thread that made the failed call.
  std::string LastErrorMessage;  // of the last failed AddInput, SetOutput, LoadLibraries
  // Guards itself (its list lock and items lock, ffmpeg_list.h).
  TFFmpegList Tasks;
  TAVProbe Probe;  // for the owner; the owner's thread only
  // The run counters: atomics so that they can be read on any thread
  // without a lock, changed together under runLock_ (StartConvert,
  // ClaimNext, CountTermination, StopConvert, ShutDown). ThreadMode is set
  // by StartConvert under runLock_ and cleared by ClearTasks without it,
  // between runs.
  std::atomic<int> NextIndex{-1};  // the next task to start
  std::atomic<bool> ThreadMode{false};
  std::atomic<int> PendingCount{0};   // tasks of the run not started yet
  std::atomic<int> FinishedCount{0};  // tasks of the run that terminated
  // One event delivery at a time. Recursive: a handler may do something
  // that logs on its own thread. Also guards each task's TerminationCounted.
  std::recursive_mutex Lock;

 protected:
  // Leaves the log routing, waits for any delivery in progress, then stops
  // and frees every task; a second call finds nothing left to do. Running
  // tasks call the receivers until they have stopped, so a class that
  // overrides one calls this in its own destructor.
  void ShutDown();

  // ---- Properties --------------------------------------------------

  const std::string& About() const { return about_; }
  void SetAbout(const std::string& about) { about_ = about; }
  static std::string Version() { return "2.4a"; }
  TLogLevel LogLevel() const { return logLevel_; }
  // Also sets the libraries' level (when loaded).
  void SetLogLevel(TLogLevel level);
  bool Preview() const { return preview_; }
  void SetPreview(bool preview);
  bool PreviewBitmap() const { return previewBitmap_; }
  void SetPreviewBitmap(bool previewBitmap);
  int ProgressInterval() const { return progressInterval_; }
  // ms; 100 at least.
  void SetProgressInterval(int milliseconds);
  TConvertPriority ThreadPriority() const { return threadPriority_; }
  void SetThreadPriority(TConvertPriority priority) { threadPriority_ = priority; }
  // Threads per codec; 0 (automatic): chosen per codec within the processor
  // cores shared out among the tasks that run at once (ApplyCodecThreads).
  // Set on each task before its input opens and again when it starts.
  int CodecThreadCount() const { return codecThreadCount_; }
  void SetCodecThreadCount(int threads) { codecThreadCount_ = threads > 0 ? threads : 0; }
  // Each task's SingleLoop, set when it starts (off: the pipelined transcode).
  bool SingleLoop() const { return singleLoop_; }
  void SetSingleLoop(bool singleLoop) { singleLoop_ = singleLoop; }

  TEventSlot<TBeforeHookEvent> OnBeforeHook;
  TEventSlot<TCustomHookEvent> OnCustomHook;
  TEventSlot<TLogEvent> OnLog;
  TEventSlot<TPreviewBitmapEvent> OnPreviewBitmap;
  TEventSlot<TProgressEvent> OnProgress;
  TEventSlot<TTerminateEvent> OnTerminate;

  // ---- Receivers of the engines' callbacks -------------------------

  virtual void DoBeforeHook(TCustomFFmpeg& ASender, std::int64_t APTS, THookAction& AHookAction);
  virtual void DoCustomHook(TCustomFFmpeg& ASender, TBitmap& ABitmap, int AFrameNumber,
                            std::int64_t APTS, bool& AUpdate, bool& AStopHook);
  // ASender null: the message belongs to no task.
  virtual void DoLog(TCustomFFmpeg* ASender, int ALogLevel, const std::string& AMsg);
  virtual void DoPreviewBitmap(TCustomFFmpeg& ASender, TBitmap& ABitmap, int AFrameNumber,
                               std::int64_t APTS);
  virtual void DoProgress(TCustomFFmpeg& ASender, int AFrameNumber, int AFPS, int ACurrentDuration,
                          float AQuality, float ABitRate, std::int64_t ACurrentSize,
                          int ATotalOutputDuration);
  // ASender null: the run is over.
  virtual void DoTerminate(TCustomFFmpeg* ASender);

 private:
  void DeliverLog(int index, int level, const std::string& text);
  // Takes the next waiting index of the run; -1 when none waits.
  int ClaimNext();
  // Caller holds Lock. Counts the task's termination and ends the run after
  // the last; true when a next task is to be started (after Lock is let go).
  bool CountTermination(TFFmpeg* task);
  // Caller holds Lock: OnTerminate(-1) and the log buffers cleared.
  void EndRun();
  // A task whose engine refused to start (it ran before) still terminates
  // once in this run, with the outcome it had.
  void CountRefusedStart(TFFmpeg& task);

  // Properties: set by the owner, read when tasks are made and started,
  // which in thread mode happens on the workers (a task's termination
  // starts the next), hence atomics. about_ is the owner's only.
  std::string about_;
  std::atomic<TLogLevel> logLevel_{llInfo};
  std::atomic<bool> preview_{false};
  std::atomic<bool> previewBitmap_{false};
  std::atomic<int> progressInterval_{500};
  std::atomic<TConvertPriority> threadPriority_{tpNormal};
  std::atomic<int> codecThreadCount_{0};
  std::atomic<bool> singleLoop_{false};

  // Held from taking an index to the engine's start in thread mode, and by
  // StopConvert while it ends the run's waiting list, so that every task it
  // cancels has either started or will never be. Recursive: a task that
  // fails at once starts the next one from inside its start.
  std::recursive_mutex startLock_;
  // Guards the run counters together; held only briefly, never calling out.
  std::mutex runLock_;
  // Opens the task's input where StopConvert can reach it.
  bool OpenInputStoppably(TFFmpeg& task, const std::string& fileName);
  // Tasks whose input AddInput is opening; guarded by openingLock_.
  std::mutex openingLock_;
  std::vector<TFFmpeg*> opening_;
  // Guarded by runLock_: the run's end has been delivered.
  bool runEnded_ = false;
  // Set by StartConvert under runLock_; read on any thread that makes or
  // starts a task.
  std::atomic<int> runConcurrency_{1};  // tasks that run at once in the run
};
