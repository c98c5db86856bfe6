// The program's start (RunProgram, as main() runs it) with a start-up lock:
// the password window asks before any other window exists, and a refusal
// ends the start with a non-zero status; no main window is created or
// shown, and the files named on the command line are never added.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "app/catalogue_window.h"
#include "app/main_window.h"
#include "services/lockcore/lock_key.h"
#include "services/lockcore/lock_state.h"
#include "services/password_window.h"
#include "services/qt_translations.h"
#include "tests/app/main_window_test_support.h"

namespace {

namespace fs = std::filesystem;

// Watches every event of the application: which windows were shown, in
// order, whether a main window ever existed, and what each message box
// said. It answers the password window with `answer`, message boxes with
// their button, and closes a main window once shown (ending the run).
class TStartWatch : public QObject {
 public:
  explicit TStartWatch(std::function<void(TForm5&)> answer) : answer_(std::move(answer)) {
    qApp->installEventFilter(this);
  }
  ~TStartWatch() override { qApp->removeEventFilter(this); }

  std::vector<std::string> Shown;
  QStringList BoxTexts;
  bool MainCreated = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (qobject_cast<TForm1*>(watched)) MainCreated = true;
    if (event->type() != QEvent::Show || !watched->isWidgetType() ||
        !static_cast<QWidget*>(watched)->isWindow())
      return false;
    Shown.push_back(watched->metaObject()->className());
    if (auto* box = qobject_cast<QMessageBox*>(watched)) {
      BoxTexts << box->text();
      QMetaObject::invokeMethod(
          box, [box] { box->close(); }, Qt::QueuedConnection);
    } else if (auto* form = qobject_cast<TForm5*>(watched)) {
      QMetaObject::invokeMethod(
          form, [this, form] { answer_(*form); }, Qt::QueuedConnection);
    } else if (auto* main = qobject_cast<TForm1*>(watched)) {
      QMetaObject::invokeMethod(
          main, [main] { main->close(); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  std::function<void(TForm5&)> answer_;
};

std::function<void(TForm5&)> Type(const char* entry) {
  return [entry](TForm5& form) {
    QTest::keyClicks(form.Edit(), QString::fromUtf8(entry));
    form.OkButton()->click();
  };
}

const char kWrong[] = "输入的密码错误,请和本机管理人员联系！";
const char kDamaged[] = "启动密码锁的数据已损坏或无法读取,请和本机管理人员联系！";

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainWindowApplication();
    fs::create_directories(Machine());
    std::ofstream(dir_.File("clip.avi")) << "a file named on the command line";
  }
  std::string Machine() const { return dir_.File("machine"); }
  std::vector<std::string> Files() const { return {dir_.File("clip.avi")}; }
  // The start as main() runs it, with the test's folder as the machine's.
  int Run(const std::vector<std::string>& files = {}) {
    QStringList args;
    for (const std::string& f : files) args << QString::fromStdString(f);
    return RunProgram(*qApp, args, LockFolders(Machine()));
  }
  static int VisibleWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->isVisible();
    return n;
  }
  TempDir dir_;
};

// Every way out of the password window but the right password ends the
// start: the status is non-zero, only the password window (and its error
// box) appeared, no main window was ever made, the named file was not
// added (no catalogue, no queue).
TEST_F(StartupTest, ARefusalEndsTheProgramBeforeAnyOtherWindow) {
  struct Case {
    const char* what;
    std::function<void(TForm5&)> answer;
    int status;
    const char* box;  // the error box's text, if one shows
  };
  const Case cases[] = {
      {"wrong password", Type("wrong"), kExitLockRefused, kWrong},
      {"empty entry", Type(""), kExitLockRefused, kWrong},
      {"退出", [](TForm5& f) { f.QuitButton()->click(); }, kExitLockRefused, nullptr},
      {"window closed", [](TForm5& f) { f.close(); }, kExitLockRefused, nullptr},
      {"Escape", [](TForm5& f) { QTest::keyClick(f.Edit(), Qt::Key_Escape); }, kExitLockRefused,
       nullptr},
      // A stop signal while the window asks ends the program as a shell
      // expects, not with a window left behind.
      {"SIGTERM", [](TForm5&) { std::raise(SIGTERM); }, 128 + SIGTERM, nullptr},
  };
  SetUpLock("Geheim", std::string(kLockAlternativePassword), Machine());
  for (const Case& c : cases) {
    TStartWatch watch(c.answer);
    EXPECT_EQ(Run(Files()), c.status) << c.what;
    std::vector<std::string> expected{"TForm5"};
    if (c.box) expected.push_back("QMessageBox");
    EXPECT_EQ(watch.Shown, expected) << c.what;
    EXPECT_FALSE(watch.MainCreated) << c.what;
    EXPECT_EQ(watch.BoxTexts, c.box ? QStringList{QString::fromUtf8(c.box)} : QStringList())
        << c.what;
    EXPECT_EQ(VisibleWindows(), 0) << c.what;
  }
}

// A lock in the folder of $QUORVEX_REGISTRY applies as well, and damaged
// lock data refuses whatever is typed, with its own message.
TEST_F(StartupTest, DamagedLockDataRefusesWithItsMessage) {
  const std::string named = dir_.File("named");
  qputenv("QUORVEX_REGISTRY", QByteArray::fromStdString(named));
  TRegistryHive hive = TRegistryHive::Load(THive::LocalMachine, named);
  hive.Write(kLockKeyPath, kLockPasswordValue,
             "$argon2id$v=19$m=4194304,t=4294967295,p=1$c29tZXNhbHQ$aGFzaA");
  hive.Save();
  TStartWatch watch(Type("qewmob"));
  EXPECT_EQ(Run(Files()), kExitLockRefused);
  qunsetenv("QUORVEX_REGISTRY");
  EXPECT_EQ(watch.Shown, (std::vector<std::string>{"TForm5", "QMessageBox"}));
  EXPECT_EQ(watch.BoxTexts, QStringList{QString::fromUtf8(kDamaged)});
  EXPECT_FALSE(watch.MainCreated);
}

// The right password, or the alternative, lets the start go on: the main
// window comes after the password window; without a lock it comes alone.
TEST_F(StartupTest, TheRightPasswordOrNoLockOpensTheMainWindow) {
  struct Case {
    const char* what;
    bool lock;
    const char* entry;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"no lock", false, "", {"TForm1"}},
      {"password", true, "Geheim", {"TForm5", "TForm1"}},
      {"alternative", true, "qewmob", {"TForm5", "TForm1"}},
  };
  for (const Case& c : cases) {
    ClearLock(Machine());
    if (c.lock) SetUpLock("Geheim", std::string(kLockAlternativePassword), Machine());
    TStartWatch watch(Type(c.entry));
    EXPECT_EQ(Run(), 0) << c.what;
    EXPECT_EQ(watch.Shown, c.shown) << c.what;
    EXPECT_TRUE(watch.BoxTexts.isEmpty()) << c.what;
  }
}

// From the start on, Qt's own buttons and dialogs read Chinese.
TEST_F(StartupTest, TheStartLoadsQtsChineseTexts) {
  bool installed = false;
  for (const QString& folder : QtTranslationsFolders())
    installed = installed || QFile::exists(folder + "/" + kQtChineseCatalogue + ".qm");
  if (!installed) GTEST_SKIP() << "Qt's Chinese catalogue is not installed (scripts/setup.sh)";
  QMessageBox before(QMessageBox::Information, "Quorvex", "?", QMessageBox::Ok);
  ASSERT_EQ(before.button(QMessageBox::Ok)->text(), "OK");
  ClearLock(Machine());
  TStartWatch watch(Type(""));
  EXPECT_EQ(Run(), 0);
  QMessageBox after(QMessageBox::Question, "Quorvex", "?", QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(after.button(QMessageBox::Ok)->text(), "确定");
  EXPECT_EQ(after.button(QMessageBox::Cancel)->text(), "取消");
}

}  // namespace
