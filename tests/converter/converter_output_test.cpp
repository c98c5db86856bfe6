// Runs that convert for real: the files they leave behind. Skipped while the
// engine's transcode is not available in this build.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "converter/ffmpeg_vcl.h"
#include "tests/support/converter_fixture.h"
#include "tests/support/event_recorder.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Exact termination text that Unavailable looks for; it is also the skip message, so a skipped
// test names the same reason.
constexpr const char* kUnavailable = "Transcoding is not available";

// Adds to the shared converter fixture an 8-second source for the whole suite, and a check each
// test makes after its run has ended and before it judges the output.
class ConverterOutputTest : public ConverterFixture {
 protected:
  // Built once per suite; the full-length tests below expect their outputs to last these 8.0
  // seconds, within 0.25.
  static void SetUpTestSuite() { MakeSource(8.0); }

  // True when task index ended because this build cannot transcode yet.
  bool Unavailable(int index) {
    // Only a termination flagged as an exception with exactly kUnavailable counts; any other
    // failure returns false and is left to the test's own assertions.
    for (const TRecordedEvent& e : recorder_.Terminations(index))
      if (e.exception && e.text == kUnavailable) return true;
    return false;
  }
};

TEST_F(ConverterOutputTest, DurationInMicrosecondsLimitsTheOutput) {
  TOutputOptions out;
  out.DurationMs = 10000;
  // Both limits are set, and the test expects the microsecond one to win: 5,000,000 us is 5 s,
  // while 10,000 ms would be 10 s and keep the whole 8-second source.
  out.DurationUs = 5000000;
  const std::string output = dir_->File("five.avi");
  AddTask(output, out);
  recorder_.Attach(vcl_);
  // With no worker threads the task runs inside this call, so its termination is already recorded
  // when the next lines read it.
  vcl_.StartConvert(0);
  if (Unavailable(0)) GTEST_SKIP() << kUnavailable;
  // at(0) throws instead of reading past an empty list if the task never terminated.
  const TRecordedEvent end = recorder_.Terminations(0).at(0);
  ASSERT_TRUE(end.finished) << end.text;
  const TReadBack file = ReadBack(output);
  ASSERT_NE(file.Find("video"), nullptr);
  EXPECT_NEAR(file.Find("video")->duration, 5.0, 0.25);
}

TEST_F(ConverterOutputTest, OutputsOfAStoppedRunArePlayable) {
  const std::string first = dir_->File("stopped0.avi");
  const std::string second = dir_->File("stopped1.avi");
  AddTask(first);
  AddTask(second);
  std::mutex lock;
  std::condition_variable changed;
  bool progressed = false;
  recorder_.Attach(vcl_);
  // The progress arguments are ignored; the flag is set under the lock so the waiting predicate
  // below sees it.
  vcl_.OnProgress = [&](int, int, int, int, float, float, std::int64_t, int) {
    std::lock_guard g(lock);
    progressed = true;
    changed.notify_all();
  };
  // 100 is the smallest interval the component keeps, so the first progress report comes as early
  // as it can.
  vcl_.SetProgressInterval(100);
  // Two workers start both tasks at once, so the stop below meets both of them mid-run.
  vcl_.StartConvert(2);
  {
    std::unique_lock g(lock);
    // Waits at most 60 s for the first progress, or for the run's own end (index -1), so a run
    // that ends without reporting progress does not hold the test.
    changed.wait_for(g, 60s, [&] { return progressed || !recorder_.Terminations(-1).empty(); });
  }
  vcl_.StopConvert();
  ASSERT_TRUE(recorder_.WaitForRunEnd());
  if (Unavailable(0)) GTEST_SKIP() << kUnavailable;
  for (int i = 0; i < 2; ++i) {
    // Each task ends exactly once, and being stopped ends it without an exception.
    ASSERT_EQ(recorder_.Terminations(i).size(), 1u);
    EXPECT_FALSE(recorder_.Terminations(i)[0].exception) << recorder_.Terminations(i)[0].text;
  }
  for (const std::string& output : {first, second}) {
    const TReadBack file = ReadBack(output);
    ASSERT_NE(file.Find("video"), nullptr) << output;
    // A stopped output must still open and hold at least one video packet.
    EXPECT_GT(file.Find("video")->packets, 0) << output;
  }
}

