#include "cli/queue_run.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>

#include "engine/output/packet_writer.h"
#include "jobs/failure_reasons.h"

namespace {

// How often the display is refreshed while the run goes on.
constexpr int kTickMs = 200;

bool Unended(TRowStatus state) {
  return state == rsReady || state == rsConverting || state == rsPaused;
}

// The main thread's inbox of the queue's events: workers post, the main
// thread applies them to the model between its ticks.
class TOwnerInbox {
 public:
  explicit TOwnerInbox(TStopSignal& stop) : stop_(stop) {}
  TQueueModel::TPoster Poster() {
    return [this](std::function<void()> work) {
      {
        std::lock_guard g(lock_);
        work_.push_back(std::move(work));
      }
      stop_.Wake();
    };
  }
  void Drain() {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard g(lock_);
      work.swap(work_);
    }
    for (const auto& w : work) w();
  }

 private:
  TStopSignal& stop_;
  std::mutex lock_;
  std::vector<std::function<void()>> work_;
};

// Ticks the board until the run has ended; the first stop signal calls
// stopRun, which returns once every task has ended. drain applies what
// came meanwhile.
void WaitForRunEnd(TProgressBoard& board, TStopSignal& stop, const std::function<bool()>& ended,
                   const std::function<void()>& stopRun, const std::function<void()>& drain = {}) {
  bool stopping = false;
  while (!ended()) {
    if (stop.Wait(kTickMs) && !stopping && stop.Interrupted()) {
      stopping = true;
      board.Note("正在停止转换...");
      stopRun();
    }
    if (drain) drain();
    board.Tick(TProgressBoard::TClock::now());
  }
  board.Close();
}

// Rows that did not reach an end state were stopped.
std::vector<TBoardRow> EndedRows(const TProgressBoard& board) {
  std::vector<TBoardRow> rows = board.Rows();
  for (TBoardRow& row : rows)
    if (Unended(row.State)) row.State = rsStopped;
  return rows;
}

}  // namespace

TQueueOutcome RunJobs(TConversionQueue& queue, const TStartOptions& options, TProgressBoard& board,
                      std::vector<TBoardRow> rows, TStopSignal& stop, TStartResult& started) {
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
  // The board renders the queue's model, changed on this thread only.
  TQueueModel model(queue);
  TOwnerInbox inbox(stop);
  bool ended = false;
  model.OnRowChanged = [&](int r) {
    if (r >= 0 && r < model.RowCount())
      board.Show(r, model.JobAt(r), TProgressBoard::TClock::now());
  };
  model.OnRunChanged = [&] { board.ShowRun(model.RunRemainingMs()); };
  model.OnRunEnded = [&](bool, const TRunSummary&) { ended = true; };
  model.Attach(inbox.Poster());
  // Log lines go straight to the board, which takes its own lock.
  queue.OnJobLog = [&](TJobId id, TLogLevel level, const std::string& text) {
    board.Log(row(id), level, text);
  };

  started = model.Start(options);
  if (!started.Ok) ended = true;
  WaitForRunEnd(
      board, stop, [&] { return ended; }, [&] { model.Stop(); }, [&] { inbox.Drain(); });
  inbox.Drain();  // what a refused start raised
  // No event may reach the handlers once their captures are gone.
  model.Detach();
  queue.OnJobLog = nullptr;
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
    const std::string shown = exception                  ? UserFailureReason(msg, context)
                              : finished && !msg.empty() ? IncompleteSourceWarning(msg)
                                                         : msg;
    board.Terminated(index, finished, exception, shown, TProgressBoard::TClock::now());
  };

  const int threads = std::max(1, std::min(concurrency, count));
  board.RunStarted(threads, TProgressBoard::TClock::now());
  vcl.StartConvert(threads);
  WaitForRunEnd(
      board, stop, [&] { return ended.load(); }, [&] { vcl.StopConvert(); });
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
    if (Unended(row.State)) row.State = rsStopped;
  return outcome;
}

TResultRow ResultRowOf(const TBoardRow& row, const std::string& file) {
  TResultRow result{file, BoardStatusText(row), {}, std::nullopt};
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
    if (row.Status == RowStatusText(rsFinished)) continue;
    if (acceptIncomplete && row.Status == kIncompleteText) continue;
    return kExitFailed;
  }
  return kExitOk;
}

void PrintIncompleteNote(const std::vector<TResultRow>& rows, bool acceptIncomplete) {
  if (acceptIncomplete) return;
  for (const TResultRow& row : rows)
    if (row.Status == kIncompleteText) {
      std::fputs(
          "提示: 有文件的源文件不完整, 它的输出已保留; 用 --accept-incomplete 把它算作完成\n",
          stderr);
      return;
    }
}
