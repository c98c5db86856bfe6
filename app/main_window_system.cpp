// The main window's reach outside the conversion: opening the output
// folder, shutting down, the temporary folder.
#include "app/main_window.h"
#include "app/main_window_tables.h"
#include "services/open_folder.h"
#include "services/shutdown.h"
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
  // No confirmation: the user chose this before the run ended.
  if (!SetPrivilege(privilege, true)) return;
  if (!Shutdown().PowerOff()) SetPrivilege(privilege, false);
}

void TForm1::Button23Click() { RemoveTempFolder(); }
