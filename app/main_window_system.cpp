// The main window's reach outside the conversion: what follows a run,
// opening the output folder, shutting down, the temporary folder.
#include <QComboBox>

#include "app/main_window.h"
#include "app/main_window_tables.h"
#include "services/open_folder.h"
#include "services/shutdown.h"
#include "services/shutdown_countdown_dialog.h"
#include "services/temp_folder.h"

void TForm1::Button20Click() { OpenLocalPath(outputDir_); }

void TForm1::suiButton11Click() { Button20Click(); }

bool TForm1::SetPrivilege(const QString& name, bool enable) {
  if (name != QLatin1String(kShutdownPrivilege)) return false;
  // Giving the right back up always succeeds: nothing is held.
  return enable ? Shutdown().PowerOffAllowed() : true;
}

void TForm1::Button18Click() {
  const QString privilege = QLatin1String(kShutdownPrivilege);
  // No question here: the countdown of AfterQueue was the chance to cancel.
  if (!SetPrivilege(privilege, true)) return;
  if (!Shutdown().PowerOff()) SetPrivilege(privilege, false);
}

void TForm1::Button23Click() { RemoveTempFolder(); }

void TForm1::AfterQueue(bool stopped, bool anyFinished) {
  // Whoever stopped the run is at the machine: nothing follows a stop.
  if (stopped) return;
  switch (TAfterQueueAction(afterQueue_->currentIndex())) {
    case aqNothing:
      break;
    case aqShutDown:
      // One countdown at a time: it blocks the window, so no second run can
      // end under it; the guard only keeps a repeated call harmless.
      if (ShutdownCountdown()) break;
      (new TShutdownCountdownDialog([this] { Button18Click(); }, this))->show();
      break;
    case aqOpenFolder:
      if (anyFinished) Button20Click();
      break;
  }
}

TShutdownCountdownDialog* TForm1::ShutdownCountdown() const {
  // A closed one may still wait for its deletion.
  const auto dialogs =
      findChildren<TShutdownCountdownDialog*>(QString(), Qt::FindDirectChildrenOnly);
  for (TShutdownCountdownDialog* dialog : dialogs)
    if (dialog->isVisible()) return dialog;
  return nullptr;
}
