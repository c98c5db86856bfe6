// quorvex: the desktop converter. Files named on the command line (or by
// the desktop when files are opened with it) are added to the queue.
#include <QStringList>
#include <QTimer>

#include "app/main_window.h"
#include "app/startup.h"
#include "services/error_display.h"

int main(int argc, char** argv) {
  TQuorvexApplication app(argc, argv);
  InstallUserInterfaceHandOver();
  TProgramWindows windows = CreateWindows();
  TForm1& main = *windows.Main;
  main.show();
  const QStringList files = app.arguments().mid(1);
  if (!files.isEmpty())
    QTimer::singleShot(0, &main, [&main, files] { GuardedCall([&] { main.AddFiles(files); }); });
  const int status = app.exec();
  RemoveUserInterfaceHandOver();
  return status;
}
