#include "app/startup.h"

#include <QApplication>
#include <QMetaObject>
#include <QTimer>
#include <thread>

#include "app/add_commands.h"
#include "app/add_prompts.h"
#include "app/catalogue_window.h"
#include "app/main_window.h"
#include "app/options_dialog.h"
#include "app/queue_restore.h"
#include "converter/log_routing.h"
#include "converter/ui_handover.h"
#include "mediainfo/window/media_info_window.h"
#include "services/about_window.h"
#include "services/app_folder.h"
#include "services/error_display.h"
#include "services/password_window.h"
#include "services/qt_translations.h"
#include "services/stop_signals.h"
#include "services/update_window.h"

namespace {

// Closes the modal windows from the top down (an error box, then the
// password window, whose close is a refusal). A window that refuses to
// close ends the walk.
void CloseModalWindows() {
  while (QWidget* top = QApplication::activeModalWidget()) {
    top->close();
    if (QApplication::activeModalWidget() == top) break;
  }
}

}  // namespace

const std::array<TWindowStep, 7> kWindowOrder{{
    {"TForm1", [](TProgramWindows& w) { w.Main = std::make_unique<TForm1>(); }},
    {"TForm4", [](TProgramWindows& w) { w.About = new TForm4(w.Main.get()); }},
    {"TForm5", [](TProgramWindows& w) { w.Password = new TForm5(w.Main.get()); }},
    {"TForm6", [](TProgramWindows& w) { w.Update = new TForm6(w.Main.get()); }},
    {"TForm8",
     [](TProgramWindows& w) {
       w.Options = new TForm8(w.Main->OptionSettings, RealUserPrompts(), w.Main.get());
     }},
    {"TForm7",
     [](TProgramWindows& w) {
       w.Catalogue = new TForm7(w.Main->OptionSettings, RealUserPrompts(), w.Main.get());
       w.Catalogue->SetOptionsDialog(w.Options);
     }},
    {"TForm9", [](TProgramWindows& w) { w.Info = new TForm9(w.Main.get()); }},
}};

void InstallUserInterfaceHandOver() {
  SetUserInterfaceThread(std::this_thread::get_id());
  SetUserInterfaceHandOver([](const TUserInterfaceWork& serve) {
    // Posted, never waited for here: the worker waits for its own work.
    QMetaObject::invokeMethod(
        qApp, [serve] { serve(); }, Qt::QueuedConnection);
  });
}

void RemoveUserInterfaceHandOver() { SetUserInterfaceHandOver({}); }

TProgramWindows CreateWindows() {
  TProgramWindows windows;
  for (const TWindowStep& step : kWindowOrder) step.Create(windows);
  TForm1& main = *windows.Main;
  main.SetAddCommands(std::make_unique<TAddCommands>(main.Queue(), main.OptionSettings,
                                                     *windows.Catalogue, *windows.Options,
                                                     RealUserPrompts(), main, &main));
  return windows;
}

int RunProgram(QApplication& app, const QStringList& files,
               const std::vector<std::string>& lockFolders) {
  // Before the first window: the password window's boxes take Qt's
  // Chinese button texts too.
  InstallQtTranslations(app);
  TForm1* main = nullptr;
  int signalled = 0;
  TStopSignalWatcher stopSignals([&main, &signalled](int signal) {
    if (signalled) return;
    signalled = signal;
    if (!main) return CloseModalWindows();  // the lock is still asking
    main->close();
    QCoreApplication::quit();  // also ends a modal dialog's loop
  });
  {
    // Parentless: nothing else exists until the lock is passed.
    TForm5 password;
    if (!RunStartupLock(password, lockFolders))
      return signalled ? 128 + signalled : kExitLockRefused;
  }
  if (signalled) return 128 + signalled;

  InstallUserInterfaceHandOver();
  TProgramWindows windows = CreateWindows();
  main = windows.Main.get();
  // The queue is journaled in the settings folder; rows a run that did not
  // end normally left there are offered back before anything else is added.
  main->Queue().SetJournal(
      TQueueJournal::Open(WritableAppFolder().toStdString() + std::string(kJournalFileName)));
  main->show();
  QTimer::singleShot(0, main, [main, files, &signalled] {
    GuardedCall(
        [&] { OfferJournalRows(*main, RealUserPrompts(), [&] { return signalled != 0; }); });
    if (!files.isEmpty() && !signalled) GuardedCall([&] { main->AddFiles(files); });
  });
  int status = app.exec();
  // A normal end forgets the rows; after a stop signal (a shut-down, a kill
  // from outside) they are offered at the next start.
  if (signalled)
    status = 128 + signalled;
  else if (TQueueJournal* journal = main->Queue().Journal())
    journal->Close();
  RemoveUserInterfaceHandOver();
  return status;
}
