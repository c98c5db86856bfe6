// The engine object's lifecycle under the real libraries: start refusals,
// termination delivered exactly once in every way a run can end, worker and
// synchronous runs, cooperative pause, stop races, and the release of files.
#include "engine/core/custom_ffmpeg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log_levels.h"
#include "libbinding/ffapi.h"
#include "libbinding/unicode_protocol.h"
#include "tests/support/engine_run.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// A successful stat counts as existence; the release tests use it to see whether an output file
// was deleted.
bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Polls until the condition holds; false after a generous limit, so a hang
// fails the test instead of blocking it.
bool WaitUntil(const std::function<bool()>& condition) {
  // Checks every millisecond for up to 20 seconds, then once more after the deadline.
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(1ms))
    if (condition()) return true;
  return condition();
}

// Everything the callbacks delivered, in order, with the thread and the run
// flags seen at termination.
class TEventLog {
 public:
  // finished and exception are filled only for terminate events; log events leave them false.
  struct TEvent {
    std::string kind;  // "log" or "terminate"
    int level = 0;
    std::string text;
    std::thread::id thread;
    bool finished = false;
    bool exception = false;
  };

  // Callbacks can arrive on a worker thread, so Add locks, and each event records the thread that
  // delivered it.
  void Attach(TCustomFFmpeg& e) {
    e.OnLog = [this](TCustomFFmpeg&, int level, const std::string& msg) {
      Add({"log", level, msg, std::this_thread::get_id()});
    };
    e.OnTerminate = [this](TCustomFFmpeg& sender) {
      Add({"terminate", 0, "", std::this_thread::get_id(), sender.Finished,
           sender.ExceptionRaised});
    };
  }

  // Returns a copy taken under the lock, so callers can iterate while callbacks keep appending.
  std::vector<TEvent> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  int Count(const std::string& kind) const {
    int n = 0;
    for (const TEvent& ev : Events()) n += ev.kind == kind;
    return n;
  }
  bool WaitForTermination() {
    return WaitUntil([this] { return Count("terminate") > 0; });
  }

 private:
  void Add(TEvent ev) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(ev));
  }
  mutable std::mutex mutex_;
  std::vector<TEvent> events_;
};

// An engine whose transcode is a loop with the real loop's stop test and
// pause point per pass; it ends after PassLimit passes (never when -1).
class TLoopEngine : public TCustomFFmpeg {
 public:
  ~TLoopEngine() override { Stop(); }  // the loop must end before this part goes
  // Atomic because the worker counts while the test thread reads.
  std::atomic<int> Passes{0};
  int PassLimit = -1;
  int PauseAtPass = -1;  // the loop pauses itself after this pass

 protected:
  void Transcode() override {
    // Stop is tested again right after waking from a pause, so a Stop issued during a pause ends
    // the loop without one more pass.
    while (!StopRequested) {
      WaitWhilePaused();
      if (StopRequested) break;
      // Returning here ends the run normally; with PassLimit 3, the third pass returns and Passes
      // stays at 3.
      if (++Passes == PassLimit) return;
      // Pausing from inside the loop makes the next pass block in WaitWhilePaused, so Passes stays
      // at PauseAtPass until resumed.
      if (Passes == PauseAtPass) Pause();
      std::this_thread::sleep_for(1ms);
    }
  }
};

// Counts its own destruction through a referenced int, so a test sees when the engine frees it,
// even after the engine is gone.
class TCountingPreviewer : public TFramePreviewer {
 public:
  explicit TCountingPreviewer(int& destroyed) : destroyed_(destroyed) {}
  ~TCountingPreviewer() override { ++destroyed_; }
  bool Preview(const TBitmap&, int, std::int64_t) override { return true; }

 private:
  int& destroyed_;
};

class EngineObjectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureLibrariesLoaded(); }

  // Opens a short real WAV file as the engine's next input.
  void AddInput(TCustomFFmpeg& e) {
    std::string path = dir_.File("source.wav");
    // The source is generated once per test directory and reused by later calls.
    if (!FileExists(path)) {
      TFixtureSpec spec;
      spec.container = "wav";
      spec.video = false;
      spec.audioCodec = "pcm_s16le";
      spec.duration = 0.2;
      MakeMediaFile(spec, path);
    }
    AVFormatContext* ic = nullptr;
    ASSERT_EQ(0, OpenInputUrl(&ic, path, nullptr, nullptr));
    // The opened context goes into the next free input slot and the count moves on, so the engine
    // releases it along with its other inputs.
    e.InputFiles[e.InputFileCount++].reset(ic);
  }

  // Creates an AVI output with its file opened for writing (so far empty);
  // with a header, the file receives bytes. Returns the file's path.
  std::string AddOutput(TCustomFFmpeg& e, bool writeHeader = false) {
    // Paths are numbered per fixture: out0.avi, out1.avi and so on.
    std::string path = dir_.File("out" + std::to_string(outputs_++) + ".avi");
    AVFormatContext* oc = nullptr;
    EXPECT_GE(ff.avformat_alloc_output_context2(&oc, nullptr, "avi", path.c_str()), 0);
    if (!oc) return path;
    // OutputOwners holds the context, while OutputFiles keeps a plain pointer at the same index.
    e.OutputOwners[e.OutputFileCount].reset(oc);
    e.OutputFiles[e.OutputFileCount++] = oc;
    EXPECT_EQ(0, OpenOutputUrl(&oc->pb, path, AVIO_FLAG_WRITE, nullptr));
    // A 16x16 raw video stream at 25 fps is just enough for the header to be written, giving the
    // file its first bytes.
    if (writeHeader) {
      AVStream* st = ff.avformat_new_stream(oc, nullptr);
      st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
      st->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
      st->codecpar->width = 16;
      st->codecpar->height = 16;
      st->codecpar->format = AV_PIX_FMT_BGR24;
      st->time_base = {1, 25};
      EXPECT_GE(ff.avformat_write_header(oc, nullptr), 0);
    }
    return path;
  }

  // An engine with one input and one output, ready to start.
  template <typename Engine>
  void Prepare(Engine& e, TEventLog& log) {
    // The engine is reinitialized first; only then are callbacks attached and files added.
    e.Reinitialize();
    log.Attach(e);
    AddInput(e);
    AddOutput(e);
  }

  TempDir dir_;
  int outputs_ = 0;
};

TEST_F(EngineObjectTest, StartWithoutOutputOrInputFailsInPlaceAndTerminatesOnce) {
  struct TCase {
    bool output, input, threaded;
    const char* message;
  };
  // With neither file, the output message is the one given, so outputs are checked before inputs.
  // The refusal is the same whether or not a worker was asked for.
  const TCase cases[] = {
      {false, false, false, "At least one output file must be specified"},
      {false, true, true, "At least one output file must be specified"},
      {true, false, false, "At least one input file must be specified"},
      {true, false, true, "At least one input file must be specified"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.message + std::string(c.threaded ? " threaded" : " synchronous"));
    TCustomFFmpeg e;
    e.Reinitialize();
    TEventLog log;
    log.Attach(e);
    std::string outputPath;
    if (c.input) AddInput(e);
    if (c.output) outputPath = AddOutput(e);

    // A refused start returns no worker, even in threaded mode, and delivers the log line and
    // termination on the calling thread before it returns.
    EXPECT_EQ(nullptr, e.Start(c.threaded));

    auto events = log.Events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("log", events[0].kind);
    EXPECT_EQ(-1, events[0].level);
    EXPECT_EQ(c.message, events[0].text);
    EXPECT_EQ("terminate", events[1].kind);
    EXPECT_TRUE(events[1].exception);
    EXPECT_EQ(std::this_thread::get_id(), events[1].thread);
    EXPECT_TRUE(e.ExceptionRaised);
    EXPECT_EQ(c.message, e.ExceptionMessage);
    EXPECT_TRUE(e.Terminated);
    EXPECT_FALSE(e.Running);
    // Everything opened was released; the output never received a byte.
    EXPECT_EQ(0, e.InputFileCount);
    EXPECT_EQ(0, e.OutputFileCount);
    EXPECT_EQ(nullptr, e.InputFiles[0].get());
    EXPECT_EQ(nullptr, e.OutputFiles[0]);
    if (c.output) {
      EXPECT_FALSE(FileExists(outputPath));
    }

    // A terminated engine refuses to start and says nothing.
    EXPECT_EQ(nullptr, e.Start(c.threaded));
    e.Cancel();
    EXPECT_EQ(2u, log.Events().size());

    // Only Reinitialize makes it startable again.
    e.Reinitialize();
    EXPECT_FALSE(e.Terminated);
    EXPECT_TRUE(e.OptionContexts.Allocated());
    // The reinitialized engine has no files, so it fails again, adding a second log line and a
    // second termination.
    EXPECT_EQ(nullptr, e.Start(false));
    EXPECT_EQ(4u, log.Events().size());
  }
}

