// Room engine/core: the engine object and its run state, worker threads,
// library handles, levels, codec lookup, the records of a run and the types
// the engine object holds (option contexts, hook modules, bitmaps, the
// previewer). It includes no other room of the engine (engine/README.md);
// the other rooms reach it, and it reaches the run only through the
// Transcode method that the transcode room defines.
//
// The transcoding engine: one object performs one conversion task.
//
// It holds the option state that the option handlers fill, the run data
// built from it (opened inputs, created outputs, per-stream codec state) and
// the run state through which a caller starts, pauses, resumes and stops the
// conversion and receives its callbacks. Fields are public and named as the
// option handlers, the opening steps and the run refer to them.
//
// Ownership of library handles (all unique_ptrs of libbinding/av_handles.h):
//   - InputFiles own the opened inputs (OpenInputUrl). OutputOwners own the
//     output containers with their byte streams (OpenOutputUrl); OutputFiles
//     is the table of the run, where join mode repeats one container in
//     several entries. ReleaseResources frees them (the destructor runs it).
//   - Per-stream codec contexts live in InputCodecContexts /
//     OutputCodecContexts ([file][stream]) because they are made when a file
//     is opened, before a run builds its stream records; a run frees the ones
//     it opened at its end, the rest go with their file.
//   - InputCodecs / OutputCodecs / Forced*Format are library descriptors
//     (never freed). OpenEncoders / OpenDecoders only list open contexts.
//
// Threads, as the field groups below name them: "the owner" is the thread
// that sets the options, opens the files and calls Start; "the run's
// thread" is the worker of a threaded run, or the owner itself inside a
// non-threaded Start. The option state (TEngineOptions), the tables and the
// hook state belong to the owner until Start and to the run's thread from
// Start until the termination (the worker's creation hands them over); the
// owner uses them again after OnTerminate, or once Stop has returned. The
// pipeline's encoder threads read the option state and the set-up fields of
// the codec contexts, and write none of these fields.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/bitmap_context.h"
#include "engine/core/empty_output_file.h"
#include "engine/core/engine_options.h"
#include "engine/core/engine_threads.h"
#include "engine/core/engine_types.h"
#include "engine/core/frame_previewer.h"
#include "engine/core/hook_modules.h"
#include "engine/core/library_handles.h"
#include "engine/core/option_contexts.h"

struct AVCodec;
struct AVFormatContext;
struct AVInputFormat;
struct AVOutputFormat;

// Preview state of the video path. Guarded by PreviewLock(): the preview
// step (on the run's thread), the release of the hook and preview state
// and preview flag changes take it.
struct TPreviewContext {
  TBitmapContext BitmapContext;
  std::unique_ptr<TFramePreviewer> Previewer;
  std::int64_t LastPreviewTime = 0;  // µs, wall clock
  std::int64_t CurrentTime = 0;      // µs
};

class TCustomFFmpeg : public TEngineOptions {
 public:
  TCustomFFmpeg();
  // Stops a run in progress (waiting for its worker), then releases everything.
  // A subclass whose members the run or the callbacks use stops the run in
  // its own destructor, before those members go.
  virtual ~TCustomFFmpeg();
  TCustomFFmpeg(const TCustomFFmpeg&) = delete;
  TCustomFFmpeg& operator=(const TCustomFFmpeg&) = delete;

  // ---- Lifecycle -------------------------------------------------------

  // Discards all options and opened files and makes the engine startable
  // again; allocates the option contexts. Does nothing while the required
  // libraries are not loaded.
  void Reinitialize();
  // Writes every option default (see the field comments). Keeps Metadata,
  // MetadataCount, InputTsOffsets, ExceptionMessage, LastError, callbacks.
  void ResetOptions();
  // Frees the option contexts, the output files (deleting a written file
  // that received no bytes), the input files and the per-run option
  // resources. Does nothing while the required libraries are not loaded.
  void ReleaseResources();

