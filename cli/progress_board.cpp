/*
 * Keeps one TBoardRow per task under one mutex and turns the run's events into output. RunStarted,
 * Progress, Terminated and Show move rows from ready to converting to an end state, each end
 * printing one line. On a terminal, the running rows form a block that Tick redraws in place.
 * EraseBlock clears that block before any other line is printed, and drawnLines_ tracks its
 * height. Without a terminal, Tick writes spaced plain lines instead.
 */
#include "cli/progress_board.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/display_format.h"

namespace {

// Falls back to 80 columns when the size cannot be read, as for a file or a pipe.
int TerminalWidth(std::FILE* out) {
  winsize size{};
  // A stream that converts to the terminal's code set has no descriptor of
  // its own; it writes to the standard output.
  const int fd = fileno(out) >= 0 ? fileno(out) : STDOUT_FILENO;
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

std::string BoardStatusText(const TBoardRow& row) {
  return row.State == rsFinished && row.Incomplete ? kIncompleteText : RowStatusText(row.State);
}

namespace {

// The model's speed and remaining time are copied only when they are non-negative, meaning known;
// otherwise those snapshot fields stay unset.
TProgressSnapshot SnapshotOf(const TBoardRow& row, std::int64_t elapsedMs) {
  TProgressSnapshot p{row.Name, row.CurrentMs, row.TotalMs, elapsedMs};
  if (row.Estimated) {
    p.Estimated = true;
    if (row.Speed >= 0) p.EstimatedSpeed = row.Speed;
    if (row.RemainingMs >= 0) p.EstimatedRemainingMs = row.RemainingMs;
  }
  return p;
}

}  // namespace

std::int64_t TProgressBoard::Since(TClock::time_point from, TClock::time_point now) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - from).count();
}

void TProgressBoard::SetRows(std::vector<TBoardRow> rows) {
  std::lock_guard g(lock_);
  rows_ = std::move(rows);
  // A new set of rows restarts the start order at task 0.
  nextToStart_ = 0;
}

void TProgressBoard::RunStarted(int concurrency, TClock::time_point now) {
  std::lock_guard g(lock_);
  // Mirrors the component starting tasks in index order. For example, concurrency 2 with three
  // rows marks rows 0 and 1 converting; row 2 waits for the first Terminated.
  for (int i = 0; i < concurrency; ++i) StartNextWaiting(now);
}

void TProgressBoard::StartNextWaiting(TClock::time_point now) {
  if (nextToStart_ >= int(rows_.size())) return;
  // nextToStart_ advances even past a row that is no longer ready, so a row that Progress or Show
  // already started is not started again.
  TBoardRow& row = rows_[nextToStart_++];
  if (row.State != rsReady) return;
  row.State = rsConverting;
  row.Started = now;
}

std::string TProgressBoard::NameOf(int task) const {
  return task >= 0 && task < int(rows_.size()) ? rows_[task].Name : std::string();
}

void TProgressBoard::Progress(int task, std::int64_t currentMs, std::int64_t totalMs,
                              TClock::time_point now) {
  std::lock_guard g(lock_);
  if (task < 0 || task >= int(rows_.size())) return;
  TBoardRow& row = rows_[task];
  if (row.State == rsReady) {  // started earlier than the board assumed
    row.State = rsConverting;
    row.Started = now;
  }
  row.CurrentMs = currentMs;
  row.TotalMs = totalMs;
  row.Reported = true;
}

void TProgressBoard::Terminated(int task, bool finished, bool exception, const std::string& message,
                                TClock::time_point now) {
  std::lock_guard g(lock_);
  if (task < 0 || task >= int(rows_.size())) return;
  // finished wins over exception, and neither means stopped. The message is kept only for a
  // finished or failed task, and a finished task with a message ends Incomplete.
  const TRowStatus state = finished ? rsFinished : exception ? rsFailed : rsStopped;
  EndRow(rows_[task], state, finished && !message.empty(),
         finished || exception ? message : std::string(), finished);
  // The component starts the next waiting task when one ends.
  StartNextWaiting(now);
}

void TProgressBoard::Show(int task, const TJobState& job, TClock::time_point now) {
  std::lock_guard g(lock_);
  if (task < 0 || task >= int(rows_.size())) return;
  TBoardRow& row = rows_[task];
  if (row.State != rsReady && row.State != rsConverting && row.State != rsPaused) return;  // ended
  row.Estimated = true;
  row.Speed = job.Speed;
  row.RemainingMs = job.RemainingMs;
  // Times come from the model only once it has a percentage and either has converted something or
  // reports converting, so a waiting job's zeroes do not replace earlier progress.
  if (job.Percent >= 0 && (job.ConvertedMs > 0 || job.Status == rsConverting)) {
    row.CurrentMs = job.ConvertedMs;
    row.TotalMs = job.TotalMs;
    row.Reported = row.Reported || job.Status == rsConverting;
  }
  // An end state from the model ends the row once; the guard above drops later Show calls for it.
  // A failed row prints no output path.
  if (job.Ended && job.Status != rsConverting && job.Status != rsPaused && job.Status != rsReady) {
    row.Output = job.Output;
    const bool incomplete = job.Status == rsFinished && !job.Warning.empty();
    EndRow(row, job.Status, incomplete, incomplete ? job.Warning : job.Reason,
           job.Status != rsFailed);
    return;
  }
  if (job.Started && row.State == rsReady) {
    row.State = rsConverting;
    row.Started = now;
  }
  if (job.Status == rsConverting || job.Status == rsPaused) row.State = job.Status;
}

