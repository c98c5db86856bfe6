// The start-up password lock, checked when the main window is first shown.
#include "app/main_window.h"
#include "app/main_window_info.h"
#include "services/password_window.h"

void TForm1::CheckStartupLock() {
  TForm5* form = findChild<TForm5*>();
  if (!form) form = new TForm5(this);
  if (!RunStartupLock(*form)) {
    // A wrong entry, "退出" or closing the password window ends the
    // program; the window goes out of sight at once so nothing in it can
    // be used.
    hide();
    close();
    return;
  }
  // The first showing is also where the window's services are bound.
  BindWindowServices(*this);
}
