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
#include "jobs/queue_model.h"

namespace {

// A swKeep switch leaves the control as it is; swOn enables it and any other value disables it.
void Switch(QWidget* widget, TSwitch s) {
  if (s != swKeep) widget->setEnabled(s == swOn);
}

void Switch(QAction* action, TSwitch s) {
  if (s != swKeep) action->setEnabled(s == swOn);
}

// Never yields swKeep: ReadState sets that itself where controls disagree or where the table
// leaves a switch unchanged.
TSwitch Read(bool on) { return on ? swOn : swOff; }

}  // namespace

// ---- States ----------------------------------------------------------------

void TForm1::ApplyState(TWindowState state) {
  // The state's table line drives each tool action. Only the first kSwitchedSideButtons side
  // buttons follow line.Side. The browse button and the three settings lists share line.Settings,
  // while the output folder box is not switched here.
  const TStateLine& line = StateLine(state);
  Switch(tools_[tcAdd], line.Add);
  Switch(tools_[tcRemove], line.Remove);
  Switch(tools_[tcClear], line.Clear);
  Switch(tools_[tcStart], line.Start);
  Switch(tools_[tcPause], line.Pause);
  Switch(tools_[tcStop], line.Stop);
  if (line.Side != swKeep)
    for (int i = 0; i < kSwitchedSideButtons; ++i) side_[i]->SetActive(line.Side == swOn);
  for (QWidget* control :
       {static_cast<QWidget*>(browseButton_), static_cast<QWidget*>(existingOutput_),
        static_cast<QWidget*>(cpuUse_), static_cast<QWidget*>(simultaneous_)})
    Switch(control, line.Settings);
}

