// Pause, stop and failure of a threaded run of the pipelined transcode:
// a paused and resumed run writes the packets of an uninterrupted single
// loop; a stop (running or paused) ends the run with a readable output and
// one termination, and stopped while paused it keeps what the single loop
// keeps; a failure in the middle (a full disk, an encoder that gives up) is
// reported once, still ends the outputs and fails the run.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/engine_threads.h"
#include "engine/core/log_levels.h"
#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "engine/output/output_file.h"
#include "tests/support/engine_run.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/packet_list.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// What the callbacks of one run saw, shared with the test's thread.
struct TRunWatch {
  std::mutex Mutex;
  std::condition_variable Changed;
  int Reports = 0;
  int PausesAsked = 0;
  int Terminations = 0;
  int FailureLines = 0;   // OnLog at the quiet level: the run's failure report
  bool Released = false;  // set by the test to let a held callback go on

  void Reset() {
    std::lock_guard lock(Mutex);
    Reports = PausesAsked = Terminations = FailureLines = 0;
    Released = false;
  }

  template <typename Predicate>
  void WaitFor(Predicate predicate) {
    std::unique_lock lock(Mutex);
    Changed.wait(lock, [&] { return predicate(*this); });
  }
};

// A small file system mounted for one test, so that the disk fills mid-run.
class TSmallDisk {
 public:
  explicit TSmallDisk(const std::string& folder) : folder_(folder) {
    fs::create_directories(folder);
    mounted_ = ::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~TSmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

constexpr char kOptions[] = "vcodec=mpeg4\nacodec=aac";
constexpr int kLongVideoFrames = 100;  // 4 s at 25 fps

class PipelineControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    media_ = new TempDir;
    MakeMediaFile({.container = "avi", .duration = 4.0}, Source("long.avi"));
    MakeMediaFile({.container = "avi", .duration = 1.0}, Source("short.avi"));
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }
  static std::string Source(const std::string& name) { return media_->File(name); }

  // Options, one input and the outputs (each gets `options`), and the
  // callbacks that fill watch_; `onReport` runs on every progress report.
  void Open(TCustomFFmpeg& e, bool singleLoop, const std::string& source,
            const std::vector<std::string>& targets, const std::string& options,
            std::function<void(TCustomFFmpeg&, int)> onReport = nullptr) {
    e.Reinitialize();
    e.ThreadCount = 1;
    e.ProgressInterval = 0;  // a report after every packet
    e.OnLog = [this](TCustomFFmpeg&, int level, const std::string&) {
      if (level != EngineLevelQuiet) return;
      std::lock_guard lock(watch_.Mutex);
      ++watch_.FailureLines;
    };
    e.OnProgress = [this, onReport](TCustomFFmpeg& sender, int, int, int, float, float,
                                    std::int64_t, int) {
      int report = 0;
      {
        std::lock_guard lock(watch_.Mutex);
        report = ++watch_.Reports;
      }
      if (onReport) onReport(sender, report);
    };
    e.OnTerminate = [this](TCustomFFmpeg&) {
      std::lock_guard lock(watch_.Mutex);
      ++watch_.Terminations;
      watch_.Changed.notify_all();
    };
    ASSERT_TRUE(OpenInputFile(e, source)) << e.LastError;
    for (const std::string& target : targets) {
      ApplyOptionList(e, options, false);
      ASSERT_TRUE(OpenOutputFile(e, target)) << e.LastError;
    }
    e.SingleLoop = singleLoop;
  }

  // Starts the run on its worker.
  static TConvertThread* StartThreaded(TCustomFFmpeg& e) {
    TConvertThread* worker = e.Start(true);
    if (worker) worker->Resume();
    return worker;
  }

  // On the run's thread: asks for a pause and tells the test.
  void PauseFromReport(TCustomFFmpeg& sender) {
    sender.Pause();
    std::lock_guard lock(watch_.Mutex);
    ++watch_.PausesAsked;
    watch_.Changed.notify_all();
  }

