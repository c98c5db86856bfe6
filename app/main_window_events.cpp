// Conversion events of the main window. The queue raises them on worker
// threads; each handler here only posts the row update to the
// user-interface thread and returns, so a worker never waits for this
// thread (which may itself be waiting inside a stop).
#include <QComboBox>
#include <QMetaObject>

#include "app/main_window.h"
#include "app/main_window_tables.h"
#include "app/progress_delegate.h"
#include "app/queue_list.h"
#include "services/error_display.h"

namespace {

template <typename F>
void Post(TForm1* window, const bool& bound, F work) {
  // Queued with the window as context: a call still waiting when the window
  // is gone is dropped by Qt; one that arrives after the window unbound its
  // events is dropped here.
  QMetaObject::invokeMethod(
      window,
      [&bound, work = std::move(work)] {
        if (bound) GuardedCall(work);
      },
      Qt::QueuedConnection);
}

}  // namespace

void TForm1::BindQueueEvents() {
  eventsBound_ = true;
  queue_->OnJobProgress = [this](TJobId job, std::int64_t convertedMs, std::int64_t totalMs, int) {
    Post(this, eventsBound_, [this, job, convertedMs, totalMs] { JobProgress(job, convertedMs, totalMs); });
  };
  queue_->OnJobEnded = [this](TJobId job, const TJobEnd& end) {
    Post(this, eventsBound_, [this, job, end] { JobEnded(job, end); });
  };
  queue_->OnRunEnded = [this](bool) { Post(this, eventsBound_, [this] { RunEnded(); }); };
}

void TForm1::UnbindQueueEvents() {
  eventsBound_ = false;
  queue_->OnJobProgress = nullptr;
  queue_->OnJobEnded = nullptr;
  queue_->OnRunEnded = nullptr;
}

void TForm1::JobProgress(TJobId job, std::int64_t convertedMs, std::int64_t totalMs) {
  const int row = RowOfJob(job);
  if (row < 0) return;
  list_->item(row, qcTime)->setText(QString::number(convertedMs / 1000) + QString::fromUtf8(kSecondsSuffix));
  // A report that was on its way when the queue paused must not show the
  // row as converting again.
  SetStatus(row, PausedFlag ? rsPaused : rsConverting);
  list_->SetWarning(row, QString());  // an earlier run's
  list_->item(row, qcProgress)->setData(kProgressRole, ProgressPercent(convertedMs, totalMs));
}

void TForm1::JobEnded(TJobId job, const TJobEnd& end) {
  const int row = RowOfJob(job);
  if (row < 0) return;
  QTableWidgetItem* number = list_->item(row, qcNumber);
  number->setData(Qt::UserRole + 1, int(end.Outcome));
  if (end.Outcome == joFinished) {
    list_->item(row, qcProgress)->setData(kProgressRole, 100);
    SetStatus(row, rsFinished);
    // Finished from an incomplete source: "完成" with the warning sign,
    // the reason in the tooltip and in the log.
    list_->SetWarning(row, QString::fromStdString(end.Warning));
    if (!end.Warning.empty()) LogBuffer().AppendEvent(row, llInfo, end.Warning);
  } else if (end.Outcome == joFailed) {
    // A failure is shown as one, with its cause in Chinese; the component's
    // own text goes to the log beside it.
    const std::string& shown = end.UserReason.empty() ? end.Reason : end.UserReason;
    SetStatus(row, rsFailed, QString::fromStdString(shown));
    LogBuffer().AppendEvent(row, llError, end.Reason);
    if (shown != end.Reason) LogBuffer().AppendEvent(row, llError, shown);
  }
}

void TForm1::RunEnded() {
  ++runEndCount_;
  PausedFlag = false;  // the queue is no longer paused once its run is over
  ApplyState(wsReady);
  if (StoppedFlag) {
    const QString converting = QString::fromUtf8(kRowStatusTexts[rsConverting]);
    const QString paused = QString::fromUtf8(kRowStatusTexts[rsPaused]);
    for (int row = 0; row < list_->rowCount(); ++row) {
      const QString status = CellText(row, qcStatus);
      if (status == converting || status == paused) SetStatus(row, rsStopped);
    }
  } else if (const int row = list_->SelectedRow(); row >= 0) {
    // Only a job that finished is shown as finished.
    const QVariant outcome = list_->item(row, qcNumber)->data(Qt::UserRole + 1);
    if (outcome.isValid() && outcome.toInt() == joFinished) {
      SetStatus(row, rsFinished, list_->Warning(row));
    }
  }
  switch (TAfterQueueAction(afterQueue_->currentIndex())) {
    case aqNothing:
      break;
    case aqShutDown:
      Button18Click();
      break;
    case aqOpenFolder:
      Button20Click();
      break;
  }
}