TEST_F(EngineObjectTest, CancelOfNeverStartedEngineTerminatesOnceOnAnotherThread) {
  TCustomFFmpeg e;
  e.Reinitialize();
  TEventLog log;
  log.Attach(e);
  AddInput(e);
  AddOutput(e);

  // Cancel without a run still delivers termination once, on a thread other than the caller's,
  // with neither Finished nor an exception set.
  e.Cancel();
  ASSERT_EQ(1, log.Count("terminate"));
  EXPECT_EQ(0, log.Count("log"));
  auto ev = log.Events()[0];
  EXPECT_NE(std::this_thread::get_id(), ev.thread);
  EXPECT_FALSE(ev.finished);
  EXPECT_FALSE(ev.exception);
  EXPECT_TRUE(e.Terminated);

  // Further Cancel, Stop and Start calls add nothing.
  e.Cancel();
  e.Stop();
  EXPECT_EQ(nullptr, e.Start(true));
  EXPECT_EQ(1u, log.Events().size());
}

TEST_F(EngineObjectTest, RunEndsOnItsOwnThreadWithFinishedAndReleasesFiles) {
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "threaded" : "synchronous");
    TEventLog log;
    std::thread::id expected = std::this_thread::get_id();
    {
      TLoopEngine e;
      Prepare(e, log);
      e.PassLimit = 3;
      // A synchronous start runs the loop to its end and then returns null. A threaded start
      // returns a suspended worker, and that worker's thread is then expected to deliver
      // termination.
      TConvertThread* worker = e.Start(threaded);
      if (threaded) {
        ASSERT_NE(nullptr, worker);
        EXPECT_TRUE(e.Running);
        EXPECT_TRUE(worker->Suspended());  // created suspended: nothing runs yet
        EXPECT_EQ(0, e.Passes);
        expected = worker->ThreadId();
        worker->Resume();
        ASSERT_TRUE(log.WaitForTermination());
      } else {
        EXPECT_EQ(nullptr, worker);
      }
      EXPECT_EQ(3, e.Passes);
      // Running can clear shortly after the terminate event, so the test waits for it.
      EXPECT_TRUE(WaitUntil([&] { return !e.Running; }));
      EXPECT_TRUE(e.Finished);
      EXPECT_FALSE(e.ExceptionRaised);
      EXPECT_EQ(nullptr, e.ConvertThread.load());
      EXPECT_EQ(0, e.InputFileCount);
      EXPECT_EQ(nullptr, e.OutputFiles[0]);
      e.Stop();  // after the end: no further delivery
      e.Cancel();
    }
    auto events = log.Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("terminate", events[0].kind);
    EXPECT_TRUE(events[0].finished);
    // Termination arrives on the worker in threaded mode and on this thread otherwise.
    EXPECT_EQ(expected, events[0].thread);
  }
}

TEST_F(EngineObjectTest, FailingTranscodeIsReportedAndCleanedUp) {
  TEventLog log;
  TCustomFFmpeg e;
  // The plain engine's own transcode runs on files with no streams set up and raises an exception;
  // the test checks how that is reported and cleaned up.
  Prepare(e, log);

  EXPECT_EQ(nullptr, e.Start(false));

  auto events = log.Events();
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ("log", events[0].kind);
  EXPECT_EQ(-1, events[0].level);
  // The exception message is logged at level -1 before termination.
  EXPECT_EQ(e.ExceptionMessage, events[0].text);
  EXPECT_FALSE(e.ExceptionMessage.empty());
  EXPECT_EQ("terminate", events[1].kind);
  EXPECT_TRUE(events[1].exception);
  EXPECT_FALSE(events[1].finished);
  EXPECT_EQ(0, e.InputFileCount);
  EXPECT_EQ(0, e.OutputFileCount);
  // Encoders and option contexts are freed along with the files.
  EXPECT_TRUE(e.OpenEncoders.empty());
  EXPECT_FALSE(e.OptionContexts.Allocated());
}

