/*
 * Runs the engine object's lifecycle. Start checks that there are inputs and outputs, then either
 * runs Execute on the calling thread or creates a worker. Execute runs Transcode, records any
 * failure, drops the lists of open codec contexts, releases resources and calls DoTerminate. Stop,
 * Cancel, Pause and Resume steer the worker through ConvertThread and StopRequested, and
 * WaitForWorker joins the worker from any thread but its own. The release helpers free output,
 * input, hook and preview state; the preview part is changed under PreviewLock, and the previewer
 * is destroyed after the lock is released.
 */
#include "engine/core/custom_ffmpeg.h"

#include <algorithm>
#include <mutex>

#include "engine/core/empty_output_file.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/core/log_levels.h"
#include "engine/core/preview_lock.h"
#include "libbinding/ffapi.h"
#include "libbinding/loader.h"
#include "libbinding/unicode_protocol.h"

namespace {

// Reinitialize and ReleaseResources do nothing unless every required library reports itself
// loaded.
bool LibrariesLoaded() { return TFFmpegLoader::Instance().AllLoaded(RequiredLibraries); }

// The shared bounds check of the four codec-context accessors; an index out of range gives null
// instead of reading past the arrays.
bool InTable(int file, int stream) {
  return file >= 0 && file < MaxFiles && stream >= 0 && stream < MaxStreamsPerFile;
}

}  // namespace

TCustomFFmpeg::TCustomFFmpeg() {
  // Debug-level requests from the option contexts go through SetLogLevel, so Verbose follows them.
  OptionContexts.DebugLevelCallback = [this](int level) { SetLogLevel(level); };
  ResetOptions();
}

TCustomFFmpeg::~TCustomFFmpeg() {
  // The order matters: stop the worker and wait for it before releasing files it may still be
  // reading, and reset it only after it has returned.
  Stop();
  WaitForWorker();
  ReleaseResources();
  worker_.reset();
}

void TCustomFFmpeg::Reinitialize() {
  if (!LibrariesLoaded()) return;
  // Releasing files under a running worker would pull them from under it.
  if (Running) Stop();
  // Even when no run is on, there may be a finished worker object left to join.
  WaitForWorker();
  worker_.reset();
  ReleaseResources();
  ResetOptions();
  JoinMode = false;
  Running = false;
  StopRequested = false;
  Finished = false;
  Terminated = false;
  TotalOutputDuration = -1;
  // ResetOptions clears the option contexts, so they are allocated only after it.
  OptionContexts.Allocate(SwsFlags);
}

void TCustomFFmpeg::ResetOptions() {
  // Resets all inherited options in one assignment; this class's own fields are reset one by one
  // below, and any not listed keep their values.
  static_cast<TEngineOptions&>(*this) = TEngineOptions{};
  InputTsScales = {};
  InputCodecs = {};
  OutputCodecs = {};
  StreamMaps = {};
  MetaDataMaps = {};
  InputFileCount = 0;
  InputCodecCount = 0;
  OutputFileCount = 0;
  OutputCodecCount = 0;
  StreamMapCount = 0;
  MetaDataMapCount = 0;
  ForcedInputFormat = nullptr;
  ForcedOutputFormat = nullptr;
  OptionContexts.Clear();
  ConvertThread = nullptr;
  TotalOutputDuration = -1;
  ReleaseHookAndPreviewState();
  HookFrameCounter = 0;
  HookAction = haContinue;
  HookTimeRanges.clear();
  CurrentRange = 0;
  HookRangeCount = 0;
  PreviewFlags = 0;
  ExceptionRaised = false;
}

void TCustomFFmpeg::ReleaseResources() {
  if (!LibrariesLoaded()) return;
  OptionContexts.Clear();
  ReleaseOutputFiles();
  ReleaseInputFiles();
  IntraMatrix.reset();
  InterMatrix.reset();
  VstatsFile.reset();
  VstatsFileName.clear();
  VideoCodecName.clear();
  AudioCodecName.clear();
  SubtitleCodecName.clear();
  VideoStandard.clear();
  VideoBitstreamFilters.clear();
  AudioBitstreamFilters.clear();
  SubtitleBitstreamFilters.clear();
  AudioLanguage.clear();
  SubtitleLanguage.clear();
  ReleaseHookAndPreviewState();
}

void TCustomFFmpeg::ReleaseOutputFiles() {
  for (int f = 0; f < MaxFiles; ++f) {
    for (TCodecContextPtr& c : OutputCodecContexts[f]) c.reset();
    // In join mode several entries may name one container, so each entry only clears its table
    // slot; the container is freed through its owner.
    OutputFiles[f] = nullptr;
    OutputOwners[f].reset();
  }
  for (auto& row : BitstreamFilters)
    for (TBitstreamFilterChain& chain : row) chain.clear();
  // WrittenStreamPackets is not cleared here; Start clears it.
  WrittenPackets = {};
  OutputFileCount = 0;
}