  // Starts the run. Refused (none) while running or once terminated. With
  // no output or no input the run fails in place: OnLog(-1, message),
  // ExceptionRaised, DoTerminate, none. Not threaded: runs Execute on the
  // calling thread and returns none when done. Threaded: returns the worker,
  // created suspended; the caller resumes it. The worker stays valid until
  // the engine is reinitialised or destroyed.
  TConvertThread* Start(bool Threaded, TConvertPriority Priority = tpNormal);
  // The body of a run: the transcode, its error report, closing whatever
  // codec is still open, ReleaseResources, DoTerminate. Never raises.
  void Execute();
  // Running false, Terminated true, no worker, then OnTerminate.
  void DoTerminate();
  // Requests the stop; with a worker, wakes it if paused and returns once it
  // has ended (its OnTerminate delivered). On the worker itself, or without a
  // worker, only the request is made.
  void Stop();
  // Running: Stop. Never started: delivers the termination once. Either
  // way an opening of an input in progress on another thread gives up.
  void Cancel();
  // Cooperative pause of a threaded run: the worker blocks at its next pause
  // point. A run without a worker cannot be paused.
  void Pause();
  void Resume();
  // The worker's pause point: blocks while paused, returns at once on a stop
  // request. Called once per transcode loop iteration and per video frame.
  void WaitWhilePaused();

  // Verbose := level; the libraries' log level follows (engine scale).
  void SetLogLevel(int level);
  // Under the preview lock. Clearing the Preview bit frees the previewer.
  void SetPreviewFlags(TPreviewFlags flags);
  // The same for a caller that already holds the preview lock. Returns the
  // previewer it let go; the caller destroys it after releasing the lock.
  [[nodiscard]] std::unique_ptr<TFramePreviewer> SetPreviewFlagsLocked(TPreviewFlags flags);

  // OnLog(level, message) when assigned.
  void Log(int level, const std::string& message);

  // Threads a run starts beside its own (the pipeline's encoders), so that
  // whoever routes the libraries' lines by thread finds this engine.
  void AddHelperThread(std::thread::id id);
  void RemoveHelperThread(std::thread::id id);
  bool HasHelperThread(std::thread::id id) const;

  // The encoder context of an output stream; join-mode entries that repeat
  // a container resolve to the first entry naming it. Null outside the table.
  AVCodecContext* OutputCodecContext(int file, int stream) const;
  AVCodecContext* InputCodecContext(int file, int stream) const;
  // The owners of those contexts (the same resolution); null outside the table.
  TCodecContextPtr* OutputCodecOwner(int file, int stream);
  TCodecContextPtr* InputCodecOwner(int file, int stream);

  // ---- File and stream tables ----------------------------------------
  // The owner's until Start (option handlers, opening inputs and outputs),
  // then the run's thread's, which releases them at the run's end.

  std::array<TOpenedInputPtr, MaxFiles> InputFiles;
  std::array<std::int64_t, MaxFiles> InputTsOffsets{};  // µs
  // Where the start time given for each input lies on its streams' corrected
  // clock (µs); AV_NOPTS_VALUE: none given. Set by every opening.
  std::array<std::int64_t, MaxFiles> InputStartCuts{};
  std::array<std::array<double, MaxStreamsPerFile>, MaxFiles> InputTsScales{};  // 0: none
  std::array<const AVCodec*, MaxStreamSlots> InputCodecs{};  // forced decoders by slot
  int InputFileCount = 0;
  int InputCodecCount = 0;
  std::array<AVFormatContext*, MaxFiles> OutputFiles{};
  // The owner of each container of OutputFiles, at the first entry naming it.
  std::array<TWrittenOutputPtr, MaxFiles> OutputOwners;
  std::array<const AVCodec*, MaxStreamSlots> OutputCodecs{};  // encoders by slot
  int OutputFileCount = 0;
  int OutputCodecCount = 0;
  std::array<StreamMap, MaxStreamSlots> StreamMaps{};
  int StreamMapCount = 0;  // 0: automatic mapping
  std::array<MetaDataMap, MaxFiles> MetaDataMaps{};
  int MetaDataMapCount = 0;
  const AVInputFormat* ForcedInputFormat = nullptr;
  const AVOutputFormat* ForcedOutputFormat = nullptr;
  // The source's cover picture an output's picture stream carries, set just
  // before the headers are written and written right after its header
  // (engine/output/cover_art.h), by output file; OutputStream -1: none.
  struct TCoverCopy {
    int OutputStream = -1;
    int SourceFile = -1;
    int SourceStream = -1;
  };
  std::array<TCoverCopy, MaxFiles> CoverCopies{};

