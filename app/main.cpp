// quorvex: the desktop converter. Files named on the command line (or by
// the desktop when files are opened with it) are added to the queue.
#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include "app/main_window.h"
#include "app/startup.h"
#include "services/error_display.h"
#include "services/stop_signals.h"

int main(int argc, char** argv) {
  TQuorvexApplication app(argc, argv);
  InstallUserInterfaceHandOver();
  TProgramWindows windows = CreateWindows();
  TForm1& main = *windows.Main;
  main.show();
  const QStringList files = app.arguments().mid(1);
  if (!files.isEmpty())
    QTimer::singleShot(0, &main, [&main, files] { GuardedCall([&] { main.AddFiles(files); }); });
  // A stop signal closes the window as its close command does; the exit
  // status then tells the signal, as a shell expects (128 + its number).
  int signalled = 0;
  TStopSignalWatcher stopSignals([&main, &signalled](int signal) {
    if (signalled) return;
    signalled = signal;
    main.close();
    QCoreApplication::quit();  // also ends a modal dialog's loop
  });
  int status = app.exec();
  if (signalled) status = 128 + signalled;
  RemoveUserInterfaceHandOver();
  return status;
}
