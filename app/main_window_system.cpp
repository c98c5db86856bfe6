// The main window's reach outside the conversion: opening the output
// folder, shutting down, the temporary folder.
#include "app/main_window.h"
#include "app/main_window_tables.h"
#include "services/about_window.h"
#include "services/help_menu.h"
#include "services/open_folder.h"
#include "services/shutdown.h"
#include "services/temp_folder.h"
#include "services/update_window.h"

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

// ---- Help menu ---------------------------------------------------------------

namespace {

// The auxiliary window of that class made at start, shown modally; one of
// its own when the window was made without them (tests).
template <typename TWindow>
void ShowModal(QWidget* owner) {
  if (auto* window = owner->findChild<TWindow*>()) {
    window->exec();
    return;
  }
  TWindow window(owner);
  window.exec();
}

}  // namespace

void TForm1::N3Click() { OpenHelpFile(); }

void TForm1::N12Click() { ShowModal<TForm6>(this); }

void TForm1::N9Click() { OpenWebSite(); }

void TForm1::N5Click() { OpenSupportMail(); }

void TForm1::N4Click() { ShowModal<TForm4>(this); }
