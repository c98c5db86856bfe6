// The queue model over a real queue and generated media: the owner's
// commands that come too late do nothing (a stop after the run's end, a
// pause after the last job ended), stop while paused, failures with their
// reason, and the times it takes from the estimate.
#include "jobs/queue_model.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>

#include "profiles/option_dialog_model.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAviProfile = 1;

// The owner thread's inbox: the queue's workers post, the test thread
// applies, one event at a time, when it chooses to.
class TInbox {
 public:
  TQueueModel::TPoster Poster() {
    return [this](std::function<void()> work) {
      std::lock_guard g(lock_);
      work_.push_back(std::move(work));
      changed_.notify_all();
    };
  }
  // Applies posted events until `done` holds.
  template <typename F>
  void PumpUntil(F done) {
    while (!done()) {
      std::function<void()> next;
      {
        std::unique_lock g(lock_);
        changed_.wait(g, [this] { return !work_.empty(); });
        next = std::move(work_.front());
        work_.pop_front();
      }
      next();
    }
  }
  // Waits until something is posted without applying it.
  void WaitForPosts(std::size_t count) {
    std::unique_lock g(lock_);
    changed_.wait(g, [&] { return work_.size() >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> work_;
};

class QueueModelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    fs::create_directories(Media().File("m"));
    MakeMediaFile({.duration = 1}, Media().File("m/short.avi"));
    // Long enough to be converting when the test acts on it.
    MakeMediaFile({.duration = 40, .width = 640, .height = 480}, Media().File("m/long.avi"));
  }
  static TempDir& Media() {
    static TempDir dir;
    return dir;
  }

  void SetUp() override {
    ASSERT_TRUE(queue_.LoadLibraries());
    out_ = dir_.File("out");
    fs::create_directory(out_);
    model_.Attach(inbox_.Poster());
  }
  void TearDown() override {
    queue_.Stop();
    model_.Detach();
  }

  // A copy of a clip under its own name, added as the add commands add it.
  TJobId Add(const char* clip, const std::string& name, const std::string& videoFilters = {}) {
    const std::string source = dir_.File(name);
    fs::copy_file(Media().File(std::string("m/") + clip), source);
    TOptionSettings s;
    s.ProfileIndex = kAviProfile;
    s.SourceFileName = source;
    TOptionDialogModel dialog;
    EXPECT_TRUE(dialog.Show(out_, s));
    EXPECT_EQ(dialog.Accept(s), std::nullopt);
    if (!videoFilters.empty()) s.VideoFilters = videoFilters;
    const TAddResult r = queue_.Add(s, TAddRequest{out_, eoNewName, amSeveralFiles});
    EXPECT_EQ(r.Outcome, aoAdded) << r.Reason;
    model_.SyncRows();
    return r.JobId;
  }

  TStartOptions Options(int threads = 1) {
    TStartOptions o;
    o.OutputDir = out_;
    o.ThreadCount = threads;
    o.ProgressIntervalMs = 100;
    return o;
  }

  void Start(int threads = 1) { ASSERT_TRUE(model_.Start(Options(threads)).Ok); }
  void PumpToRunEnd(int runs = 1) {
    inbox_.PumpUntil([&] { return model_.RunEndCount() >= runs; });
  }
  TRowStatus StatusOf(int row) const { return model_.JobAt(row).Status; }

  TempDir dir_;
  std::string out_;
  TConversionQueue queue_;
  TQueueModel model_{queue_};
  TInbox inbox_;
};

// A stop confirmed once the run is over — its end applied, or only raised
// and still on its way to the owner — stops nothing: the rows keep "完成",
// the run counts as not stopped, and the next start converts again.
TEST_F(QueueModelTest, AStopAfterTheRunEndedDoesNothing) {
  for (const bool endApplied : {true, false}) {
    SCOPED_TRACE(endApplied ? "end applied" : "end on its way");
    const int runs = model_.RunEndCount();
    if (model_.RowCount() == 0) Add("short.avi", "late_stop.avi");
    Start();
    if (endApplied) {
      PumpToRunEnd(runs + 1);
    } else {
      // The job's end applied; the run's end raised (the queue no longer
      // runs) but not applied yet.
      inbox_.PumpUntil([&] { return model_.JobAt(0).Ended; });
      inbox_.WaitForPosts(1);
      EXPECT_FALSE(queue_.Running());
      EXPECT_EQ(model_.Run(), rnRunning);
    }
    EXPECT_FALSE(model_.Stop());
    EXPECT_FALSE(model_.StoppedByUser());
    PumpToRunEnd(runs + 1);
    EXPECT_EQ(model_.Run(), rnIdle);
    EXPECT_EQ(StatusOf(0), rsFinished);
    EXPECT_EQ(model_.Summary().Stopped, 0);
    EXPECT_EQ(SummaryText(model_.Summary()), "完成 1 个，失败 0 个");
  }
  // Everything works afterwards: a new run converts.
  Start();
  EXPECT_EQ(model_.Run(), rnRunning);
  EXPECT_EQ(StatusOf(0), rsReady);
  PumpToRunEnd(3);
  EXPECT_EQ(StatusOf(0), rsFinished);
}

// Stop while paused: the paused row ends "停止", the waiting row keeps
// "准备", and the run is over, stopped.
TEST_F(QueueModelTest, StopWhilePausedEndsTheRunStopped) {
  const TJobId first = Add("long.avi", "paused_0.avi");
  const TJobId second = Add("long.avi", "paused_1.avi");
  Start();
  inbox_.PumpUntil([&] { return StatusOf(0) == rsConverting; });
  // Previews ask the queue which task converts a job.
  EXPECT_EQ(queue_.TaskOf(first), 0);
  EXPECT_EQ(queue_.TaskOf(second), 1);
  ASSERT_TRUE(model_.Pause());
  EXPECT_TRUE(model_.Paused());
  EXPECT_EQ(StatusOf(0), rsPaused);
  EXPECT_EQ(StatusOf(1), rsReady);
  EXPECT_FALSE(model_.Pause());  // once is enough
  ASSERT_TRUE(model_.Stop());
  EXPECT_EQ(model_.Run(), rnStopping);
  EXPECT_FALSE(queue_.Running());
  PumpToRunEnd();
  EXPECT_EQ(model_.Run(), rnStopped);
  EXPECT_TRUE(model_.StoppedByUser());
  EXPECT_FALSE(model_.Paused());
  EXPECT_EQ(StatusOf(0), rsStopped);
  EXPECT_EQ(StatusOf(1), rsReady);
  EXPECT_EQ(SummaryText(model_.Summary()), "完成 0 个，失败 0 个，停止 1 个");
  EXPECT_EQ(queue_.TaskOf(first), -1);  // no run, no task
  // A later start is a new run, not a resume of the stopped one.
  EXPECT_FALSE(model_.Resume());
  Start();
  EXPECT_EQ(model_.Run(), rnRunning);
  EXPECT_FALSE(model_.StoppedByUser());
  ASSERT_TRUE(model_.Stop());
  PumpToRunEnd(2);
}

// A pause once the last job has ended holds nothing: the run ends as it
// would have, and resume has nothing to resume.
TEST_F(QueueModelTest, APauseAfterTheLastJobEndedDoesNothing) {
  Add("short.avi", "late_pause.avi");
  Start();
  inbox_.PumpUntil([&] { return model_.JobAt(0).Ended; });
  EXPECT_FALSE(model_.Pause());
  EXPECT_FALSE(model_.Paused());
  EXPECT_EQ(StatusOf(0), rsFinished);
  PumpToRunEnd();
  EXPECT_EQ(model_.Run(), rnIdle);
  EXPECT_FALSE(model_.Resume());
  EXPECT_FALSE(model_.Pause());
}

// A failed job says so with its reason in Chinese and leaves no output
// name; the finished ones name the file they wrote.
TEST_F(QueueModelTest, FailedAndFinishedJobsSayWhatTheyProduced) {
  Add("short.avi", "sample.avi");
  Add("short.avi", "broken.avi", "no_such_filter");  // accepted when added, refused when run
  Add("short.avi", "sample.mov");
  std::vector<std::string> chosen;
  for (const TJobState& job : model_.Jobs()) chosen.push_back(job.Output);
  EXPECT_NE(chosen[0], chosen[2]);  // two "sample" sources, two output names
  Start();
  PumpToRunEnd();
  EXPECT_EQ(StatusOf(0), rsFinished);
  EXPECT_EQ(StatusOf(1), rsFailed);
  EXPECT_EQ(StatusOf(2), rsFinished);
  const TJobState& failed = model_.JobAt(1);
  EXPECT_FALSE(failed.Reason.empty());
  EXPECT_TRUE(failed.Output.empty());
  // The reason is the Chinese one, not the library's text.
  EXPECT_EQ(failed.Reason.find("Filter"), std::string::npos) << failed.Reason;
  for (int row : {0, 2}) {
    EXPECT_TRUE(fs::exists(model_.JobAt(row).Output)) << model_.JobAt(row).Output;
    EXPECT_EQ(model_.JobAt(row).Percent, 100);
  }
  EXPECT_EQ(SummaryText(model_.Summary()), "完成 2 个，失败 1 个");
}

// Speed and remaining time stay unknown until measured, then come from the
// estimate; a row that still waits shows neither, and the run's remaining
// time counts it. The events are applied by hand at chosen times.
TEST_F(QueueModelTest, TimesAreUnknownUntilMeasured) {
  const TJobId first = Add("long.avi", "times_0.avi");
  const TJobId second = Add("long.avi", "times_1.avi");
  EXPECT_GT(model_.JobAt(1).SourceMs, 0);  // a waiting row is estimated from its source
  model_.Detach();                         // only the events applied here count
  Start();
  EXPECT_LT(model_.JobAt(0).Speed, 0);
  EXPECT_LT(model_.JobAt(0).RemainingMs, 0);
  EXPECT_LT(model_.RunRemainingMs(), 0);
  model_.ApplyStarted(first, 0);
  for (std::int64_t t = 1000; t <= 10000; t += 1000) model_.ApplyProgress(first, t * 2, 40000, t);
  const TJobState& converting = model_.JobAt(0);
  EXPECT_EQ(converting.Status, rsConverting);
  EXPECT_NEAR(converting.Speed, 2.0, 0.2);
  EXPECT_NEAR(double(converting.RemainingMs), 10000.0, 2000.0);
  EXPECT_LT(model_.JobAt(1).Speed, 0);
  EXPECT_LT(model_.JobAt(1).RemainingMs, 0);
  // The run: 10 s left of the first, then 40 s of the second at its
  // profile's speed.
  EXPECT_NEAR(double(model_.RunRemainingMs()), 30000.0, 6000.0);
  (void)second;
  queue_.Stop();
}

}  // namespace
