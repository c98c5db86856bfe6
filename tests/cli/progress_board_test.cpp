// The progress board's output for a terminal and for a pipe, driven with
// chosen times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/progress_board.h"
#include "cli/queue_run.h"

namespace {

using namespace std::chrono_literals;
using TClock = TProgressBoard::TClock;

// A stream into memory.
class TMemoryStream {
 public:
  // data_ and size_ are declared before file_, so they are already initialized when their
  // addresses are passed to open_memstream.
  TMemoryStream() : file_(open_memstream(&data_, &size_)) {}
  ~TMemoryStream() {
    // The stream is closed before its buffer is freed, because closing can still update data_ and
    // size_.
    std::fclose(file_);
    std::free(data_);
  }
  std::FILE* File() const { return file_; }
  // Flushing makes data_ and size_ cover everything written so far. The result is the whole text
  // since creation, which is why later checks use find with an offset or a suffix.
  std::string Text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

std::vector<TBoardRow> Rows(std::initializer_list<const char*> names) {
  std::vector<TBoardRow> rows;
  for (const char* name : names) {
    TBoardRow row;
    row.Name = name;
    // End lines print this Output after "->", so each row's output is "/out/" followed by its
    // name.
    row.Output = std::string("/out/") + name;
    rows.push_back(row);
  }
  return rows;
}

class ProgressBoardTest : public ::testing::Test {
 protected:
  TProgressBoard Board(bool terminal, TLogLevel level = llError) {
    // The last option, 1000, is the interval the first test relies on: lines are printed at 500 ms
    // and 1500 ms, but not at 900 ms.
    return TProgressBoard({out_.File(), err_.File(), terminal, level, 1000});
  }
  TMemoryStream out_, err_;
  // Every call receives t0_ plus a fixed offset, so the expected texts do not depend on how long
  // the test takes.
  const TClock::time_point t0_ = TClock::now();
};

TEST_F(ProgressBoardTest, PlainLinesAtMostOncePerInterval) {
  TProgressBoard board = Board(false);
  board.SetRows(Rows({"a.avi", "b.avi"}));
  // The first argument is how many rows run at once; with 1, only a.avi is converting.
  board.RunStarted(1, t0_);
  board.Tick(t0_ + 100ms);  // nothing reported yet
  board.Progress(0, 2000, 10000, t0_ + 500ms);
  board.Tick(t0_ + 500ms);
  board.Progress(0, 3000, 10000, t0_ + 900ms);
  board.Tick(t0_ + 900ms);  // too soon for another line
  board.Progress(0, 6000, 10000, t0_ + 1500ms);
  board.Tick(t0_ + 1500ms);
  // At 500 ms: 2000 / 500 = 4.0x, ETA 8000 / 4 = 2 s. At 1500 ms: 6000 / 1500 = 4.0x, ETA 4000 / 4
  // = 1 s.
  EXPECT_EQ(out_.Text(),
            "a.avi: 20% 00:00:02 / 00:00:10 4.0x ETA 00:00:02\n"
            "a.avi: 60% 00:00:06 / 00:00:10 4.0x ETA 00:00:01\n");
}

TEST_F(ProgressBoardTest, TheNextFileStartsWhenOneEnds) {
  TProgressBoard board = Board(false);
  board.SetRows(Rows({"a.avi", "b.avi", "c.avi"}));
  board.RunStarted(2, t0_);
  // Terminated takes the row, finished, failed, a message and the time. End lines appear in the
  // order of these calls, not the row order.
  board.Terminated(1, true, false, "", t0_ + 2s);
  board.Terminated(0, false, true, "broken", t0_ + 3s);
  // c.avi counts from 2 s, so at 4 s it has 1000 ms in 2000 ms: 0.5x, and an ETA of 3000 / 0.5 = 6
  // s.
  board.Progress(2, 1000, 4000, t0_ + 4s);
  board.Tick(t0_ + 4s);
  const auto rows = board.Rows();
  EXPECT_EQ(rows[0].State, rsFailed);
  EXPECT_EQ(rows[0].Message, "broken");
  EXPECT_EQ(rows[1].State, rsFinished);
  EXPECT_EQ(rows[2].State, rsConverting);
  // c.avi started when b.avi ended, two seconds before its first second.
  EXPECT_EQ(out_.Text(),
            "[完成] b.avi -> /out/b.avi\n"
            "[失败] a.avi\n"
            "c.avi: 25% 00:00:01 / 00:00:04 0.5x ETA 00:00:06\n");
}

TEST_F(ProgressBoardTest, LogLinesNameTheirFileAndKeepToTheLevel) {
  TProgressBoard board = Board(false, llError);
  board.SetRows(Rows({"a.avi"}));
  // At llError, error and llQuiet lines are written but llInfo is not. Row -1 is written without a
  // bracketed name.
  board.Log(0, llError, "cannot encode");
  board.Log(0, llQuiet, "task failed");
  board.Log(-1, llError, "no task");
  board.Log(0, llInfo, "too chatty");
  EXPECT_EQ(err_.Text(), "错误 [a.avi]: cannot encode\n错误 [a.avi]: task failed\n错误: no task\n");
  TProgressBoard verbose = Board(false, llInfo);
  verbose.SetRows(Rows({"a.avi"}));
  verbose.Log(0, llInfo, "stream mapping");
  // err_ already holds the first board's lines, so the check searches instead of comparing.
  EXPECT_NE(err_.Text().find("日志 [a.avi]: stream mapping\n"), std::string::npos);
}

TEST_F(ProgressBoardTest, TerminalBlockIsRedrawnInPlace) {
  TProgressBoard board = Board(true);
  board.SetRows(Rows({"a.avi", "b.avi"}));
  board.RunStarted(2, t0_);
  board.Tick(t0_ + 1s);
  const std::string first = out_.Text();
  // The first draw writes one line per row. Only later draws move the cursor up over the two lines
  // already drawn.
  EXPECT_EQ(first.find("\x1b[2A"), std::string::npos);  // nothing to move over yet
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 2);
  board.Tick(t0_ + 2s);
  EXPECT_NE(out_.Text().find("\x1b[2A", first.size()), std::string::npos);
  // A log line first takes the block away, so the two never mix.
  board.Log(0, llError, "oops");
  const std::string afterLog = out_.Text();
  // The last 8 bytes are ESC[2A (4 bytes), \r (1) and ESC[J (3), which together erase the two-line
  // block.
  EXPECT_EQ(afterLog.substr(afterLog.size() - 8), "\x1b[2A\r\x1b[J");
  board.Terminated(0, true, false, "", t0_ + 3s);
  board.Tick(t0_ + 3s);
  board.Close();
  const std::string end = out_.Text();
  EXPECT_NE(end.find("[完成] a.avi -> /out/a.avi\n"), std::string::npos);
  // Once a.avi has ended, only b.avi's line remains in the block, so Close moves up one line.
  EXPECT_EQ(end.substr(end.size() - 8), "\x1b[1A\r\x1b[J");  // the one line left is cleared
}

// A finished task whose source was incomplete ends "完成(不完整)" with its
// output and a warning line; the exit status counts it as done only when
// that was accepted.
TEST_F(ProgressBoardTest, AnIncompleteSourceEndsWithAWarning) {
  TProgressBoard board = Board(false);
  board.SetRows(Rows({"a.wav", "b.wav"}));
  board.RunStarted(2, t0_);
  // A finished row with a message is counted as finished but incomplete. Its end line is marked
  // 完成(不完整), and the message goes to err_ as a 警告 line.
  board.Terminated(0, true, false, "源文件不完整：文件在 10.0 秒处被截断", t0_);
  board.Terminated(1, true, false, "", t0_);
  const std::vector<TBoardRow> rows = board.Rows();
  EXPECT_EQ(rows[0].State, rsFinished);
  EXPECT_TRUE(rows[0].Incomplete);
  EXPECT_EQ(rows[1].State, rsFinished);
  EXPECT_FALSE(rows[1].Incomplete);
  EXPECT_NE(out_.Text().find("[完成(不完整)] a.wav -> /out/a.wav"), std::string::npos)
      << out_.Text();
  EXPECT_NE(err_.Text().find("警告 [a.wav]: 源文件不完整：文件在 10.0 秒处被截断"),
            std::string::npos)
      << err_.Text();

  // Any 失败 row fails the run. A 完成(不完整) row fails it only when incomplete sources are not
  // accepted.
  const struct {
    std::vector<const char*> statuses;
    bool accept;
    int status;
  } cases[] = {
      {{"完成", "完成"}, false, kExitOk},
      {{"完成", "完成(不完整)"}, false, kExitFailed},
      {{"完成", "完成(不完整)"}, true, kExitOk},
      {{"失败", "完成(不完整)"}, true, kExitFailed},
  };
  for (const auto& c : cases) {
    std::vector<TResultRow> table;
    for (const char* status : c.statuses) table.push_back({"f", status, {}, std::nullopt});
    EXPECT_EQ(ExitStatusOf(table, 0, c.accept), c.status);
  }
}

// A queue's run is rendered from its model: the status, speed and
// remaining time the window shows ("unknown" stays unknown, however long
// the row has run), the run's remaining time under the block, and each
// end line with the model's outcome.
TEST_F(ProgressBoardTest, AQueueRunShowsWhatTheModelSays) {
  TJobState converting;
  converting.Status = rsConverting;
  converting.Started = true;
  converting.Percent = 50;
  converting.ConvertedMs = 5000;
  converting.TotalMs = 10000;
  // converting has no speed or remaining time, so the board prints "-x" and no ETA even after 5 s.
  // measured gives 2.0x, and 2500 ms is shown as 00:00:02.
  TJobState measured = converting;
  measured.Speed = 2.0;
  measured.RemainingMs = 2500;

  TProgressBoard plain = Board(false);
  plain.SetRows(Rows({"a.avi", "b.avi"}));
  plain.Show(0, converting, t0_);
  plain.Show(1, measured, t0_);
  plain.Tick(t0_ + 5s);
  EXPECT_EQ(out_.Text(),
            "a.avi: 50% 00:00:05 / 00:00:10 -x ETA --:--:--\n"
            "b.avi: 50% 00:00:05 / 00:00:10 2.0x ETA 00:00:02\n");

  TMemoryStream terminalOut;
  TProgressBoard terminal({terminalOut.File(), err_.File(), true, llError, 1000});
  terminal.SetRows(Rows({"a.avi", "b.avi", "c.avi"}));
  terminal.Show(0, measured, t0_);
  // The run's remaining time is printed under the block as minutes:seconds, so 30000 ms gives
  // 0:30.
  terminal.ShowRun(30000);
  terminal.Tick(t0_ + 1s);
  EXPECT_NE(terminalOut.Text().find("全部剩余时间：0:30\n"), std::string::npos)
      << terminalOut.Text();

  const struct {
    TRowStatus Status;
    std::string Reason, Warning, Output;
    const char* Line;
  } ends[] = {
      {rsFinished, "", "", "/out/a(New_1).avi", "[完成] a.avi -> /out/a(New_1).avi\n"},
      {rsFinished, "", "源文件不完整", "/out/a.avi", "[完成(不完整)] a.avi -> /out/a.avi\n"},
      {rsFailed, "编码失败", "", "", "[失败] a.avi\n"},
      {rsStopped, "", "", "/out/a(未完成).avi", "[停止] a.avi -> /out/a(未完成).avi\n"},
  };
  for (const auto& e : ends) {
    TMemoryStream out;
    TProgressBoard board({out.File(), err_.File(), false, llError, 1000});
    board.SetRows(Rows({"a.avi"}));
    board.Show(0, converting, t0_);
    TJobState ended = converting;
    ended.Ended = true;
    ended.Status = e.Status;
    ended.Reason = e.Reason;
    ended.Warning = e.Warning;
    ended.Output = e.Output;
    board.Show(0, ended, t0_);
    // The repeated Show of an ended state writes nothing, so each case expects exactly one line.
    board.Show(0, ended, t0_);  // once ended, the row is not written again
    EXPECT_EQ(out.Text(), e.Line);
    const TBoardRow row = board.Rows()[0];
    EXPECT_EQ(row.State, e.Status);
    // Message is checked only for the failed case, whose reason becomes the row's message.
    if (e.Status == rsFailed) {
      EXPECT_EQ(row.Message, e.Reason);
    }
  }
}

}  // namespace