void TProgressBoard::ShowRun(std::int64_t remainingMs) {
  std::lock_guard g(lock_);
  runEstimated_ = true;
  runRemainingMs_ = remainingMs;
}

void TProgressBoard::EndRow(TBoardRow& row, TRowStatus state, bool incomplete,
                            const std::string& message, bool showOutput) {
  row.State = state;
  row.Incomplete = state == rsFinished && incomplete;
  // Only failed and incomplete rows keep a message. A finished row's current time is set to its
  // total.
  if (state == rsFailed || row.Incomplete) row.Message = message;
  if (state == rsFinished && row.TotalMs > 0) row.CurrentMs = row.TotalMs;
  // The end line must follow the erase, or it would sit inside the block that the next redraw
  // overwrites.
  EraseBlock();
  std::string line = "[" + BoardStatusText(row) + "] " + row.Name;
  if (!row.Output.empty() && showOutput) line += " -> " + row.Output;
  // A failure's message has come through the log already; the reason in
  // Chinese follows in the final report.
  std::fprintf(options_.Out, "%s\n", line.c_str());
  std::fflush(options_.Out);
  if (row.Incomplete) {
    std::fprintf(options_.Err, "警告 [%s]: %s\n", row.Name.c_str(), message.c_str());
    std::fflush(options_.Err);
  }
}

void TProgressBoard::Log(int task, TLogLevel level, const std::string& message) {
  // Filtered lines return before taking the lock. Out is flushed first so that pending progress
  // text comes before this line on Err.
  if (level > options_.LogLevel || message.empty()) return;
  std::lock_guard g(lock_);
  std::fflush(options_.Out);
  EraseBlock();
  const std::string name = NameOf(task);
  const bool error = level <= llError;
  std::string line = error ? "错误" : "日志";
  if (!name.empty()) line += " [" + name + "]";
  line += ": " + message;
  std::fprintf(options_.Err, "%s\n", line.c_str());
  std::fflush(options_.Err);
}

void TProgressBoard::Note(const std::string& text) {
  std::lock_guard g(lock_);
  EraseBlock();
  std::fprintf(options_.Err, "%s\n", text.c_str());
  std::fflush(options_.Err);
}

void TProgressBoard::EraseBlock() {
  if (!options_.Terminal || drawnLines_ == 0) return;
  // Up to the block's first line, then clear to the end of the screen.
  std::fprintf(options_.Out, "\x1b[%dA\r\x1b[J", drawnLines_);
  std::fflush(options_.Out);
  drawnLines_ = 0;
}

void TProgressBoard::DrawBlock(TClock::time_point now) {
  const int width = TerminalWidth(options_.Out) - 1;  // no wrap, so the line count holds
  std::string block;
  int lines = 0;
  for (const TBoardRow& row : rows_) {
    if (row.State != rsConverting && row.State != rsPaused) continue;
    // Each line first clears the terminal line, so a shorter line leaves nothing of the previous
    // draw.
    block += "\r\x1b[2K" + ProgressLine(SnapshotOf(row, Since(row.Started, now)), width) + "\n";
    ++lines;
  }
  // The run's remaining time is drawn only while some row is running.
  if (runEstimated_ && lines > 0) {
    block += "\r\x1b[2K" + FitToWidth(RunRemainingLine(runRemainingMs_), width) + "\n";
    ++lines;
  }
  // The cursor returns to the old block's top, which the new block then overwrites. For example, 3
  // lines drawn before and 2 now leaves one stale line, which \x1b[J clears.
  if (drawnLines_ > 0) std::fprintf(options_.Out, "\x1b[%dA", drawnLines_);
  std::fputs(block.c_str(), options_.Out);
  if (lines < drawnLines_) std::fputs("\x1b[J", options_.Out);
  std::fflush(options_.Out);
  drawnLines_ = lines;
}

void TProgressBoard::Tick(TClock::time_point now) {
  std::lock_guard g(lock_);
  lastNow_ = now;
  if (options_.Terminal) {
    DrawBlock(now);
    return;
  }
  for (TBoardRow& row : rows_) {
    if (row.State != rsConverting || !row.Reported) continue;
    // Each converting row with a report gets a line at once, then at most one per PlainIntervalMs;
    // with 1000 ms and 200 ms ticks, that is every fifth tick.
    if (row.Printed && Since(row.LastPlainLine, now) < options_.PlainIntervalMs) continue;
    std::fprintf(options_.Out, "%s\n",
                 PlainProgressLine(SnapshotOf(row, Since(row.Started, now))).c_str());
    row.Printed = true;
    row.LastPlainLine = now;
  }
  std::fflush(options_.Out);
}

void TProgressBoard::Close() {
  std::lock_guard g(lock_);
  EraseBlock();
}

std::vector<TBoardRow> TProgressBoard::Rows() const {
  std::lock_guard g(lock_);
  // Returns a copy, so callers read the rows without holding the lock.
  return rows_;
}
