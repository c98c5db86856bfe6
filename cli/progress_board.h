// What the command line shows while a queue converts: one progress line per
// running file (redrawn in place on a terminal, periodic plain lines
// otherwise), engine errors with the file they belong to, and each file's
// outcome. The converter's events arrive on worker threads and the main
// thread ticks the display: every member takes the board's lock, and only
// the board writes to the streams while it is in use.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/engine_types.h"

// rsIncomplete: finished, but its source held less than it declares or
// changed while it was converted; the output is kept.
enum TRowState : int { rsWaiting, rsRunning, rsFinished, rsFailed, rsStopped, rsIncomplete };

// "完成", "失败", "停止", "完成(不完整)" for the end states; "等待",
// "转换中..." otherwise.
const char* RowStateText(TRowState state);

struct TBoardRow {
  std::string Name;    // shown on progress and error lines
  std::string Output;  // the output file
  TRowState State = rsWaiting;
  std::string Message;  // why it failed, or (rsIncomplete) what the source lacks
  std::int64_t CurrentMs = 0;
  std::int64_t TotalMs = -1;
  std::chrono::steady_clock::time_point Started{};
  std::chrono::steady_clock::time_point LastPlainLine{};
  bool Reported = false;  // a progress report has arrived
  bool Printed = false;   // a plain line has been written
};

struct TBoardOptions {
  std::FILE* Out = stdout;
  std::FILE* Err = stderr;
  bool Terminal = false;  // Out is a terminal: redraw in place
  TLogLevel LogLevel = llError;  // lines above it are not shown
  int PlainIntervalMs = 1000;
};

class TProgressBoard {
 public:
  using TClock = std::chrono::steady_clock;

  explicit TProgressBoard(TBoardOptions options) : options_(options) {}

  // Rows by task index.
  void SetRows(std::vector<TBoardRow> rows);
  // The run starts `concurrency` tasks at once, in task order, and the next
  // one each time a task ends; their start times follow from that.
  void RunStarted(int concurrency, TClock::time_point now);

  void Progress(int task, std::int64_t currentMs, std::int64_t totalMs, TClock::time_point now);
  // message: why it failed, or for a finished task the warning that its
  // source was incomplete (the row then ends rsIncomplete).
  void Terminated(int task, bool finished, bool exception, const std::string& message,
                  TClock::time_point now);
  // For a run that tells when each task starts: the task starts now.
  void Started(int task, TClock::time_point now);
  // For such a run: the task ended in `state`; output is where its output
  // is now (empty: none). message: why it failed, or the rsIncomplete warning.
  void Ended(int task, TRowState state, const std::string& message, const std::string& output);
  void Log(int task, TLogLevel level, const std::string& message);
  // A line of the program itself, on Err.
  void Note(const std::string& text);

  // Redraws (terminal) or writes the plain lines that are due.
  void Tick(TClock::time_point now);
  // Leaves the display clean for what follows.
  void Close();

  std::vector<TBoardRow> Rows() const;

 private:
  // Caller holds lock_.
  void EraseBlock();
  void DrawBlock(TClock::time_point now);
  void StartNextWaiting(TClock::time_point now);
  void EndRow(TBoardRow& row, TRowState state, const std::string& message, bool showOutput);
  std::string NameOf(int task) const;
  static std::int64_t Since(TClock::time_point from, TClock::time_point now);

  TBoardOptions options_;
  mutable std::mutex lock_;
  std::vector<TBoardRow> rows_;
  int nextToStart_ = 0;
  int drawnLines_ = 0;  // lines of the block now on the terminal
  TClock::time_point lastNow_{};
};
