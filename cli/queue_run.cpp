#include "cli/queue_run.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>


namespace {

// How often the display is refreshed while the run goes on.
constexpr int kTickMs = 200;

}  // namespace

TQueueOutcome RunQueue(TFFmpegVCL& vcl, TProgressBoard& board, std::vector<TBoardRow> rows,
                       int concurrency, TStopSignal& stop) {
  TQueueOutcome outcome;
  const int count = int(rows.size());
  board.SetRows(std::move(rows));
  if (count == 0 || stop.Interrupted()) {
    outcome.Rows = board.Rows();
    for (TBoardRow& row : outcome.Rows) row.State = rsStopped;
    outcome.Interrupted = stop.Interrupted();
    return outcome;
  }
  std::atomic<bool> ended{false};
  vcl.OnLog = [&](int index, TLogLevel level, const std::string& msg) { board.Log(index, level, msg); };
  vcl.OnProgress = [&](int index, int, int, int current, float, float, std::int64_t, int total) {
    board.Progress(index, current, total, TProgressBoard::TClock::now());
  };
  vcl.OnTerminate = [&](int index, bool finished, bool exception, const std::string& msg) {
    if (index < 0) {
      ended = true;
      stop.Wake();
      return;
    }
    board.Terminated(index, finished, exception, msg, TProgressBoard::TClock::now());
  };

  const int threads = std::max(1, std::min(concurrency, count));
  board.RunStarted(threads, TProgressBoard::TClock::now());
  vcl.StartConvert(threads);
  bool stopping = false;
  while (!ended) {
    if (stop.Wait(kTickMs) && !stopping) {
      stopping = true;
      board.Note("正在停止转换...");
      vcl.StopConvert();  // returns once every task has terminated
    }
    board.Tick(TProgressBoard::TClock::now());
  }
  board.Close();
  outcome.Interrupted = stop.Interrupted();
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

int ExitStatusOf(const std::vector<TResultRow>& rows, bool interrupted) {
  if (interrupted) return kExitInterrupted;
  for (const TResultRow& row : rows)
    if (row.Status != RowStateText(rsFinished)) return kExitFailed;
  return kExitOk;
}