  // Per-stream codec contexts, [file][stream]: decoders made when an input is
  // opened, encoders when an output stream is created.
  std::array<std::array<TCodecContextPtr, MaxStreamsPerFile>, MaxFiles> InputCodecContexts;
  std::array<std::array<TCodecContextPtr, MaxStreamsPerFile>, MaxFiles> OutputCodecContexts;

  // Pending output metadata: the first MetadataCount pairs of Metadata. Not
  // reset by ResetOptions; the output opening consumes it.
  int MetadataCount = 0;
  std::vector<std::pair<std::string, std::string>> Metadata;

  // Library option contexts; allocated by Reinitialize, freed by ReleaseResources.
  // The owner's (the option handlers), as the tables.
  TOptionContexts OptionContexts;

  // Codec contexts currently open (not owned): the run adds one right after
  // opening it and removes it right after closing it; Execute closes the rest.
  // Only the run's thread touches them.
  std::vector<AVCodecContext*> OpenEncoders;
  std::vector<AVCodecContext*> OpenDecoders;

  // ---- Hook and preview state ----------------------------------------

  // Hook state: set up by the owner's option handlers, then used and
  // changed by the video path on the run's thread (the hook step, the
  // before-hook handler's HookAction).
  std::vector<THookEntry> HookModules;
  TAvBytesPtr HookBuffer;
  int HookBufferSize = 0;
  TBitmapContext HookBitmapContext;
  int HookFrameCounter = 0;
  THookAction HookAction = haContinue;
  std::vector<THookTimeRange> HookTimeRanges;  // sorted by End
  int CurrentRange = 0;
  int HookRangeCount = 0;
  // Guarded by PreviewLock() (see TPreviewContext).
  TPreviewContext PreviewContext;

  // ---- Run state ------------------------------------------------------

  // Atomic: set by Start (and cleared by ResetOptions) on the owner, cleared
  // by DoTerminate on the run's thread; read on any thread by Pause, Resume,
  // Stop and WaitWhilePaused.
  std::atomic<TConvertThread*> ConvertThread{nullptr};  // the worker while a threaded run is on
  // Atomic, changed under PreviewLock() by SetPreviewFlags on any thread and
  // by the preview step on the run's thread (ResetOptions clears it on the
  // owner without the lock, before a run). The video path reads it without
  // the lock to skip the preview step.
  std::atomic<TPreviewFlags> PreviewFlags{0};
  // The owner's, set while outputs open; the run's thread only reads it.
  bool JoinMode = false;
  // Atomic: Running and Terminated are set by Start on the owner and by
  // DoTerminate on the run's thread, and read on any thread. StopRequested
  // is set by Stop and Cancel on any thread (also before a run, so that an
  // input being opened gives up) and tested by the run's thread at every
  // pause point.
  std::atomic<bool> Running{false};
  std::atomic<bool> StopRequested{false};
  // The run's outcome (Finished, ExceptionRaised, ExceptionMessage and
  // IncompleteSource below): plain fields written on the run's thread
  // (Execute, the failure report, the transcode; on the owner when Start
  // fails in place) and reset by Start on the owner. The OnTerminate
  // handler reads them on the run's thread; another thread reads them only
  // after it has seen Terminated set, which DoTerminate stores after their
  // last write.
  bool Finished = false;  // the transcode reached its end without a stop request
  std::atomic<bool> Terminated{false};
  bool ExceptionRaised = false;
  std::string ExceptionMessage;
  // The owner's (option handlers and openings); the run's thread reads it.
  int TotalOutputDuration = -1;  // ms; -1: none
  // A finished run's note that a source held less than it declares or
  // changed while it was read (English; empty: none). Kept until the next
  // Start, so the owner reads it when the task terminates.
  std::string IncompleteSource;
  // The owner's while options are set and files opened; the run's thread
  // writes it from Start on (a filter graph it refuses).
  std::string LastError;
  // Set before Start by whichever thread starts the run; the run's thread
  // only reads them.
  std::int64_t ProgressInterval = 500000;  // µs
  std::int64_t PreviewInterval = 100000;   // µs

