// quorvex: the desktop converter. Files named on the command line (or by
// the desktop when files are opened with it) are added to the queue once
// the start-up lock, when one is set, has been passed.
#include "app/startup.h"
#include "services/error_display.h"
#include "services/lockcore/lock_state.h"

int main(int argc, char** argv) {
  TQuorvexApplication app(argc, argv);
  return RunProgram(app, app.arguments().mid(1), LockFolders());
}