TEST_F(EngineObjectTest, StopOfPausedWorkerWakesItAndReturnsAfterTermination) {
  for (bool resumedFirst : {true, false}) {
    SCOPED_TRACE(resumedFirst ? "paused while running" : "never resumed");
    TEventLog log;
    TLoopEngine e;
    Prepare(e, log);
    // In one case the worker is paused mid-run; in the other it is stopped before it ever resumes.
    TConvertThread* worker = e.Start(true);
    ASSERT_NE(nullptr, worker);
    if (resumedFirst) {
      // The worker pauses itself, so the pass it paused at is known; while
      // it is paused a paced conversion runs on this thread, time in which a
      // worker that ignored the pause would make many more passes.
      const int paused = 3;
      e.PauseAtPass = paused;
      worker->Resume();
      ASSERT_TRUE(WaitUntil([&] { return e.Passes >= paused; }));
      ASSERT_TRUE(ConvertOnOwnEngine(dir_.File("source.wav"), dir_.File("meanwhile.mp2"), "re=1"));
      EXPECT_EQ(paused, e.Passes) << "the worker ran on while paused";
      e.Resume();
      ASSERT_TRUE(WaitUntil([&] { return e.Passes > paused; }));
      // Paused again before Stop, so Stop has to wake the blocked loop.
      e.Pause();
    }

    // Stop returns only after termination was delivered, so the checks below need no waiting.
    e.Stop();

    EXPECT_EQ(1, log.Count("terminate"));
    EXPECT_FALSE(e.Finished);
    EXPECT_FALSE(e.ExceptionRaised);
    EXPECT_FALSE(e.Running);
    EXPECT_TRUE(e.Terminated);
    EXPECT_EQ(nullptr, e.ConvertThread.load());
    if (!resumedFirst) {
      // A worker stopped before resuming never makes a pass.
      EXPECT_EQ(0, e.Passes);
    }
  }
}

TEST_F(EngineObjectTest, PauseResumeRacingAgainstTheEndOfARunDeliverTerminationOnce) {
  enum class TEnd { Stop, Cancel, Destroy };
  for (TEnd end : {TEnd::Stop, TEnd::Cancel, TEnd::Destroy}) {
    // Ten rounds per ending, each ending after round * 25 toggles, so round 0 ends the run at
    // once.
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE("end " + std::to_string(int(end)) + " round " + std::to_string(round));
      TEventLog log;
      auto e = std::make_unique<TLoopEngine>();
      Prepare(*e, log);
      TConvertThread* worker = e->Start(true);
      ASSERT_NE(nullptr, worker);
      worker->Resume();
      std::atomic<bool> done{false};
      std::atomic<int> toggles{0};
      // Alternates Pause and Resume as fast as it can while the run is being ended.
      std::thread toggler([&] {
        for (int i = 0; !done; ++i) {
          if (i % 2)
            e->Resume();
          else
            e->Pause();
          ++toggles;
          std::this_thread::yield();
        }
      });
      // Each round ends the run after a different number of toggles.
      EXPECT_TRUE(WaitUntil([&] { return toggles >= round * 25; }));
      if (end == TEnd::Stop) e->Stop();
      if (end == TEnd::Cancel) e->Cancel();
      if (end == TEnd::Destroy) {
        // The toggler calls into the engine, so it is joined before the engine is destroyed.
        done = true;
        toggler.join();
        e.reset();
      } else {
        // Stop and Cancel have ended the run by the time they return, even though the toggler is
        // still calling Pause and Resume.
        EXPECT_FALSE(e->Running);
        EXPECT_FALSE(e->Finished);
        done = true;
        toggler.join();
      }
      // However the run ended and however the toggles fell, termination arrives exactly once and
      // nothing is logged.
      EXPECT_EQ(1, log.Count("terminate"));
      EXPECT_EQ(0, log.Count("log"));
    }
  }
}

TEST_F(EngineObjectTest, ReleaseDeletesOnlyOutputFilesThatReceivedNoBytes) {
  struct TCase {
    bool header;
    bool join;  // a second entry naming the same container, freed once
    bool kept;
  };
  // Only a file that got its header is kept; a second joined entry does not change that.
  for (TCase c : {TCase{false, false, false}, TCase{true, false, true}, TCase{false, true, false},
                  TCase{true, true, true}}) {
    SCOPED_TRACE(std::string(c.header ? "header" : "empty") + (c.join ? " join" : ""));
    TCustomFFmpeg e;
    e.Reinitialize();
    std::string path = AddOutput(e, c.header);
    if (c.join) {
      // Slot 1 gets only a plain pointer, with no owner of its own, and in join mode it has no
      // codec context.
      e.OutputFiles[1] = e.OutputFiles[0];
      e.OutputFileCount = 2;
      e.JoinMode = true;
      EXPECT_EQ(nullptr, e.OutputCodecContext(1, 0));
    }
    e.ReleaseResources();
    // ReleaseResources deletes a file that received no bytes and keeps one that has a header.
    EXPECT_EQ(c.kept, FileExists(path));
    EXPECT_EQ(0, e.OutputFileCount);
    EXPECT_EQ(nullptr, e.OutputFiles[0]);
    EXPECT_EQ(nullptr, e.OutputFiles[1]);
  }
}

