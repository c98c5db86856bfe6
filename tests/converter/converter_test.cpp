// The converter component over real engines and threads: how runs start
// their tasks, the order and count of events, renumbering, failures, stop
// and pause, and the properties' write behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "converter/codec_threads.h"
#include "converter/ffmpeg_vcl.h"
#include "engine/input/input_file.h"
#include "engine/core/log_levels.h"
#include "tests/support/converter_fixture.h"
#include "tests/support/event_recorder.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

class ConverterTest : public ConverterFixture {
 protected:
  static void SetUpTestSuite() { MakeSource(0.5); }

  void AddTasks(int count) {
    for (int i = 0; i < count; ++i) AddTask(dir_->File("out" + std::to_string(i) + ".avi"));
  }

  // Every task terminated exactly once and the run's -1 came last.
  void ExpectRunComplete(int taskCount) {
    const std::vector<TRecordedEvent> events = recorder_.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, "terminate");
    EXPECT_EQ(events.back().index, -1);
    EXPECT_TRUE(events.back().finished);
    EXPECT_FALSE(events.back().exception);
    EXPECT_EQ(recorder_.Terminations(-1).size(), 1u);
    for (int i = 0; i < taskCount; ++i) EXPECT_EQ(recorder_.Terminations(i).size(), 1u) << i;
  }

  // Position of the first event of a task, and of its termination.
  static std::size_t FirstEventOf(const std::vector<TRecordedEvent>& events, int index) {
    for (std::size_t i = 0; i < events.size(); ++i)
      if (events[i].index == index) return i;
    return events.size();
  }
  static std::size_t TerminationOf(const std::vector<TRecordedEvent>& events, int index) {
    for (std::size_t i = 0; i < events.size(); ++i)
      if (events[i].kind == "terminate" && events[i].index == index) return i;
    return events.size();
  }
};

TEST_F(ConverterTest, WithoutThreadsTheTasksRunInOrderInsideTheCall) {
  AddTasks(3);
  recorder_.Attach(vcl_);
  vcl_.StartConvert(0);

  // Everything has happened by the time the call returns, on this thread.
  ExpectRunComplete(3);
  const std::vector<TRecordedEvent> events = recorder_.Events();
  for (const TRecordedEvent& e : events) EXPECT_EQ(e.thread, std::this_thread::get_id());
  // Library lines of a task on this thread go to the first task of the run
  // (they all share the thread); the events of later tasks keep their order.
  EXPECT_LT(TerminationOf(events, 0), FirstEventOf(events, 1));
  EXPECT_LT(TerminationOf(events, 1), FirstEventOf(events, 2));
  EXPECT_FALSE(vcl_.ThreadMode);
  EXPECT_EQ(vcl_.PendingCount, 0);
  EXPECT_EQ(vcl_.FinishedCount, 3);
}

struct TThreadModeCase {
  int threads;
  int tasks;
  int startedAtOnce;
};

class ConverterThreadModeTest : public ConverterTest,
                                public ::testing::WithParamInterface<TThreadModeCase> {};

