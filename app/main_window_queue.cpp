// The queue commands of the main window: rows, start, pause, resume, stop,
// and the enable table.
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <stdexcept>

#include "app/main_window.h"
#include "app/main_window_side_button.h"
#include "app/main_window_tables.h"
#include "app/progress_delegate.h"
#include "app/queue_list.h"

namespace {

QString UpperExtension(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).suffix().toUpper();
}

void Switch(QWidget* widget, TSwitch s) {
  if (s != swKeep) widget->setEnabled(s == swOn);
}

void Switch(QAction* action, TSwitch s) {
  if (s != swKeep) action->setEnabled(s == swOn);
}

TSwitch Read(bool on) { return on ? swOn : swOff; }

}  // namespace

// ---- States ----------------------------------------------------------------

void TForm1::ApplyState(TWindowState state) {
  const TStateLine& line = StateLine(state);
  Switch(ToolAction("添加"), line.Add);
  Switch(ToolAction("删除"), line.Remove);
  Switch(ToolAction("清空"), line.Clear);
  Switch(ToolAction("转换"), line.Start);
  Switch(ToolAction("暂停"), line.Pause);
  Switch(ToolAction("停止"), line.Stop);
  if (line.Side != swKeep)
    for (int i = 0; i < kSwitchedSideButtons; ++i) side_[i]->SetActive(line.Side == swOn);
  for (QWidget* control : {static_cast<QWidget*>(browseButton_), static_cast<QWidget*>(existingOutput_),
                           static_cast<QWidget*>(cpuUse_), static_cast<QWidget*>(simultaneous_)})
    Switch(control, line.Settings);
}

TStateLine TForm1::ReadState(TWindowState state) const {
  const TStateLine& want = StateLine(state);
  TStateLine seen{state,
                  Read(ToolAction("添加")->isEnabled()),
                  Read(ToolAction("删除")->isEnabled()),
                  Read(ToolAction("清空")->isEnabled()),
                  Read(ToolAction("转换")->isEnabled()),
                  Read(ToolAction("暂停")->isEnabled()),
                  Read(ToolAction("停止")->isEnabled()),
                  Read(side_[kSideUp]->IsActive()),
                  Read(browseButton_->isEnabled())};
  // Side buttons and settings read as one only when all of them agree.
  for (int i = 0; i < kSwitchedSideButtons; ++i)
    if (side_[i]->IsActive() != side_[kSideUp]->IsActive()) seen.Side = swKeep;
  for (QWidget* control : {static_cast<QWidget*>(existingOutput_), static_cast<QWidget*>(cpuUse_),
                           static_cast<QWidget*>(simultaneous_)})
    if (control->isEnabled() != browseButton_->isEnabled()) seen.Settings = swKeep;
  // What the table leaves unchanged is reported as the table says.
  auto keep = [](TSwitch w, TSwitch& s) {
    if (w == swKeep) s = swKeep;
  };
  keep(want.Start, seen.Start);
  keep(want.Pause, seen.Pause);
  keep(want.Settings, seen.Settings);
  return seen;
}

void TForm1::SetCommandsFromRowCount() { ApplyState(list_->rowCount() > 0 ? wsReady : wsEmpty); }

// ---- Rows ------------------------------------------------------------------

QString TForm1::CellText(int row, TQueueColumn column) const {
  const QTableWidgetItem* item = list_->item(row, column);
  return item ? item->text() : QString();
}

QString TForm1::StatusToolTip(int row) const {
  const QTableWidgetItem* item = list_->item(row, qcStatus);
  return item ? item->toolTip() : QString();
}

int TForm1::ProgressValue(int row) const {
  const QTableWidgetItem* item = list_->item(row, qcProgress);
  const QVariant value = item ? item->data(kProgressRole) : QVariant();
  return value.isValid() ? value.toInt() : -1;
}

void TForm1::SetStatus(int row, TRowStatus status, const QString& toolTip) {
  QTableWidgetItem* item = list_->item(row, qcStatus);
  if (!item) return;
  item->setText(QString::fromUtf8(kRowStatusTexts[status]));
  item->setToolTip(toolTip);
}

void TForm1::Renumber() {
  for (int row = 0; row < list_->rowCount(); ++row)
    if (QTableWidgetItem* item = list_->item(row, qcNumber)) item->setText(QString::number(row + 1));
}

int TForm1::RowOfJob(TJobId job) const {
  for (int row = 0; row < list_->rowCount(); ++row) {
    const QTableWidgetItem* item = list_->item(row, qcNumber);
    if (item && item->data(Qt::UserRole).toLongLong() == job) return row;
  }
  return -1;
}

void TForm1::ShowAddedRow(int row, bool select) {
  const std::vector<TQueueRow> rows = queue_->Rows();
  if (row < 0 || row >= int(rows.size())) return;
  const TQueueRow& job = rows[row];
  list_->insertRow(row);
  const QString texts[] = {QString::number(row + 1),
                           QString::fromStdString(job.Source),
                           UpperExtension(job.Source),
                           UpperExtension(job.Output),
                           "0",
                           QString(),
                           QString::fromUtf8(kRowStatusTexts[rsReady])};
  for (int c = 0; c < int(kQueueColumns.size()); ++c) {
    auto* item = new QTableWidgetItem(texts[c]);
    if (c == qcSource) item->setToolTip(texts[c]);
    list_->setItem(row, c, item);
  }
  list_->item(row, qcNumber)->setData(Qt::UserRole, qlonglong(job.Id));
  Renumber();
  if (select) {
    list_->SelectRow(row);
  } else if (list_->currentRow() < 0) {
    list_->setCurrentCell(0, 0, QItemSelectionModel::NoUpdate);
  }
  list_->setFocus();
}

