// Helpers of the main window's tests: an application on the offscreen
// platform with its own application folder and home, jobs added the way the
// add commands add them, and answers to message boxes.
#pragma once

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/queue_list.h"
#include "profiles/option_dialog_model.h"
#include "services/error_display.h"
#include "services/shutdown.h"
#include "tests/support/temp_dir.h"

// The application (TQuorvexApplication, as the program runs it) with
// QUORVEX_HOME, HOME and XDG_CONFIG_HOME inside one temporary folder, so
// system.ini, the temporary folder and ~/Video_Directory stay there.
inline TempDir& TestHome() {
  static TempDir home;
  return home;
}

inline QApplication& MainWindowApplication() {
  static int argc = 1;
  static char name[] = "main_window_test";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static bool homes = [] {
    std::filesystem::create_directories(TestHome().File("app"));
    std::filesystem::create_directories(TestHome().File("home"));
    qputenv("QUORVEX_HOME", TestHome().File("app").c_str());
    qputenv("HOME", TestHome().File("home").c_str());
    qputenv("XDG_CONFIG_HOME", TestHome().File("home/.config").c_str());
    // The skin files beside the program, as installed.
    const auto skins =
        std::filesystem::path(QT_TESTCASE_SOURCEDIR).parent_path().parent_path() / "skins";
    std::filesystem::copy(skins, TestHome().File("app/skins"));
    return true;
  }();
  (void)homes;
  // Never destroyed: Qt's own globals may be gone by the time statics are.
  static auto* app = new TQuorvexApplication(argc, argv);
  return *app;
}

// A power-off that only counts, so a run's "shut down" ending can be seen.
struct TShutdownRecorder : IShutdown {
  int* PowerOffs;
  explicit TShutdownRecorder(int* powerOffs) : PowerOffs(powerOffs) {}
  bool PowerOffAllowed() override { return true; }
  bool PowerOff() override {
    ++*PowerOffs;
    return true;
  }
};

inline QString AppPath(const std::string& name) {
  return QString::fromStdString(TestHome().File("app/" + name));
}

// A message box as the user saw it.
struct TSeenBox {
  QString Title;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Answers every message box shown while it lives with `answer`, recording
// what each showed; with `when`, only once that holds (the box stays open
// until then, serving the event loop).
class TBoxAnswerer {
 public:
  explicit TBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok,
                        std::function<bool()> when = {})
      : answer_(answer), when_(std::move(when)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(5);
  }
  std::vector<TSeenBox> Seen;

 private:
  void Tick() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || (when_ && !when_())) return;
    Seen.push_back({box->windowTitle(), box->text(), box->icon()});
    if (QAbstractButton* button = box->button(answer_))
      button->click();
    else
      box->reject();
  }
  QMessageBox::StandardButton answer_;
  std::function<bool()> when_;
  QTimer timer_;
};

// The option settings of `profile` for `source` as the option dialog
// accepts them by default.
inline TOptionSettings DefaultSettings(int profile, const std::string& source,
                                       const std::string& outputDir) {
  TOptionSettings s;
  s.ProfileIndex = profile;
  s.SourceFileName = source;
  TOptionDialogModel dialog;
  dialog.Show(outputDir, s);
  dialog.Accept(s);
  return s;
}

// Adds one job the way the add commands do and shows its row.
inline TAddResult AddRow(TForm1& form, const TOptionSettings& settings) {
  const TAddResult result = form.Queue().Add(
      settings,
      TAddRequest{form.OutputDir().toStdString(), form.ExistingOutputPolicy(), amOneFile});
  if (result.Outcome == aoAdded) {
    form.ShowAddedRow(result.Slot, true);
    form.EnterReadyState();
  }
  return result;
}

// Waits (serving the event loop) until the window has seen `runs` run ends.
inline bool WaitForRunEnds(TForm1& form, int runs) {
  return QTest::qWaitFor([&] { return form.RunEndCount() >= runs; }, 120000);
}

inline bool WaitForStatus(TForm1& form, int row, const char* status) {
  return QTest::qWaitFor([&] { return form.CellText(row, qcStatus) == QString::fromUtf8(status); },
                         60000);
}