// Counts go to the first entry naming the container. An unknown container counts nothing, and a
// stream index out of range still counts for the file.
void TCustomFFmpeg::CountWrittenPacket(const AVFormatContext* oc, int stream) {
  for (int f = 0; f < MaxFiles; ++f)
    if (OutputFiles[f] == oc) {
      ++WrittenPackets[f];
      if (stream >= 0 && stream < MaxStreamsPerFile) ++WrittenStreamPackets[f][stream];
      return;
    }
}

void TCustomFFmpeg::ReleaseInputFiles() {
  for (int f = 0; f < MaxFiles; ++f) {
    for (TCodecContextPtr& c : InputCodecContexts[f]) c.reset();
    InputFiles[f].reset();
  }
  InputFileCount = 0;
}

void TCustomFFmpeg::ReleaseHookAndPreviewState() {
  ReleaseHookModules(HookModules);
  HookBuffer.reset();
  HookBufferSize = 0;
  ResetBitmapContext(HookBitmapContext);
  // The previewer is moved out under the lock so that it can be destroyed after the lock is
  // released.
  std::unique_ptr<TFramePreviewer> previewer;
  {
    std::lock_guard lock(PreviewLock());
    previewer = std::move(PreviewContext.Previewer);
    ResetBitmapContext(PreviewContext.BitmapContext);
    PreviewContext.LastPreviewTime = 0;
    PreviewContext.CurrentTime = 0;
  }
  // Destroyed outside the lock: closing the window may wait for the
  // user-interface thread, which may itself be waiting for the lock.
  previewer.reset();
}

TConvertThread* TCustomFFmpeg::Start(bool Threaded, TConvertPriority Priority) {
  // Terminated stays set until Reinitialize clears it, so a terminated engine cannot be started
  // again before that.
  if (Running || Terminated) return nullptr;
  try {
    // Each check releases resources before it throws, so a refused start leaves no files open; the
    // catch reports and terminates as a failed run does.
    if (OutputFileCount <= 0) {
      ReleaseResources();
      throw FFmpegException("At least one output file must be specified");
    }
    if (InputFileCount <= 0) {
      ReleaseResources();
      throw FFmpegException("At least one input file must be specified");
    }
  } catch (const FFmpegException& e) {
    ReportFailure(e.what());
    DoTerminate();
    return nullptr;
  }
  // The outcome fields are reset here; WrittenStreamPackets and IncompleteSource keep the previous
  // run's values until this point.
  Running = true;
  StopRequested = false;
  Finished = false;
  Terminated = false;
  WrittenStreamPackets = {};
  IncompleteSource.clear();
  // Execute ends in DoTerminate, whose handler may free the engine; nothing after it touches
  // members.
  if (!Threaded) {
    Execute();
    return nullptr;
  }
  worker_ = std::make_unique<TConvertThread>(*this, Priority);
  // Published after the worker exists, so Pause, Resume and Stop on other threads find a complete
  // object.
  ConvertThread = worker_.get();
  return worker_.get();
}

void TCustomFFmpeg::Execute() {
  Finished = false;
  try {
    Transcode();
    // A stop request makes the run count as unfinished, even when Transcode returned normally.
    Finished = !StopRequested;
  } catch (const std::exception& e) {
    ReportFailure(e.what());
  } catch (...) {
    ReportFailure("Unknown error");
  }
  // Whatever the run left open is closed by the contexts' deleters.
  OpenEncoders.clear();
  OpenDecoders.clear();
  ReleaseResources();
  DoTerminate();
  // The termination callback may have freed the engine: nothing after this.
}

void TCustomFFmpeg::DoTerminate() {
  Running = false;
  Terminated = true;
  ConvertThread = nullptr;
  // The copy keeps the callback alive if the handler destroys the engine and, with it,
  // OnTerminate.
  TTerminateCallback callback = OnTerminate;  // the handler may free the engine
  if (!callback) return;
  try {
    callback(*this);
  } catch (...) {
    // Termination completes whatever the handler does; nobody is left to tell.
  }
}

void TCustomFFmpeg::Stop() {
  StopRequested = true;
  // A paused worker must be resumed to reach a pause point and see the request; ConvertThread is
  // read once because DoTerminate may clear it at the same time.
  if (TConvertThread* worker = ConvertThread) worker->Resume();
  WaitForWorker();
}

void TCustomFFmpeg::Cancel() {
  // An input still being opened (on another thread) gives up too.
  StopRequested = true;
  if (Running) {
    Stop();
    return;
  }
  // Terminated already set means the termination was delivered; returning here avoids a second
  // OnTerminate.
  if (Terminated) return;
  TDoTerminateThread terminator(*this);
  // Cancel returns only after the terminator has finished.
  terminator.WaitFor();
}

