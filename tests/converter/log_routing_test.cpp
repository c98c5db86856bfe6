/*
 * Tests how library log output becomes engine log lines routed to registered receivers: level
 * mapping both ways, routing by task index per thread, joining fragments under the first
 * fragment's prefix, filtering by the library level, the underflow downgrade, cutting long lines
 * and dropping unfinished ones. Each test registers TTestReceiver objects that name their tasks by
 * thread id and collect what DoLog hands them. The fixture makes the test thread the
 * user-interface thread and resets the level and the unfinished lines before each test, so nothing
 * carries over between tests.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "converter/log_level.h"
#include "converter/log_list.h"
#include "converter/log_routing.h"
#include "libbinding/ffapi.h"
#include "tests/support/av_handles.h"
#include "tests/support/library_setup.h"

namespace {

using qv_fixture::TCodecContextPtr;

// The defaulted equality lets whole vectors of delivered lines be compared with EXPECT_EQ.
struct TLine {
  int index;
  int level;
  std::string text;
  bool operator==(const TLine&) const = default;
};

// gtest finds this through argument-dependent lookup, so a failure prints a line as {index, level,
// "text"}.
void PrintTo(const TLine& l, std::ostream* os) {
  *os << "{" << l.index << ", " << l.level << ", \"" << l.text << "\"}";
}

// A component as the routing sees it: tasks by thread, lines collected.
class TTestReceiver final : public ILogReceiver {
 public:
  // The receiver is registered only while the object lives, so receivers scoped to a loop body
  // stop receiving at the end of that body.
  TTestReceiver() { RegisterLogReceiver(this); }
  ~TTestReceiver() { UnregisterLogReceiver(this); }

  void AddTask(std::thread::id threadId, int index) {
    std::lock_guard g(lock_);
    tasks_.emplace_back(threadId, index);
  }
  // Called from whichever thread logged, hence the lock. With several tasks on one thread id the
  // first one added wins, which is why the non-thread test expects index 0.
  bool TaskIndexForThread(std::thread::id threadId, int& index) override {
    std::lock_guard g(lock_);
    for (const auto& [id, i] : tasks_)
      if (id == threadId) {
        index = i;
        return true;
      }
    return false;
  }
  void DoLog(int index, int level, const std::string& text) override {
    std::lock_guard g(lock_);
    lines_.push_back({index, level, text});
  }
  std::vector<TLine> Lines() {
    std::lock_guard g(lock_);
    return lines_;
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<std::thread::id, int>> tasks_;
  std::vector<TLine> lines_;
};

TCodecContextPtr DecoderContext(AVCodecID id) {
  return TCodecContextPtr(ff.avcodec_alloc_context3(ff.avcodec_find_decoder(id)));
}

// Builds the expected line prefix from a context, with the address in uppercase hex padded to at
// least eight digits; for example 0x7f10 gives "[rawvideo @ 00007F10]".
std::string Prefix(const char* name, const void* context) {
  char address[32];
  std::snprintf(address, sizeof address, "%08" PRIXPTR, reinterpret_cast<std::uintptr_t>(context));
  return std::string("[") + name + " @ " + address + "]";
}

class LogRoutingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    SetUserInterfaceThread(std::this_thread::get_id());
  }
  void SetUp() override {
    SetLibraryLogLevel(1);
    ClearLog();
    // Member initialisers run before SetUp, so raw_ is already allocated when it is checked here.
    ASSERT_TRUE(raw_);
  }
  void TearDown() override { SetLibraryLogLevel(1); }

  TCodecContextPtr raw_ = DecoderContext(AV_CODEC_ID_RAWVIDEO);
  TCodecContextPtr pcm_ = DecoderContext(AV_CODEC_ID_PCM_S16LE);
};

TEST(LogLevelMapping, LibraryLevelsOnTheEngineScale) {
  // There are four engine bands plus -1 for quiet. The debug row with AV_LOG_C(134) in its upper
  // bits still maps to 2, so those bits are ignored.
  const std::pair<int, int> rows[] = {
      {AV_LOG_QUIET, -1},  {AV_LOG_PANIC, 0},   {AV_LOG_FATAL, 0},
      {AV_LOG_ERROR, 0},   {AV_LOG_WARNING, 1}, {AV_LOG_INFO, 1},
      {AV_LOG_VERBOSE, 2}, {AV_LOG_DEBUG, 2},   {AV_LOG_DEBUG | AV_LOG_C(134), 2},
      {AV_LOG_TRACE, 3},
  };
  for (auto [avLevel, engineLevel] : rows)
    EXPECT_EQ(LibraryToEngineLogLevel(avLevel), engineLevel) << avLevel;
}

TEST(LogLevelMapping, EngineLevelsAsTLogLevel) {
  const std::pair<int, TLogLevel> rows[] = {
      {-5, llQuiet}, {-1, llQuiet}, {0, llError}, {1, llInfo}, {2, llDebug}, {3, llAll}, {7, llAll},
  };
  for (auto [level, logLevel] : rows) EXPECT_EQ(EngineLevelToLogLevel(level), logLevel) << level;
}

TEST_F(LogRoutingTest, WorkerTasksReceiveOnlyTheirOwnLines) {
  constexpr int kLines = 50;
  TTestReceiver component;
  TTestReceiver other;  // runs a task (index 5) on the second worker only
  TCodecContextPtr contexts[2] = {DecoderContext(AV_CODEC_ID_RAWVIDEO),
                                  DecoderContext(AV_CODEC_ID_RAWVIDEO)};
  // Each thread reaches the barrier twice per iteration: once both threads hold an unfinished
  // fragment, and again once both lines are ended, so the two threads stay in step line by line.
  std::barrier bothStarted(2);
  auto worker = [&](int index) {
    component.AddTask(std::this_thread::get_id(), index);
    // The second thread also holds task 5 of other, so its lines reach two receivers under
    // different indexes.
    if (index == 1) other.AddTask(std::this_thread::get_id(), 5);
    for (int k = 0; k < kLines; ++k) {
      // Both threads hold an unfinished line before either ends its own.
      ff.av_log(contexts[index].get(), AV_LOG_INFO, "task %d ", index);
      bothStarted.arrive_and_wait();
      ff.av_log(contexts[index].get(), AV_LOG_INFO, "line %d\n", k);
      bothStarted.arrive_and_wait();
    }
  };
  std::thread first(worker, 0), second(worker, 1);
  first.join();
  second.join();

  std::map<int, std::vector<TLine>> byIndex;
  for (const TLine& line : component.Lines()) byIndex[line.index].push_back(line);
  // Exactly two groups means no worker line arrived with -1, the no-task index.
  ASSERT_EQ(byIndex.size(), 2u);
  std::vector<TLine> expected[2];
  for (int index = 0; index < 2; ++index)
    for (int k = 0; k < kLines; ++k)
      expected[index].push_back({index, 1,
                                 Prefix("rawvideo", contexts[index].get()) + "task " +
                                     std::to_string(index) + " line " + std::to_string(k)});
  EXPECT_EQ(byIndex[0], expected[0]);
  EXPECT_EQ(byIndex[1], expected[1]);

  std::vector<TLine> expectedOther = expected[1];
  for (TLine& line : expectedOther) line.index = 5;
  EXPECT_EQ(other.Lines(), expectedOther);
}

TEST_F(LogRoutingTest, UserInterfaceThreadLinesComeWithoutTask) {
  TTestReceiver idle;       // no task anywhere
  TTestReceiver nonThread;  // non-thread mode: its tasks carry the UI thread's id
  nonThread.AddTask(std::this_thread::get_id(), 0);
  nonThread.AddTask(std::this_thread::get_id(), 1);

  ff.av_log(raw_.get(), AV_LOG_INFO, "on the ui thread\n");
  ff.av_log(nullptr, AV_LOG_ERROR, "no context\n");
  // This thread is neither the user-interface thread nor any task's thread, so its line reaches
  // neither receiver.
  std::thread stray([&] { ff.av_log(raw_.get(), AV_LOG_ERROR, "nobody's thread\n"); });
  stray.join();

  const std::string line = Prefix("rawvideo", raw_.get()) + "on the ui thread";
  // Receivers with no task on the thread still get user-interface lines, with index -1. A null
  // context gives a line with no prefix.
  EXPECT_EQ(idle.Lines(), (std::vector<TLine>{{-1, 1, line}, {-1, 0, "no context"}}));
  EXPECT_EQ(nonThread.Lines(), (std::vector<TLine>{{0, 1, line}, {0, 0, "no context"}}));
}

TEST_F(LogRoutingTest, FragmentsFormOneLineWithThePrefixOfTheFirst) {
  TTestReceiver component;
  // Here two contexts log fragments on one thread. Nothing is delivered until a newline ends the
  // line, and the finished line takes raw_'s prefix only.
  ff.av_log(raw_.get(), AV_LOG_INFO, "first part, ");
  ff.av_log(pcm_.get(), AV_LOG_INFO, "%s", "second part");
  EXPECT_TRUE(component.Lines().empty());
  ff.av_log(pcm_.get(), AV_LOG_INFO, "\n");
  EXPECT_EQ(
      component.Lines(),
      (std::vector<TLine>{{-1, 1, Prefix("rawvideo", raw_.get()) + "first part, second part"}}));
}

TEST_F(LogRoutingTest, LevelFilterFollowsTheLibraryLevel) {
  struct TRow {
    int setLevel;
    int libraryLevel;  // what the libraries report back
    int messageLevel;
    bool delivered;
  };
  const TRow rows[] = {
      {-1, AV_LOG_QUIET, AV_LOG_PANIC, false},
      {LogLevelToEngineLevel(llError), AV_LOG_ERROR, AV_LOG_ERROR, true},
      {LogLevelToEngineLevel(llError), AV_LOG_ERROR, AV_LOG_FATAL, true},
      {LogLevelToEngineLevel(llError), AV_LOG_ERROR, AV_LOG_WARNING, false},
      {LogLevelToEngineLevel(llError), AV_LOG_ERROR, AV_LOG_INFO, false},
      {1, AV_LOG_INFO, AV_LOG_WARNING, true},
      {1, AV_LOG_INFO, AV_LOG_INFO, true},
      {1, AV_LOG_INFO, AV_LOG_VERBOSE, false},
      {2, AV_LOG_DEBUG, AV_LOG_VERBOSE, true},
      {2, AV_LOG_DEBUG, AV_LOG_DEBUG, true},
      {2, AV_LOG_DEBUG, AV_LOG_TRACE, false},
      {3, AV_LOG_TRACE, AV_LOG_TRACE, true},
      {7, AV_LOG_TRACE, AV_LOG_TRACE, true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "set " << row.setLevel << ", message " << row.messageLevel);
    TTestReceiver component;
    // Setting -1 gives AV_LOG_QUIET and 7 clamps to AV_LOG_TRACE; the level must also read back
    // through the mapping.
    SetLibraryLogLevel(row.setLevel);
    EXPECT_EQ(ff.av_log_get_level(), row.libraryLevel);
    EXPECT_EQ(LibraryLogLevel(), LibraryToEngineLogLevel(row.libraryLevel));
    ff.av_log(nullptr, row.messageLevel, "message\n");
    const std::vector<TLine> lines = component.Lines();
    // A message passes only when it is at least as severe as the set level: FATAL passes an
    // error-only filter and WARNING does not. A delivered line keeps the message's own mapped
    // level.
    ASSERT_EQ(lines.size(), row.delivered ? 1u : 0u);
    if (row.delivered) {
      EXPECT_EQ(lines[0].level, LibraryToEngineLogLevel(row.messageLevel));
    }
  }
}

// The MPEG muxer writes each late packet at the error level; the run ends
// with a playable file, so the line is a warning: information level, and
// not shown at all when only errors are.
TEST_F(LogRoutingTest, MuxerUnderflowLinesAreWarnings) {
  const struct {
    int setLevel;
    const char* text;
    int deliveredLevel;  // -2: not delivered
  } rows[] = {
      {1, "buffer underflow st=1 bufi=366 size=418\n", EngineLevelInfo},
      {LogLevelToEngineLevel(llError), "buffer underflow st=1 bufi=366 size=418\n", -2},
      {1, "Invalid data found when processing input\n", EngineLevelError},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    TTestReceiver component;
    SetLibraryLogLevel(row.setLevel);
    // Every row is sent at the library error level; only the text decides whether the line is
    // downgraded.
    ff.av_log(nullptr, AV_LOG_ERROR, "%s", row.text);
    const std::vector<TLine> lines = component.Lines();
    ASSERT_EQ(lines.size(), row.deliveredLevel == -2 ? 0u : 1u);
    if (!lines.empty()) EXPECT_EQ(lines[0].level, row.deliveredLevel);
  }
}

TEST_F(LogRoutingTest, LongMessageIsCutAndLaterLinesStillArrive) {
  const std::string big(3000, 'x');
  const std::string prefix = Prefix("rawvideo", raw_.get());
  const std::string cut = (prefix + big).substr(0, LogLineLimit);
  struct TCase {
    const char* name;
    std::vector<std::string> fragments;
  };
  // In the second case "tail" belongs to a line that is already past the limit, so it is dropped
  // rather than appended, and "after" then arrives whole.
  const TCase cases[] = {
      {"ended in the same message", {big + "\n"}},
      {"ended by a later fragment", {big, "tail\n"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTestReceiver component;
    for (const std::string& fragment : c.fragments)
      ff.av_log(raw_.get(), AV_LOG_INFO, "%s", fragment.c_str());
    ff.av_log(raw_.get(), AV_LOG_INFO, "after\n");
    EXPECT_EQ(component.Lines(), (std::vector<TLine>{{-1, 1, cut}, {-1, 1, prefix + "after"}}));
  }
}

TEST_F(LogRoutingTest, ClearLogDropsUnfinishedLines) {
  TTestReceiver component;
  ff.av_log(pcm_.get(), AV_LOG_INFO, "stale ");
  // ClearLog drops pcm_'s unfinished "stale " fragment, so the next line has raw_'s prefix and
  // none of the old text.
  ClearLog();
  ff.av_log(raw_.get(), AV_LOG_INFO, "fresh\n");
  EXPECT_EQ(component.Lines(),
            (std::vector<TLine>{{-1, 1, Prefix("rawvideo", raw_.get()) + "fresh"}}));
}

TEST(LogTextCut, NeverSplitsAUtf8Sequence) {
  // The limit falls inside a three-byte UTF-8 sequence, so the whole sequence is removed and
  // LogLineLimit - 1 bytes remain.
  const std::string text = std::string(LogLineLimit - 1, 'a') + "\xE4\xB8\xAD";  // "中"
  EXPECT_EQ(CutLogText(text), std::string(LogLineLimit - 1, 'a'));
  EXPECT_EQ(CutLogText(std::string(LogLineLimit + 5, 'a')).size(), LogLineLimit);
}

}  // namespace
