// What the command line shows while a queue converts: one progress line per
// running file (redrawn in place on a terminal, periodic plain lines
// otherwise), engine errors with the file they belong to, and each file's
// outcome. A queue's run is rendered from its model (jobs/queue_model.h):
// the same statuses, speeds and remaining times the window shows; a bare
// converter's events drive the rows directly. Events may arrive on worker
// threads and the main thread ticks the display: every member takes the
// board's lock, and only the board writes to the streams while it is in use.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/engine_types.h"
#include "jobs/queue_model.h"

// A finished row whose source held less than it declares or changed while
// it was converted; the output is kept.
inline constexpr const char* kIncompleteText = "完成(不完整)";

struct TBoardRow {
  std::string Name;    // shown on progress and error lines
  std::string Output;  // the output file
  TRowStatus State = rsReady;
  bool Incomplete = false;  // finished from an incomplete source
  std::string Message;      // why it failed, or (Incomplete) what the source lacks
  std::int64_t CurrentMs = 0;
  std::int64_t TotalMs = -1;
  // From the model's estimate (Estimated); < 0 unknown. Without a model the
  // board measures the row itself.
  bool Estimated = false;
  double Speed = -1;
  std::int64_t RemainingMs = -1;
  std::chrono::steady_clock::time_point Started{};
  std::chrono::steady_clock::time_point LastPlainLine{};
  bool Reported = false;  // a progress report has arrived
  bool Printed = false;   // a plain line has been written
};

// The row's status text: the model's, "完成(不完整)" for an incomplete one.
std::string BoardStatusText(const TBoardRow& row);

struct TBoardOptions {
  std::FILE* Out = stdout;
  std::FILE* Err = stderr;
  bool Terminal = false;         // Out is a terminal: redraw in place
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
  // source was incomplete (the row then ends finished, Incomplete).
  void Terminated(int task, bool finished, bool exception, const std::string& message,
                  TClock::time_point now);
  // A queue's run: the task's row as the model has it now (its end line is
  // written once it has ended), and the whole run's remaining time.
  void Show(int task, const TJobState& job, TClock::time_point now);
  void ShowRun(std::int64_t remainingMs);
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
  void EndRow(TBoardRow& row, TRowStatus state, bool incomplete, const std::string& message,
              bool showOutput);
  std::string NameOf(int task) const;
  static std::int64_t Since(TClock::time_point from, TClock::time_point now);

  TBoardOptions options_;
  mutable std::mutex lock_;
  std::vector<TBoardRow> rows_;
  int nextToStart_ = 0;
  int drawnLines_ = 0;  // lines of the block now on the terminal
  TClock::time_point lastNow_{};
  std::int64_t runRemainingMs_ = -1;
  bool runEstimated_ = false;  // a model tells the run's remaining time
};