  // Packets the muxers took in this run, by the first OutputFiles entry of
  // each container; a run that ends with a container at 0 made nothing.
  // Counted on the run's thread (every packet is written there).
  std::array<std::int64_t, MaxFiles> WrittenPackets{};
  // The same per output stream, [file][stream]: what each output holds
  // beyond its header. Unlike WrittenPackets these outlive the release of
  // the outputs until the next Start, so the owner can still read them when
  // the task terminates (engine/output/packet_writer.h). Cleared by Start on
  // the owner, counted on the run's thread.
  std::array<std::array<std::int64_t, MaxStreamsPerFile>, MaxFiles> WrittenStreamPackets{};
  void CountWrittenPacket(const AVFormatContext* oc, int stream);

  // ---- Output stream kinds (set when an output stream is created) -------
  // The owner's, as the tables; the run's thread only reads them.

  // True for an output stream whose packets are copied from its source
  // instead of encoded, [file][stream]; join-mode entries that repeat a
  // container are read through the first entry naming it (IsStreamCopy).
  std::array<std::array<bool, MaxStreamsPerFile>, MaxFiles> OutputStreamCopy{};

  // ---- Callbacks ------------------------------------------------------
  // Assigned by the owner before Start and left alone during a run; called
  // on the run's thread (and on the owner when Start fails in place).

  TBeforeHookCallback OnBeforeHook;
  TCustomHookCallback OnCustomHook;
  TLogCallback OnLog;
  TPreviewBitmapCallback OnPreviewBitmap;
  TProgressCallback OnProgress;
  TTerminateCallback OnTerminate;

 protected:
  // The transcode of one run over OutputFiles, InputFiles and StreamMaps
  // with their counts, on the thread of Execute. Returns at its end (all
  // inputs done, a limit reached or a stop request; Execute then sets
  // Finished to the negation of StopRequested); raises FFmpegException on
  // failure. Tests StopRequested and calls WaitWhilePaused once per loop
  // iteration and per video frame.
  virtual void Transcode();

 private:
  void ReportFailure(const std::string& message);
  void ReleaseOutputFiles();
  void ReleaseInputFiles();
  void ReleaseHookAndPreviewState();
  // The first OutputFiles entry naming the container of entry `file`.
  int FirstEntryOf(int file) const;
  void ResetHookAndPreviewState();
  // Waits until the worker, if any, has returned (not from the worker itself).
  void WaitForWorker();

  // The owner's: made by Start, freed by Reinitialize and the destructor.
  // Stop and Cancel read it (to wait for the worker) on whatever thread
  // calls them, without a lock, so they must not overlap a Start or a
  // Reinitialize; the converter component keeps them apart with its start
  // lock.
  std::unique_ptr<TConvertThread> worker_;
  // helperThreads_ is guarded by helperThreadsLock_: the run's thread adds
  // and removes its encoder threads, the log routing reads on any thread.
  mutable std::mutex helperThreadsLock_;
  std::vector<std::thread::id> helperThreads_;
};