// Reads the controls back into a line comparable with StateLine(state). The up button stands for
// the side buttons and the browse button for the settings, so a mixed group reads as swKeep.
TStateLine TForm1::ReadState(TWindowState state) const {
  const TStateLine& want = StateLine(state);
  TStateLine seen{state,
                  Read(tools_[tcAdd]->isEnabled()),
                  Read(tools_[tcRemove]->isEnabled()),
                  Read(tools_[tcClear]->isEnabled()),
                  Read(tools_[tcStart]->isEnabled()),
                  Read(tools_[tcPause]->isEnabled()),
                  Read(tools_[tcStop]->isEnabled()),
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
  // Start, Pause and Settings become swKeep wherever the table keeps them, so comparing with want
  // passes whatever those controls show. Add, Remove, Clear, Stop and Side are always reported as
  // seen.
  keep(want.Start, seen.Start);
  keep(want.Pause, seen.Pause);
  keep(want.Settings, seen.Settings);
  return seen;
}

TWindowState TForm1::CurrentState() const {
  // A running, paused or stopping run decides the state alone. After idle or stopped, the row
  // count decides: zero rows after a stop gives wsEmpty, and three rows give wsReady.
  switch (model_->Run()) {
    case rnRunning:
      return wsRunning;
    case rnPaused:
      return wsPaused;
    case rnStopping:
      return wsStopping;
    case rnIdle:
    case rnStopped:
      break;
  }
  return model_->RowCount() > 0 ? wsReady : wsEmpty;
}

void TForm1::SetCommandsFromRowCount() { ApplyState(CurrentState()); }

bool TForm1::PausedFlag() const { return model_->Paused(); }

bool TForm1::StoppedFlag() const { return model_->StoppedByUser(); }

// ---- Rows ------------------------------------------------------------------

QString TForm1::CellText(int row, TQueueColumn column) const {
  const QTableWidgetItem* item = list_->item(row, column);
  return item ? item->text() : QString();
}

QString TForm1::StatusToolTip(int row) const { return CellToolTip(row, qcStatus); }

QString TForm1::CellToolTip(int row, TQueueColumn column) const {
  const QTableWidgetItem* item = list_->item(row, column);
  return item ? item->toolTip() : QString();
}

int TForm1::ProgressValue(int row) const {
  const QTableWidgetItem* item = list_->item(row, qcProgress);
  // An empty cell, or one with no value under kProgressRole, gives -1.
  const QVariant value = item ? item->data(kProgressRole) : QVariant();
  return value.isValid() ? value.toInt() : -1;
}

void TForm1::PaintRow(int row) {
  // Rows outside the model are ignored. The list only grows here, to the model's count, so
  // painting a new row never indexes past the list.
  if (row < 0 || row >= model_->RowCount()) return;
  if (row >= list_->rowCount()) list_->setRowCount(model_->RowCount());
  list_->PaintRow(row, model_->JobAt(row));
}

void TForm1::PaintRows() {
  // Setting the count first also drops rows the list has beyond the model, before each remaining
  // row is repainted.
  list_->setRowCount(model_->RowCount());
  for (int row = 0; row < model_->RowCount(); ++row) PaintRow(row);
}

void TForm1::SyncRows() {
  model_->SyncRows();
  PaintRows();
}

void TForm1::ShowAddedRow(int row, bool select) {
  // Syncing first makes row an index into the rebuilt list. With select false and no current row,
  // NoUpdate moves the current cell to the top without selecting anything.
  SyncRows();
  if (row < 0 || row >= list_->rowCount()) return;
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
  // A refused removal leaves the rows and the selection untouched.
  if (!queue_->Remove(row)) return;  // a run goes on
  SyncRows();
  // The same index now holds the following row, or the previous one when the last row went.
  // Removing row 2 of 3 leaves 2 rows and selects row 1.
  list_->SelectRow(row < list_->rowCount() ? row : row - 1);
  list_->setFocus();
  SetCommandsFromRowCount();
}

void TForm1::btnClearClick() {
  // A refused clear changes nothing. Otherwise the window goes straight to wsEmpty rather than
  // deriving the state.
  if (!queue_->Clear()) return;
  SyncRows();
  ApplyState(wsEmpty);
}

void TForm1::Button15Click() {
  // Clear's result is not checked here: the rows are synced either way.
  queue_->Clear();
  SyncRows();
}

void TForm1::Button10Click() {
  const int row = list_->SelectedRow();
  // Row 0 cannot move up. Updates stay off while the rows are rebuilt and the moved row
  // reselected, so both show in one repaint.
  if (row <= 0 || !queue_->MoveUp(row)) return;
  list_->setUpdatesEnabled(false);
  SyncRows();
  list_->SelectRow(row - 1);
  list_->setUpdatesEnabled(true);
  list_->setFocus();
}

void TForm1::Button11Click() {
  const int row = list_->SelectedRow();
  // The last row cannot move down, so row + 1 must still be inside the list.
  if (row < 0 || row + 1 >= list_->rowCount() || !queue_->MoveDown(row)) return;
  list_->setUpdatesEnabled(false);
  SyncRows();
  list_->SelectRow(row + 1);
  list_->setUpdatesEnabled(true);
  list_->setFocus();
}

void TForm1::Button19Click() {
  afterQueue_->setCurrentIndex(kDefaultAfterQueue);
  cpuUse_->setCurrentIndex(kDefaultCpuUse);
  simultaneous_->setCurrentIndex(kDefaultSimultaneous);
  existingOutput_->setCurrentIndex(kDefaultExistingOutput);
}

TExistingOutputPolicy TForm1::ExistingOutputPolicy() const {
  // The list's index is taken as the policy, so the items must stay in the enum's order.
  return TExistingOutputPolicy(existingOutput_->currentIndex());
}

// ---- Runs ------------------------------------------------------------------

TStartOptions TForm1::StartOptions() const {
  TStartOptions options;
  options.OutputDir = outputDir_.toStdString();
  options.Policy = ExistingOutputPolicy();
  options.LogLevel = llInfo;
  // The CPU use list's index is taken as the priority in the same way.
  options.Priority = TConvertPriority(cpuUse_->currentIndex());
  // The chosen count is the index plus one, capped at the rows. Index 3 (four at once) with 2 rows
  // gives 2 tasks.
  options.ThreadCount = std::min(simultaneous_->currentIndex() + 1, list_->rowCount());
  return options;
}

void TForm1::Button14Click() {
  const TStartResult started = model_->Start(StartOptions());
  // A failed start leaves the run unchanged. The thrown message reaches the user through
  // DoException.
  if (!started.Ok) throw std::runtime_error(started.Message);
}

void TForm1::btnStartClick() {
  // While paused, Start resumes the run instead of building new tasks.
  if (model_->Paused()) {
    model_->Resume();
    return;
  }
  // A run already going, or an empty list, makes Start do nothing.
  if (model_->RunGoing() || list_->rowCount() == 0) return;
  // The rows and commands change only once the tasks were built: a source
  // that no longer opens leaves everything as it was. Events of the tasks
  // already started arrive after this handler, through the event queue.
  Button14Click();
}

void TForm1::btnPauseClick() { model_->Pause(); }

void TForm1::btnStopClick() {
  // With no run going, nothing is asked and nothing stops.
  if (!model_->RunGoing()) return;
  const auto answer = QMessageBox::information(this, QString::fromUtf8(kQuestionCaption),
                                               QString::fromUtf8(kStopQuestion),
                                               QMessageBox::Ok | QMessageBox::Cancel);
  // Any answer but Ok, including closing the question, leaves the run going.
  if (answer != QMessageBox::Ok) return;
  // The run may have ended while the question was open: the model then
  // ignores the stop. Otherwise this returns when every task has ended;
  // their events reach the rows afterwards, through the event queue.
  model_->Stop();
}

// ---- Media information -------------------------------------------------------

void TForm1::suiButton12Click() { ShowMediaInformation(list_->SelectedRow()); }

void TForm1::AdvListView1DblClick() {
  // A double-click with no row selected opens nothing.
  if (const int row = list_->SelectedRow(); row >= 0) ShowMediaInformation(row);
}