  // Runs the long source into the targets on a worker and expects a failure
  // with `message`, reported once, and the last target readable.
  void ExpectFailureReportedOnce(const std::vector<std::string>& targets,
                                 const std::string& options, const std::string& message) {
    watch_.Reset();
    TCustomFFmpeg e;
    ASSERT_NO_FATAL_FAILURE(Open(e, false, Source("long.avi"), targets, options));
    TConvertThread* worker = StartThreaded(e);
    ASSERT_NE(worker, nullptr);
    worker->WaitFor();
    EXPECT_TRUE(e.Terminated);
    EXPECT_EQ(watch_.Terminations, 1);
    EXPECT_EQ(watch_.FailureLines, 1);
    EXPECT_TRUE(e.ExceptionRaised);
    EXPECT_FALSE(e.Finished);
    EXPECT_NE(e.ExceptionMessage.find(message), std::string::npos) << e.ExceptionMessage;
    // An mp4 file is readable only once its trailer is written.
    std::vector<TStreamPackets> back;
    ASSERT_NO_THROW(back = ReadPackets(targets.back())) << "no trailer written";
    ASSERT_FALSE(back.empty());
    EXPECT_FALSE(back[0].packets.empty());
    EXPECT_LT(back[0].packets.size(), std::size_t(kLongVideoFrames));
  }

  static TempDir* media_;
  TempDir out_;
  TRunWatch watch_;
};

TempDir* PipelineControlTest::media_ = nullptr;

TEST_F(PipelineControlTest, PausedAndResumedRunWritesTheSingleLoopsPackets) {
  const std::string single = out_.File("single.mp4");
  {
    TCustomFFmpeg e;
    ASSERT_NO_FATAL_FAILURE(Open(e, true, Source("long.avi"), {single}, kOptions));
    e.Start(false);
    ASSERT_FALSE(e.ExceptionRaised) << e.ExceptionMessage;
  }
  watch_.Reset();

  // Paused early, in the middle and late; the encoders may go on meanwhile,
  // while a whole other conversion runs on the test's thread.
  const std::vector<int> pauseAt = {2, 60, 180};
  const std::string pipelined = out_.File("pipelined.mp4");
  TCustomFFmpeg e;
  auto pauses = [&](TCustomFFmpeg& sender, int report) {
    for (int at : pauseAt)
      if (report == at) PauseFromReport(sender);
  };
  ASSERT_NO_FATAL_FAILURE(Open(e, false, Source("long.avi"), {pipelined}, kOptions, pauses));
  TConvertThread* worker = StartThreaded(e);
  ASSERT_NE(worker, nullptr);
  for (int k = 1; k <= int(pauseAt.size()); ++k) {
    watch_.WaitFor([&](TRunWatch& w) { return w.PausesAsked >= k || w.Terminations > 0; });
    const std::string meanwhile = out_.File("meanwhile" + std::to_string(k) + ".mp4");
    ASSERT_TRUE(ConvertOnOwnEngine(Source("short.avi"), meanwhile, kOptions));
    e.Resume();
  }
  worker->WaitFor();
  EXPECT_EQ(watch_.PausesAsked, int(pauseAt.size()));
  EXPECT_EQ(watch_.Terminations, 1);
  EXPECT_FALSE(e.ExceptionRaised) << e.ExceptionMessage;
  EXPECT_TRUE(e.Finished);
  EXPECT_EQ(FirstPacketDifference(ReadPackets(single), ReadPackets(pipelined)), "")
      << "single loop / paused pipeline";
}