void TForm1::btnRemoveClick() {
  const int row = list_->SelectedRow();
  if (row < 0) {
    QMessageBox::information(this, QString::fromUtf8(kInformCaption),
                             QString::fromUtf8(kNothingSelectedMessage));
    return;
  }
  if (!queue_->Remove(row)) return;  // a run goes on
  list_->removeRow(row);
  Renumber();
  list_->SelectRow(row < list_->rowCount() ? row : row - 1);
  list_->setFocus();
  SetCommandsFromRowCount();
}

void TForm1::btnClearClick() {
  if (!queue_->Clear()) return;
  list_->setRowCount(0);
  ApplyState(wsEmpty);
}

void TForm1::Button15Click() { queue_->Clear(); }

void TForm1::Button10Click() {
  const int row = list_->SelectedRow();
  if (row <= 0 || !queue_->MoveUp(row)) return;
  list_->setUpdatesEnabled(false);
  list_->SwapRows(row, row - 1);
  list_->SelectRow(row - 1);
  list_->setUpdatesEnabled(true);
  list_->setFocus();
  Renumber();
}

void TForm1::Button11Click() {
  const int row = list_->SelectedRow();
  if (row < 0 || row + 1 >= list_->rowCount() || !queue_->MoveDown(row)) return;
  list_->setUpdatesEnabled(false);
  list_->SwapRows(row, row + 1);
  list_->SelectRow(row + 1);
  list_->setUpdatesEnabled(true);
  list_->setFocus();
  Renumber();
}

void TForm1::Button19Click() {
  afterQueue_->setCurrentIndex(kDefaultAfterQueue);
  cpuUse_->setCurrentIndex(kDefaultCpuUse);
  simultaneous_->setCurrentIndex(kDefaultSimultaneous);
  existingOutput_->setCurrentIndex(kDefaultExistingOutput);
}

TExistingOutputPolicy TForm1::ExistingOutputPolicy() const {
  return TExistingOutputPolicy(existingOutput_->currentIndex());
}

// ---- Runs ------------------------------------------------------------------

TStartOptions TForm1::StartOptions() const {
  TStartOptions options;
  options.OutputDir = outputDir_.toStdString();
  options.Policy = ExistingOutputPolicy();
  options.LogLevel = llInfo;
  options.Priority = TConvertPriority(cpuUse_->currentIndex());
  options.ThreadCount = std::min(simultaneous_->currentIndex() + 1, list_->rowCount());
  return options;
}

void TForm1::Button14Click() {
  const TStartResult started = queue_->Start(StartOptions());
  if (!started.Ok) throw std::runtime_error(started.Message);
}

void TForm1::btnStartClick() {
  if (PausedFlag) {
    PausedFlag = false;
    ToolAction("暂停")->setEnabled(true);
    ToolAction("转换")->setEnabled(false);
    queue_->Resume();
    return;
  }
  if (list_->rowCount() == 0) return;
  StoppedFlag = false;
  // The rows and commands change only once the tasks were built: a source
  // that no longer opens leaves everything as it was. Events of the tasks
  // already started arrive after this handler, through the event queue.
  Button14Click();
  for (int row = 0; row < list_->rowCount(); ++row) {
    list_->item(row, qcProgress)->setData(kProgressRole, 0);
    list_->item(row, qcProgress)->setText(QString());
    list_->item(row, qcNumber)->setData(Qt::UserRole + 1, QVariant());  // last run's outcome
    SetStatus(row, rsReady);
  }
  ApplyState(wsRunning);
}

void TForm1::btnPauseClick() {
  if (!queue_->Running()) return;
  PausedFlag = true;
  ToolAction("暂停")->setEnabled(false);
  ToolAction("转换")->setEnabled(true);
  queue_->Pause();
  const QString converting = QString::fromUtf8(kRowStatusTexts[rsConverting]);
  for (int row = 0; row < list_->rowCount(); ++row)
    if (CellText(row, qcStatus) == converting) SetStatus(row, rsPaused);
}

void TForm1::btnStopClick() {
  const auto answer = QMessageBox::information(this, QString::fromUtf8(kQuestionCaption),
                                               QString::fromUtf8(kStopQuestion),
                                               QMessageBox::Ok | QMessageBox::Cancel);
  if (answer != QMessageBox::Ok) return;
  PausedFlag = false;
  StoppedFlag = true;
  ApplyState(wsStopping);
  // Returns when every task has ended; their events reach the rows
  // afterwards, through the event queue.
  queue_->Stop();
}

// ---- Media information -------------------------------------------------------

void TForm1::suiButton12Click() { ShowMediaInformation(list_->SelectedRow()); }

void TForm1::AdvListView1DblClick() {
  if (const int row = list_->SelectedRow(); row >= 0) ShowMediaInformation(row);
}