// Deliveries are held at the gate, so no task can end before the call has
// returned and the started tasks have been looked at.
TEST_P(ConverterThreadModeTest, StartsAsManyTasksAsTheThreadCountAndTheRestOnTermination) {
  const TThreadModeCase c = GetParam();
  AddTasks(c.tasks);
  recorder_.Attach(vcl_, /*gated=*/true);
  vcl_.StartConvert(c.threads);

  EXPECT_TRUE(vcl_.ThreadMode);
  EXPECT_EQ(vcl_.PendingCount, c.tasks - c.startedAtOnce);
  std::set<std::thread::id> workers;
  for (int i = 0; i < c.tasks; ++i) {
    const std::thread::id id = vcl_.Tasks.Get(i).ThreadId;
    if (i < c.startedAtOnce) {
      EXPECT_NE(id, std::thread::id()) << "task " << i << " not started";
      EXPECT_NE(id, std::this_thread::get_id());
      workers.insert(id);
    } else {
      EXPECT_EQ(id, std::thread::id()) << "task " << i << " started too early";
    }
  }
  EXPECT_EQ(int(workers.size()), c.startedAtOnce);

  recorder_.Open();
  ASSERT_TRUE(recorder_.WaitForRunEnd());
  ExpectRunComplete(c.tasks);
  // A task started late starts after one of the earlier ones ended.
  const std::vector<TRecordedEvent> events = recorder_.Events();
  for (int late = c.startedAtOnce; late < c.tasks; ++late) {
    std::size_t firstEnd = events.size();
    for (int i = 0; i < late; ++i) firstEnd = std::min(firstEnd, TerminationOf(events, i));
    EXPECT_LT(firstEnd, FirstEventOf(events, late)) << "task " << late;
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, ConverterThreadModeTest,
                         ::testing::Values(TThreadModeCase{2, 3, 2}, TThreadModeCase{5, 2, 2},
                                           TThreadModeCase{1, 3, 1}));

TEST_F(ConverterTest, RemovingATaskRenumbersTheOthersAndTheirEvents) {
  AddTasks(3);
  const std::string second = vcl_.Tasks.Get(1).OutputOptions.FileName;
  vcl_.RemoveTask(0);
  ASSERT_EQ(vcl_.Tasks.Count(), 2);
  EXPECT_EQ(vcl_.Tasks.Get(0).Index, 0);
  EXPECT_EQ(vcl_.Tasks.Get(1).Index, 1);
  EXPECT_EQ(vcl_.Tasks.Get(0).OutputOptions.FileName, second);

  recorder_.Attach(vcl_);
  vcl_.StartConvert(0);
  ExpectRunComplete(2);
  for (const TRecordedEvent& e : recorder_.Events()) EXPECT_LE(e.index, 1);
  EXPECT_THROW(vcl_.RemoveTask(2), EListError);
}

struct TFailureCase {
  const char* name;
  int threads;
};

class ConverterFailureTest : public ConverterTest,
                             public ::testing::WithParamInterface<TFailureCase> {};

// A task without an output cannot start: it fails in place, in both modes.
TEST_P(ConverterFailureTest, AFailingTaskReportsItsErrorThroughLogAndTermination) {
  const int index = vcl_.AddInput(source_);
  ASSERT_EQ(index, 0) << vcl_.LastErrorMessage;
  recorder_.Attach(vcl_);
  vcl_.StartConvert(GetParam().threads);
  ASSERT_TRUE(recorder_.WaitForRunEnd());

  ExpectRunComplete(1);
  const std::string message = "At least one output file must be specified";
  const std::vector<TRecordedEvent> ends = recorder_.Terminations(0);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_FALSE(ends[0].finished);
  EXPECT_TRUE(ends[0].exception);
  EXPECT_EQ(ends[0].text, message);
  bool logged = false;
  for (const TRecordedEvent& e : recorder_.Events())
    logged |= e.kind == "log" && e.index == 0 && e.level == llQuiet && e.text == message;
  EXPECT_TRUE(logged);
  EXPECT_EQ(vcl_.Tasks.Get(0).ThreadId,
            GetParam().threads > 0 ? std::thread::id() : std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(Modes, ConverterFailureTest,
                         ::testing::Values(TFailureCase{"Caller", 0}, TFailureCase{"Workers", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A failure raised during the run (the encoder refuses a bit rate above its
// maximum) arrives as the termination's message and as a quiet log line.
TEST_F(ConverterTest, AnErrorDuringTheRunArrivesAsTerminationAndQuietLog) {
  const int index = vcl_.AddInput(source_);
  ASSERT_EQ(index, 0);
  TOutputOptions out;
  out.VideoCodec = "mpeg4";
  out.AudioCodec = "mp2";
  out.VideoBitrate = 2000000;
  out.VideoMaxRate = 100000;
  out.VideoBufSize = 1000000;
  ASSERT_TRUE(vcl_.SetOutput(index, dir_->File("refused.avi"), &out)) << vcl_.LastErrorMessage;
  recorder_.Attach(vcl_);
  vcl_.StartConvert(1);
  ASSERT_TRUE(recorder_.WaitForRunEnd());
  ExpectRunComplete(1);
  const TRecordedEvent end = recorder_.Terminations(0).at(0);
  ASSERT_TRUE(end.exception);
  EXPECT_FALSE(end.finished);
  EXPECT_FALSE(end.text.empty());
  bool logged = false;
  for (const TRecordedEvent& e : recorder_.Events())
    logged |= e.kind == "log" && e.index == 0 && e.level == llQuiet && e.text == end.text;
  EXPECT_TRUE(logged);
}

TEST_F(ConverterTest, StopDuringARunTerminatesEveryTaskOnceAndEndsTheRun) {
  AddTasks(3);
  recorder_.Attach(vcl_, /*gated=*/true);
  vcl_.StartConvert(1);
  // The first task is held at the gate; it may only go on once the stop has
  // emptied the waiting list, so the other two are never started.
  std::thread opener([this] {
    while (vcl_.PendingCount != 0) std::this_thread::yield();
    recorder_.Open();
  });
  vcl_.StopConvert();
  opener.join();
  ASSERT_TRUE(recorder_.WaitForRunEnd());

  ExpectRunComplete(3);
  for (int i = 1; i < 3; ++i) {
    const TRecordedEvent end = recorder_.Terminations(i).at(0);
    EXPECT_FALSE(end.finished) << i;
    EXPECT_FALSE(end.exception) << i;
    EXPECT_EQ(vcl_.Tasks.Get(i).ThreadId, std::thread::id()) << i;
  }
  // A second stop has nothing left to terminate.
  const std::size_t delivered = recorder_.Events().size();
  vcl_.StopConvert();
  EXPECT_EQ(recorder_.Events().size(), delivered);
}

TEST_F(ConverterTest, APausedRunCanBeStoppedAndAResumedOneEnds) {
  AddTasks(2);
  recorder_.Attach(vcl_, /*gated=*/true);
  vcl_.StartConvert(2);
  vcl_.PauseConvert();
  vcl_.ResumeConvert();
  vcl_.PauseConvert();
  std::thread opener([this] {
    while (vcl_.PendingCount != 0) std::this_thread::yield();
    recorder_.Open();
  });
  vcl_.StopConvert();  // wakes the paused workers
  opener.join();
  ASSERT_TRUE(recorder_.WaitForRunEnd());
  ExpectRunComplete(2);
}

TEST_F(ConverterTest, ARunOfTasksThatRanBeforeStillEndsWithEachTaskOnce) {
  AddTasks(2);
  recorder_.Attach(vcl_);
  vcl_.StartConvert(0);
  ExpectRunComplete(2);

  TEventRecorder again;
  again.Attach(vcl_);
  vcl_.StartConvert(2);
  ASSERT_TRUE(again.WaitForRunEnd());
  EXPECT_EQ(again.Terminations(-1).size(), 1u);
  for (int i = 0; i < 2; ++i) {
    const std::vector<TRecordedEvent> ends = again.Terminations(i);
    ASSERT_EQ(ends.size(), 1u);
    // The outcome the task had.
    EXPECT_EQ(ends[0].exception, recorder_.Terminations(i).at(0).exception);
    EXPECT_EQ(ends[0].text, recorder_.Terminations(i).at(0).text);
  }
  EXPECT_EQ(again.Events().back().index, -1);
  recorder_.Attach(vcl_);  // the local recorder goes first
}

TEST_F(ConverterTest, ARunWithoutTasksEndsAtOnce) {
  recorder_.Attach(vcl_);
  vcl_.StartConvert(2);
  ASSERT_EQ(recorder_.Events().size(), 1u);
  ExpectRunComplete(0);
}

TEST_F(ConverterTest, EngineLevelsArriveAsLogLevels) {
  const int index = vcl_.AddInput(source_);
  ASSERT_EQ(index, 0);
  recorder_.Attach(vcl_);
  const struct {
    int engineLevel;
    TLogLevel level;
  } cases[] = {{-5, llQuiet}, {-1, llQuiet}, {0, llError}, {1, llInfo},
               {2, llDebug},  {3, llAll},    {7, llAll}};
  for (const auto& c : cases) vcl_.Tasks.Get(index).Log(c.engineLevel, "level test");
  const std::vector<TRecordedEvent> events = recorder_.Events();
  ASSERT_EQ(events.size(), std::size(cases));
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].index, 0);
    EXPECT_EQ(events[i].level, cases[i].level) << cases[i].engineLevel;
  }
}

TEST_F(ConverterTest, AddInputOfAMissingFileFailsWithTheOpeningMessage) {
  const std::string missing = dir_->File("missing.avi");
  EXPECT_EQ(vcl_.AddInput(missing), -1);
  TCustomFFmpeg engine;
  engine.Reinitialize();
  ASSERT_FALSE(OpenInputFile(engine, missing));
  EXPECT_EQ(vcl_.LastErrorMessage, engine.LastError);
  EXPECT_FALSE(vcl_.LastErrorMessage.empty());
  EXPECT_EQ(vcl_.Tasks.Count(), 0);

  TInputOptions bad;
  bad.ExtOptions = "threads=2";
  EXPECT_EQ(vcl_.AddInput(source_, &bad), -1);
  EXPECT_EQ(vcl_.LastErrorMessage, "TODO: option - threads");
  EXPECT_EQ(vcl_.Tasks.Count(), 0);
}

TEST_F(ConverterTest, SetOutputOutsideTheListRaisesTheIndexErrorFirst) {
  AddTasks(1);
  vcl_.LastErrorMessage = "unchanged";
  for (int index : {-1, 1, 7}) {
    try {
      vcl_.SetOutput(index, dir_->File("x.avi"));
      ADD_FAILURE() << "no error for " << index;
    } catch (const EListError& error) {
      EXPECT_EQ(std::string(error.what()),
                "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
  EXPECT_EQ(vcl_.LastErrorMessage, "unchanged");
  EXPECT_THROW(vcl_.InputContext(3), EListError);
  EXPECT_EQ(vcl_.InputContext(0), vcl_.Tasks.Get(0).InputFiles[0].get());
  EXPECT_NE(vcl_.InputContext(0), nullptr);

  TOutputOptions refused;
  refused.FileFormat = "no-such-format";
  EXPECT_FALSE(vcl_.SetOutput(0, dir_->File("y.avi"), &refused));
  EXPECT_EQ(vcl_.LastErrorMessage, "Unknown output format: no-such-format");
}

TEST_F(ConverterTest, ProgressIntervalKeepsAtLeast100AndReachesTheTask) {
  EXPECT_EQ(vcl_.ProgressInterval(), 500);
  for (auto [given, kept] : {std::pair{0, 100}, {100, 100}, {101, 101}, {-5, 100}, {250, 250}}) {
    vcl_.SetProgressInterval(given);
    EXPECT_EQ(vcl_.ProgressInterval(), kept) << given;
  }
  AddTasks(1);
  vcl_.StartConvert(0);
  EXPECT_EQ(vcl_.Tasks.Get(0).ProgressInterval, 250000);
}

TEST_F(ConverterTest, LogLevelSetsTheLibrariesAndEveryNewTask) {
  EXPECT_EQ(vcl_.LogLevel(), llInfo);
  for (TLogLevel level : {llQuiet, llError, llDebug, llAll, llInfo}) {
    vcl_.SetLogLevel(level);
    EXPECT_EQ(LibraryLogLevel(), int(level) - 1);
    const int index = vcl_.AddInput(source_);
    ASSERT_GE(index, 0);
    EXPECT_EQ(vcl_.Tasks.Get(index).Verbose, int(level) - 1);
  }
}

TEST_F(ConverterTest, PreviewPropertiesSetTheirBitOnEveryTask) {
  AddTasks(2);
  vcl_.SetPreviewBitmap(true);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(vcl_.Tasks.Get(i).PreviewFlags, pfPreviewBitmap);
  vcl_.SetPreview(true);
  const int added = vcl_.AddInput(source_);
  for (int i = 0; i <= added; ++i)
    EXPECT_EQ(vcl_.Tasks.Get(i).PreviewFlags, pfPreview | pfPreviewBitmap) << i;
  vcl_.SetPreviewBitmap(false);
  for (int i = 0; i <= added; ++i) EXPECT_EQ(vcl_.Tasks.Get(i).PreviewFlags, pfPreview) << i;
  EXPECT_TRUE(vcl_.Preview());
  EXPECT_FALSE(vcl_.PreviewBitmap());
}

TEST_F(ConverterTest, CodecThreadsFollowTheTasksThatRunAtOnce) {
  const int cores = int(ProcessorCores());
  vcl_.SetCodecThreadCount(0);
  EXPECT_EQ(vcl_.CodecThreadCount(), 0);
  const int index = vcl_.AddInput(source_);
  ASSERT_EQ(index, 0);
  // Before any run one task at a time is assumed; the decoders got it too.
  EXPECT_EQ(vcl_.Tasks.Get(0).ThreadCount, cores);
  ASSERT_NE(vcl_.Tasks.Get(0).InputCodecContext(0, 0), nullptr);
  EXPECT_EQ(vcl_.Tasks.Get(0).InputCodecContext(0, 0)->thread_count, cores);
  vcl_.RemoveTask(0);

  // Tasks without an output fail as they start, after taking their count.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(vcl_.AddInput(source_), i);
  vcl_.StartConvert(2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(vcl_.Tasks.Get(i).ThreadCount, std::max(1, cores / 2)) << i;
  vcl_.ClearTasks();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(vcl_.AddInput(source_), i);
  vcl_.StartConvert(0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(vcl_.Tasks.Get(i).ThreadCount, cores) << i;

  vcl_.SetCodecThreadCount(3);
  EXPECT_EQ(vcl_.CodecThreadCount(), 3);
  const int fixed = vcl_.AddInput(source_);
  EXPECT_EQ(vcl_.Tasks.Get(fixed).ThreadCount, 3);
  vcl_.SetCodecThreadCount(-2);
  EXPECT_EQ(vcl_.CodecThreadCount(), 0);
}

TEST_F(ConverterTest, ClearTasksEmptiesTheListAndTheLastError) {
  AddTasks(2);
  vcl_.LastErrorMessage = "something";
  vcl_.ClearTasks();
  EXPECT_EQ(vcl_.Tasks.Count(), 0);
  EXPECT_TRUE(vcl_.LastErrorMessage.empty());
  EXPECT_FALSE(vcl_.ThreadMode);
  EXPECT_EQ(vcl_.Version(), "2.4a");
  EXPECT_TRUE(vcl_.LibrariesLoaded());
}

// Destroying a component in the middle of a run stops its running tasks
// while it is whole; they report their end.
TEST_F(ConverterTest, DestroyingTheComponentStopsItsRun) {
  TEventRecorder recorder;
  {
    TFFmpegVCL vcl;
    for (int i = 0; i < 3; ++i) {
      const int index = vcl.AddInput(source_);
      ASSERT_EQ(index, i) << vcl.LastErrorMessage;
      ASSERT_TRUE(vcl.SetOutput(index, dir_->File("gone" + std::to_string(i) + ".avi")))
          << vcl.LastErrorMessage;
    }
    recorder.Attach(vcl);
    vcl.StartConvert(2);
  }
  // The two started at once end once each; the third, when it had not
  // started yet, is freed without a run to end.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(recorder.Terminations(i).size(), 1u) << i;
  EXPECT_LE(recorder.Terminations(2).size(), 1u);
  EXPECT_LE(recorder.Terminations(-1).size(), 1u);
}

TEST_F(ConverterTest, LoadingTheLibrariesSetsTheirLogLevel) {
  vcl_.SetLogLevel(llDebug);
  SetLibraryLogLevel(EngineLevelError);
  // A folder without them: the system's libraries are used.
  EXPECT_TRUE(vcl_.LoadLibraries(dir_->Path())) << vcl_.LastErrorMessage;
  EXPECT_TRUE(vcl_.LibrariesLoaded());
  EXPECT_EQ(LibraryLogLevel(), EngineLevelDebug);
  vcl_.SetLogLevel(llInfo);
}

TEST(CodecThreadsPerTask, SharesTheCoresOutAmongTheTasksAtOnce) {
  const struct {
    int requested, tasks;
    unsigned cores;
    int expected;
  } cases[] = {{0, 1, 8, 8}, {0, 3, 8, 2}, {0, 16, 8, 1}, {0, 0, 8, 8},
               {4, 3, 8, 4}, {0, 3, 2, 1}, {1, 1, 8, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(CodecThreadsPerTask(c.requested, c.tasks, c.cores), c.expected)
        << c.requested << " " << c.tasks << " " << c.cores;
}

}  // namespace