TEST_F(PipelineControlTest, StopWhileRunningEndsTheRunWithAReadableOutput) {
  const std::string target = out_.File("running.mp4");
  TCustomFFmpeg e;
  // The run is held at its tenth report until the test is about to stop
  // it, so that the stop comes in the middle.
  auto hold = [&](TCustomFFmpeg&, int report) {
    if (report != 10) return;
    std::unique_lock lock(watch_.Mutex);
    ++watch_.PausesAsked;
    watch_.Changed.notify_all();
    watch_.Changed.wait(lock, [&] { return watch_.Released; });
  };
  ASSERT_NO_FATAL_FAILURE(Open(e, false, Source("long.avi"), {target}, kOptions, hold));
  TConvertThread* worker = StartThreaded(e);
  ASSERT_NE(worker, nullptr);
  watch_.WaitFor([](TRunWatch& w) { return w.PausesAsked > 0 || w.Terminations > 0; });
  {
    std::lock_guard lock(watch_.Mutex);
    watch_.Released = true;
    watch_.Changed.notify_all();
  }
  e.Stop();
  // Stop returns once the run has ended and its termination was delivered.
  EXPECT_TRUE(e.Terminated);
  EXPECT_EQ(watch_.Terminations, 1);
  EXPECT_FALSE(e.Finished);
  EXPECT_FALSE(e.ExceptionRaised) << e.ExceptionMessage;
  EXPECT_EQ(watch_.FailureLines, 0);
  std::vector<TStreamPackets> back;
  ASSERT_NO_THROW(back = ReadPackets(target)) << "no trailer written";
  std::size_t video = 0;
  for (const TStreamPackets& s : back)
    if (s.type == "video") video = s.packets.size();
  EXPECT_LT(video, std::size_t(kLongVideoFrames));
}

// Stopped while paused, the run has read exactly as far as the single loop
// does when stopped at the same point: what was read before the stop is
// kept, so both write the same packets.
TEST_F(PipelineControlTest, StopWhilePausedWritesWhatTheSingleLoopWrites) {
  std::vector<std::vector<TStreamPackets>> outputs;
  for (const bool singleLoop : {true, false}) {
    SCOPED_TRACE(singleLoop ? "single loop" : "pipeline");
    watch_.Reset();
    const std::string target = out_.File(singleLoop ? "single.mp4" : "pipelined.mp4");
    TCustomFFmpeg e;
    auto pause = [&](TCustomFFmpeg& sender, int report) {
      if (report == 10) PauseFromReport(sender);
    };
    ASSERT_NO_FATAL_FAILURE(Open(e, singleLoop, Source("long.avi"), {target}, kOptions, pause));
    TConvertThread* worker = StartThreaded(e);
    ASSERT_NE(worker, nullptr);
    watch_.WaitFor([](TRunWatch& w) { return w.PausesAsked > 0 || w.Terminations > 0; });
    e.Stop();
    EXPECT_TRUE(e.Terminated);
    EXPECT_EQ(watch_.Terminations, 1);
    EXPECT_FALSE(e.Finished);
    EXPECT_FALSE(e.ExceptionRaised) << e.ExceptionMessage;
    ASSERT_NO_THROW(outputs.push_back(ReadPackets(target))) << "no trailer written";
  }
  ASSERT_EQ(outputs[0].size(), 2u);
  for (const TStreamPackets& s : outputs[0]) EXPECT_FALSE(s.packets.empty()) << s.type;
  EXPECT_EQ(FirstPacketDifference(outputs[0], outputs[1]), "") << "single loop / pipeline";
}

// A failure on the run's side: a packet the disk cannot take. The output
// beside it shows whether the outputs were ended.
TEST_F(PipelineControlTest, AFullDiskMidRunIsReportedOnceAndEndsTheOutputs) {
  const std::string disk = out_.File("disk");
  TSmallDisk small(disk);
  if (!small.Mounted()) GTEST_SKIP() << "mounting a small file system needs root";
  // Big, finely quantised pictures: the library's write buffer overflows,
  // and the disk fills, well before the end.
  ExpectFailureReportedOnce({disk + "/full.avi", out_.File("beside.mp4")},
                            std::string(kOptions) + "\ns=352x288\nqscale=2",
                            "No space left on device");
}

// A failure on an encoder's side: a second pass longer than the first
// pass's log.
TEST_F(PipelineControlTest, AnEncoderFailingMidRunIsReportedOnceAndEndsTheOutputs) {
  const std::string log = std::string(kOptions) + "\npasslogfile=" + out_.File("twopass");
  {
    TCustomFFmpeg first;
    ASSERT_NO_FATAL_FAILURE(
        Open(first, false, Source("short.avi"), {out_.File("pass1.avi")}, log + "\npass=1"));
    first.Start(false);
    ASSERT_FALSE(first.ExceptionRaised) << first.ExceptionMessage;
  }
  ExpectFailureReportedOnce({out_.File("failed.mp4")}, log + "\npass=2", "Video encoding failed");
}

}  // namespace
