// Conversion events of the main window. The queue raises them on worker
// threads; the model (jobs/queue_model.h) only posts each to the
// user-interface thread and returns, so a worker never waits for this
// thread (which may itself be waiting inside a stop). Applied there, they
// change the model, and the window paints what changed.
#include <QComboBox>
#include <QLabel>
#include <QMetaObject>
#include <chrono>

#include "app/main_window.h"
#include "app/main_window_tables.h"
#include "app/queue_list.h"
#include "jobs/queue_model.h"
#include "services/error_display.h"

namespace {

std::int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void TForm1::BindQueueEvents() {
  model_->OnRowChanged = [this](int row) { PaintRow(row); };
  model_->OnRunChanged = [this] { PaintRun(); };
  model_->OnJobEnded = [this](int row, const TJobEnd& end) { LogJobEnd(row, end); };
  model_->OnRunEnded = [this](bool stopped, const TRunSummary& summary) {
    RunEnded(stopped, summary);
  };
  // Queued with the window as context: a call still waiting when the window
  // is gone is dropped by Qt; one that arrives after the model was detached
  // is dropped by the model.
  model_->Attach([this](std::function<void()> work) {
    QMetaObject::invokeMethod(
        this, [work = std::move(work)] { GuardedCall(work); }, Qt::QueuedConnection);
  });
}

void TForm1::UnbindQueueEvents() {
  model_->Detach();
  model_->OnRowChanged = nullptr;
  model_->OnRunChanged = nullptr;
  model_->OnJobEnded = nullptr;
  model_->OnRunEnded = nullptr;
}

void TForm1::JobProgress(TJobId job, std::int64_t convertedMs, std::int64_t totalMs) {
  model_->ApplyProgress(job, convertedMs, totalMs, SteadyNowMs());
}

void TForm1::JobEnded(TJobId job, const TJobEnd& end) {
  model_->ApplyEnded(job, end, SteadyNowMs());
}

void TForm1::LogJobEnd(int row, const TJobEnd& end) {
  if (end.Outcome == joFinished && !end.Warning.empty()) {
    LogBuffer().AppendEvent(row, llInfo, end.Warning);
  } else if (end.Outcome == joFailed) {
    // The component's own text beside the cause in Chinese the row shows.
    const std::string& shown = end.UserReason.empty() ? end.Reason : end.UserReason;
    LogBuffer().AppendEvent(row, llError, end.Reason);
    if (shown != end.Reason) LogBuffer().AppendEvent(row, llError, shown);
  }
}

void TForm1::PaintRun() {
  ApplyState(CurrentState());
  if (model_->RunGoing()) {
    // The run's remaining time while it goes on, its outcome once it ended.
    runLabel_->setText(QString::fromStdString(RunRemainingLine(model_->RunRemainingMs())));
  } else if (model_->RunEndCount() == 0) {
    runLabel_->clear();
  }
}

void TForm1::RunEnded(bool stopped, const TRunSummary& summary) {
  ++runEndCount_;
  runLabel_->setText(QString::fromStdString(SummaryText(summary)));
  ApplyState(CurrentState());
  AfterQueue(stopped, summary.Finished > 0);
}
