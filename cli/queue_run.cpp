#include "cli/queue_run.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>

#include "engine/output/packet_writer.h"
#include "jobs/failure_reasons.h"

namespace {

// How often the display is refreshed while the run goes on.
constexpr int kTickMs = 200;

TRowState RowStateOf(TJobOutcome outcome) {
  static constexpr TRowState kStates[] = {rsFinished, rsFailed, rsStopped};
  return kStates[outcome];
}

// Ticks the board until the run has ended; the first stop signal calls
// stopRun, which returns once every task has ended.
void WaitForRunEnd(TProgressBoard& board, TStopSignal& stop, const std::atomic<bool>& ended,
                   const std::function<void()>& stopRun) {
  bool stopping = false;
  while (!ended) {
    if (stop.Wait(kTickMs) && !stopping) {
      stopping = true;
      board.Note("正在停止转换...");
      stopRun();
    }
    board.Tick(TProgressBoard::TClock::now());
  }
  board.Close();
}

// Rows that did not reach an end state were stopped.
std::vector<TBoardRow> EndedRows(const TProgressBoard& board) {
  std::vector<TBoardRow> rows = board.Rows();
  for (TBoardRow& row : rows)
    if (row.State == rsWaiting || row.State == rsRunning) row.State = rsStopped;
  return rows;
}

}  // namespace

TQueueOutcome RunJobs(TConversionQueue& queue, const TStartOptions& options,
                      TProgressBoard& board, std::vector<TBoardRow> rows, TStopSignal& stop,
                      TStartResult& started) {
  TQueueOutcome outcome;
  board.SetRows(std::move(rows));
  std::map<TJobId, int> rowOf;
  for (const TQueueRow& row : queue.Rows()) rowOf[row.Id] = queue.RowOf(row.Id);
  const auto row = [&rowOf](TJobId id) {
    const auto at = rowOf.find(id);
    return at == rowOf.end() ? -1 : at->second;
  };
  if (stop.Interrupted()) {
    outcome.Rows = EndedRows(board);
    outcome.Interrupted = true;
    outcome.Signal = stop.Signal();
    return outcome;
  }
  std::atomic<bool> ended{false};
  queue.OnJobStarted = [&](TJobId id) { board.Started(row(id), TProgressBoard::TClock::now()); };
  queue.OnJobProgress = [&](TJobId id, std::int64_t current, std::int64_t total, int) {
    board.Progress(row(id), current, total, TProgressBoard::TClock::now());
  };
  queue.OnJobLog = [&](TJobId id, TLogLevel level, const std::string& text) {
    board.Log(row(id), level, text);
  };
  queue.OnJobEnded = [&](TJobId id, const TJobEnd& end) {
    const bool incomplete = end.Outcome == joFinished && !end.Warning.empty();
    board.Ended(row(id), incomplete ? rsIncomplete : RowStateOf(end.Outcome),
                incomplete ? end.Warning : end.UserReason, end.OutputPath);
  };
  queue.OnRunEnded = [&](bool) {
    ended = true;
    stop.Wake();
  };

  started = queue.Start(options);
  if (!started.Ok) ended = true;
  WaitForRunEnd(board, stop, ended, [&] { queue.Stop(); });
  // No event may reach the handlers once their captures are gone.
  queue.OnJobStarted = nullptr;
  queue.OnJobProgress = nullptr;
  queue.OnJobLog = nullptr;
  queue.OnJobEnded = nullptr;
  queue.OnRunEnded = nullptr;
  outcome.Interrupted = stop.Interrupted();
  outcome.Signal = stop.Signal();
  outcome.Rows = EndedRows(board);
  return outcome;
}