void TCustomFFmpeg::Pause() {
  TConvertThread* worker = ConvertThread;
  // No pause is made once a stop is requested, so a stopping worker is not put back to sleep.
  if (worker && !StopRequested && !worker->Suspended()) worker->Suspend();
}

void TCustomFFmpeg::Resume() {
  TConvertThread* worker = ConvertThread;
  if (worker && worker->Suspended()) worker->Resume();
}

void TCustomFFmpeg::WaitWhilePaused() {
  TConvertThread* worker = ConvertThread;
  // Only the worker itself blocks here; calls from the owner or from a run without a worker return
  // at once.
  if (worker && worker->IsCurrentThread()) worker->WaitWhileSuspended(StopRequested);
}

void TCustomFFmpeg::WaitForWorker() {
  // Without a worker there is nothing to wait for, and a worker waiting for itself would never
  // return.
  if (!worker_ || worker_->IsCurrentThread()) return;
  if (!worker_->Finished()) {
    TWaitThread waiter(*worker_);
    waiter.WaitFor();
  }
  // Joins the worker in every case, also when it had already finished.
  worker_->WaitFor();
}

void TCustomFFmpeg::SetLogLevel(int level) {
  Verbose = level;
  SetLibraryLogLevel(level);
}

void TCustomFFmpeg::SetPreviewFlags(TPreviewFlags flags) {
  std::unique_ptr<TFramePreviewer> released;
  {
    std::lock_guard lock(PreviewLock());
    // released is declared outside this block, so the previewer is destroyed at the end of the
    // function, after the lock is released.
    released = SetPreviewFlagsLocked(flags);
  }
}

std::unique_ptr<TFramePreviewer> TCustomFFmpeg::SetPreviewFlagsLocked(TPreviewFlags flags) {
  std::unique_ptr<TFramePreviewer> released;
  TPreviewFlags old = PreviewFlags;
  // Only a change from on to off frees the previewer; turning preview on, or changing other bits,
  // keeps it.
  if (flags != old && (old & pfPreview) && !(flags & pfPreview))
    released = std::move(PreviewContext.Previewer);
  PreviewFlags = flags;
  return released;
}

void TCustomFFmpeg::Log(int level, const std::string& message) {
  if (OnLog) OnLog(*this, level, message);
}

void TCustomFFmpeg::AddHelperThread(std::thread::id id) {
  std::lock_guard lock(helperThreadsLock_);
  helperThreads_.push_back(id);
}

void TCustomFFmpeg::RemoveHelperThread(std::thread::id id) {
  std::lock_guard lock(helperThreadsLock_);
  // Erases every copy of the id, so one remove undoes repeated adds.
  std::erase(helperThreads_, id);
}

bool TCustomFFmpeg::HasHelperThread(std::thread::id id) const {
  std::lock_guard lock(helperThreadsLock_);
  return std::find(helperThreads_.begin(), helperThreads_.end(), id) != helperThreads_.end();
}

void TCustomFFmpeg::ReportFailure(const std::string& message) {
  try {
    Log(EngineLevelQuiet, message);
  } catch (...) {
    // A failing log handler must not keep the run from ending cleanly.
  }
  // Recorded even when logging failed, so the failure is always set before DoTerminate.
  ExceptionRaised = true;
  ExceptionMessage = message;
}

int TCustomFFmpeg::FirstEntryOf(int file) const {
  // Example: if entries 0 and 2 name one container, FirstEntryOf(2) is 0; a null entry maps to
  // itself.
  if (OutputFiles[file])
    for (int f = 0; f < file; ++f)
      if (OutputFiles[f] == OutputFiles[file]) return f;
  return file;
}

TCodecContextPtr* TCustomFFmpeg::OutputCodecOwner(int file, int stream) {
  // Output indexes go through FirstEntryOf, so join-mode entries that repeat a container share one
  // encoder slot; inputs are indexed directly.
  return InTable(file, stream) ? &OutputCodecContexts[FirstEntryOf(file)][stream] : nullptr;
}

TCodecContextPtr* TCustomFFmpeg::InputCodecOwner(int file, int stream) {
  return InTable(file, stream) ? &InputCodecContexts[file][stream] : nullptr;
}

AVCodecContext* TCustomFFmpeg::OutputCodecContext(int file, int stream) const {
  return InTable(file, stream) ? OutputCodecContexts[FirstEntryOf(file)][stream].get() : nullptr;
}

AVCodecContext* TCustomFFmpeg::InputCodecContext(int file, int stream) const {
  return InTable(file, stream) ? InputCodecContexts[file][stream].get() : nullptr;
}