TEST_F(ConverterOutputTest, APausedRunResumesToTheEnd) {
  const std::string output = dir_->File("paused.avi");
  AddTask(output);
  std::mutex lock;
  std::condition_variable changed;
  bool progressed = false;
  recorder_.Attach(vcl_);
  vcl_.OnProgress = [&](int, int, int, int, float, float, std::int64_t, int) {
    std::lock_guard g(lock);
    progressed = true;
    changed.notify_all();
  };
  vcl_.StartConvert(1);
  {
    std::unique_lock g(lock);
    changed.wait_for(g, 60s, [&] { return progressed || !recorder_.Terminations(-1).empty(); });
  }
  // Pause and resume back to back; the run must still reach the full 8 seconds.
  vcl_.PauseConvert();
  vcl_.ResumeConvert();
  ASSERT_TRUE(recorder_.WaitForRunEnd());
  if (Unavailable(0)) GTEST_SKIP() << kUnavailable;
  const TRecordedEvent end = recorder_.Terminations(0).at(0);
  EXPECT_TRUE(end.finished) << end.text;
  const TReadBack file = ReadBack(output);
  ASSERT_NE(file.Find("video"), nullptr);
  EXPECT_NEAR(file.Find("video")->duration, 8.0, 0.25);
}

TEST_F(ConverterOutputTest, ConvertsWithTheAutomaticCodecThreads) {
#if defined(__SANITIZE_THREAD__)
  // Skipped as a whole under ThreadSanitizer.
  GTEST_SKIP() << "libavcodec's threads are not visible to the race detector";
#endif
  // 0 asks for the automatic count, which shares the processor cores among the tasks running at
  // once, here two.
  vcl_.SetCodecThreadCount(0);
  const std::string first = dir_->File("threads0.avi");
  const std::string second = dir_->File("threads1.avi");
  AddTask(first);
  AddTask(second);
  recorder_.Attach(vcl_);
  vcl_.StartConvert(2);
  ASSERT_TRUE(recorder_.WaitForRunEnd());
  if (Unavailable(0)) GTEST_SKIP() << kUnavailable;
  for (int i = 0; i < 2; ++i) {
    const TRecordedEvent end = recorder_.Terminations(i).at(0);
    EXPECT_TRUE(end.finished) << end.text;
  }
  for (const std::string& output : {first, second}) {
    const TReadBack file = ReadBack(output);
    ASSERT_NE(file.Find("video"), nullptr) << output;
    EXPECT_NEAR(file.Find("video")->duration, 8.0, 0.25) << output;
  }
}

}  // namespace

namespace {

// The pipeline encodes on threads of its own; what the libraries say there
// (libx264 names every frame at the debug level) still belongs to the task.
TEST_F(ConverterOutputTest, EncoderThreadLinesReachTheirTask) {
  const int index = vcl_.AddInput(source_);
  ASSERT_GE(index, 0) << vcl_.LastErrorMessage;
  TOutputOptions out;
  out.VideoCodec = "libx264";
  out.AudioCodec = "mp2";
  // A refused libx264 output is taken to mean the encoder is not in this build, and the test is
  // skipped.
  if (!vcl_.SetOutput(index, dir_->File("x264.mkv"), &out)) GTEST_SKIP() << "no libx264 here";
  // At debug level libx264 logs a line for each encoded frame.
  vcl_.SetLogLevel(llDebug);
  recorder_.Attach(vcl_);
  vcl_.StartConvert(1);
  ASSERT_TRUE(recorder_.WaitForRunEnd());
  // Put back to llInfo, the component's default level, before the results are judged.
  vcl_.SetLogLevel(llInfo);
  if (Unavailable(index)) GTEST_SKIP() << kUnavailable;
  int ours = 0, unowned = 0;
  for (const TRecordedEvent& e : recorder_.Events()) {
    // A frame line starts with the libx264 context prefix and carries ]frame= further on.
    const bool frameLine =
        e.text.find("[libx264 @") == 0 && e.text.find("]frame=") != std::string::npos;
    // Frame lines count as ours only when delivered with this task's index; any other index, the
    // run's -1 included, counts as unowned.
    if (e.kind != "log" || !frameLine) continue;
    (e.index == index ? ours : unowned) += 1;
  }
  EXPECT_GT(ours, 100) << "one line per frame";
  EXPECT_EQ(unowned, 0);
}

}  // namespace