TQueueOutcome RunQueue(TFFmpegVCL& vcl, TProgressBoard& board, std::vector<TBoardRow> rows,
                       int concurrency, TStopSignal& stop) {
  TQueueOutcome outcome;
  const int count = int(rows.size());
  board.SetRows(std::move(rows));
  if (count == 0 || stop.Interrupted()) {
    outcome.Rows = board.Rows();
    for (TBoardRow& row : outcome.Rows) row.State = rsStopped;
    outcome.Interrupted = stop.Interrupted();
    outcome.Signal = stop.Signal();
    return outcome;
  }
  std::atomic<bool> ended{false};
  outcome.WrittenPackets.assign(std::size_t(count), 0);
  // What a failure's reason draws on: the last library error line and the
  // converted time of each task (the events come one at a time).
  std::vector<TFailureContext> contexts(static_cast<std::size_t>(count));
  vcl.OnLog = [&](int index, TLogLevel level, const std::string& msg) {
    if (level == llError && index >= 0 && index < count)
      contexts[std::size_t(index)].LibraryLine = msg;
    board.Log(index, level, msg);
  };
  vcl.OnProgress = [&](int index, int, int, int current, float, float, std::int64_t, int total) {
    if (index >= 0 && index < count) contexts[std::size_t(index)].ConvertedMs = current;
    board.Progress(index, current, total, TProgressBoard::TClock::now());
  };
  vcl.OnTerminate = [&](int index, bool finished, bool exception, const std::string& msg) {
    if (index < 0) {
      ended = true;
      stop.Wake();
      return;
    }
    try {
      if (index < count)
        outcome.WrittenPackets[std::size_t(index)] = WrittenOutputPackets(vcl.Tasks.Get(index), 0);
    } catch (const std::exception&) {
      // No such task: it wrote nothing.
    }
    // The reason in Chinese; the engine's own text came through the log.
    const TFailureContext context =
        index < count ? contexts[std::size_t(index)] : TFailureContext{};
    const std::string shown = exception                 ? UserFailureReason(msg, context)
                              : finished && !msg.empty() ? IncompleteSourceWarning(msg)
                                                         : msg;
    board.Terminated(index, finished, exception, shown, TProgressBoard::TClock::now());
  };

  const int threads = std::max(1, std::min(concurrency, count));
  board.RunStarted(threads, TProgressBoard::TClock::now());
  vcl.StartConvert(threads);
  WaitForRunEnd(board, stop, ended, [&] { vcl.StopConvert(); });
  outcome.Interrupted = stop.Interrupted();
  outcome.Signal = stop.Signal();
  // No event may reach the handlers once their captures are gone.
  vcl.OnLog = nullptr;
  vcl.OnProgress = nullptr;
  vcl.OnTerminate = nullptr;
  // Frees the tasks: a task that never started removes its empty output.
  vcl.ClearTasks();
  outcome.Rows = board.Rows();
  for (TBoardRow& row : outcome.Rows)
    if (row.State == rsWaiting || row.State == rsRunning) row.State = rsStopped;
  return outcome;
}

TResultRow ResultRowOf(const TBoardRow& row, const std::string& file) {
  TResultRow result{file, RowStateText(row.State), {}, std::nullopt};
  std::error_code ec;
  if (row.Output.empty()) return result;
  const auto size = std::filesystem::file_size(std::filesystem::path(row.Output), ec);
  if (ec) return result;  // never written, or removed again as empty
  result.Output = row.Output;
  result.Size = std::int64_t(size);
  return result;
}

int ExitStatusOf(const std::vector<TResultRow>& rows, int stopSignal, bool acceptIncomplete) {
  if (stopSignal != 0) return 128 + stopSignal;
  for (const TResultRow& row : rows) {
    if (row.Status == RowStateText(rsFinished)) continue;
    if (acceptIncomplete && row.Status == RowStateText(rsIncomplete)) continue;
    return kExitFailed;
  }
  return kExitOk;
}

void PrintIncompleteNote(const std::vector<TResultRow>& rows, bool acceptIncomplete) {
  if (acceptIncomplete) return;
  for (const TResultRow& row : rows)
    if (row.Status == RowStateText(rsIncomplete)) {
      std::fputs("提示: 有文件的源文件不完整, 它的输出已保留; 用 --accept-incomplete 把它算作完成\n",
                 stderr);
      return;
    }
}