TEST_F(EngineObjectTest, SetLogLevelSetsVerboseAndTheLibrariesLevel) {
  struct TCase {
    int engine, library;
  };
  // Engine levels -1 to 3 map to quiet, error, info, debug and trace, and LibraryLogLevel maps
  // them back.
  const TCase cases[] = {{-1, AV_LOG_QUIET},
                         {0, AV_LOG_ERROR},
                         {1, AV_LOG_INFO},
                         {2, AV_LOG_DEBUG},
                         {3, AV_LOG_TRACE}};
  TCustomFFmpeg e;
  for (const TCase& c : cases) {
    e.SetLogLevel(c.engine);
    EXPECT_EQ(c.engine, e.Verbose);
    EXPECT_EQ(c.library, ff.av_log_get_level());
    EXPECT_EQ(c.engine, LibraryLogLevel());
  }
  // An option that turns on library debugging raises the engine to 2.
  e.SetLogLevel(0);
  // A library debug level of 2 set through the options raises the engine's level to 2 as well.
  e.OptionContexts.DebugLevelCallback(2);
  EXPECT_EQ(2, e.Verbose);
  EXPECT_EQ(AV_LOG_DEBUG, ff.av_log_get_level());
  // The library level is process-wide, so the test leaves it at info.
  e.SetLogLevel(1);
}

TEST_F(EngineObjectTest, ResetOptionsRestoresDefaultsAndKeepsWhatOutlivesIt) {
  TCustomFFmpeg e;
  e.AudioChannels = 6;
  e.AudioSampleRate = 8000;
  e.VideoCodecName = "mpeg4";
  e.MaxFrames[1] = 10;
  e.RecordingTime = 5;
  e.StreamMapCount = 3;
  e.TotalOutputDuration = 1000;
  e.PreviewFlags = pfPreview;
  e.ExceptionRaised = true;
  e.ExceptionMessage = "kept message";
  e.LastError = "kept error";
  e.Metadata = {{"title", "Holiday"}};
  e.MetadataCount = 1;
  e.InputTsOffsets[0] = 7;

  // ResetOptions returns conversion options to their defaults and clears ExceptionRaised, while
  // the messages, metadata and input timestamp offsets keep their values.
  e.ResetOptions();

  EXPECT_EQ(2, e.AudioChannels);
  EXPECT_EQ(44100, e.AudioSampleRate);
  EXPECT_TRUE(e.VideoCodecName.empty());
  // 2147483647 is the largest 32-bit int.
  EXPECT_EQ(2147483647, e.MaxFrames[1]);
  EXPECT_EQ(INT64_MAX, e.RecordingTime);
  EXPECT_EQ(0, e.StreamMapCount);
  EXPECT_EQ(-1, e.TotalOutputDuration);
  EXPECT_EQ(0u, e.PreviewFlags.load());
  EXPECT_FALSE(e.ExceptionRaised);
  EXPECT_EQ("kept message", e.ExceptionMessage);
  EXPECT_EQ("kept error", e.LastError);
  EXPECT_EQ(1, e.MetadataCount);
  EXPECT_EQ(7, e.InputTsOffsets[0]);
}

TEST_F(EngineObjectTest, SetPreviewFlagsFreesThePreviewerWhenPreviewIsSwitchedOff) {
  struct TCase {
    TPreviewFlags from, to;
    bool freed;
  };
  // The previewer is freed only when pfPreview goes from set to clear; other flag changes leave it
  // in place.
  const TCase cases[] = {
      {pfPreview, 0, true},
      {pfPreview | pfPreviewBitmap, pfPreviewBitmap, true},
      {pfPreview, pfPreview | pfPreviewBitmap, false},
      {pfPreviewBitmap, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    int destroyed = 0;
    {
      TCustomFFmpeg e;
      e.SetPreviewFlags(c.from);
      e.PreviewContext.Previewer = std::make_unique<TCountingPreviewer>(destroyed);
      e.SetPreviewFlags(c.to);
      EXPECT_EQ(c.to, e.PreviewFlags.load());
      EXPECT_EQ(c.freed ? 1 : 0, destroyed);
      EXPECT_EQ(c.freed, e.PreviewContext.Previewer == nullptr);
    }
    EXPECT_EQ(1, destroyed);  // whatever is left goes with the engine
  }
}

}  // namespace
