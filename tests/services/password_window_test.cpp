// The start-up password window over a registry folder of the test: the
// window's texts, the cases of the check, damaged lock data, Alt+F4 and
// closing the window. (The program's start around it: tests/app/startup_test.)
#include "services/password_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "services/lockcore/lock_key.h"
#include "services/lockcore/registry.h"
#include "tests/support/temp_dir.h"

namespace {

class PasswordWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUORVEX_REGISTRY", dir_.File("registry").c_str(), 1);
    setenv("QUORVEX_HOME", dir_.Path().c_str(), 1);
    form_.ShowLockError = [this](QWidget*, const QString& message) {
      ++wrongBoxes_;
      lastMessage_ = message;
    };
  }
  void TearDown() override {
    unsetenv("QUORVEX_REGISTRY");
    unsetenv("QUORVEX_HOME");
  }

  std::string Folder() const { return dir_.File("registry"); }
  // A lock key with only the values given.
  void WriteKey(const std::optional<std::string>& ps) {
    TRegistryHive hive = TRegistryHive::Load(THive::LocalMachine, Folder());
    hive.CreateKey(kLockKeyPath);
    if (ps) hive.Write(kLockKeyPath, kLockPasswordValue, *ps);
    hive.Save();
  }

  // Runs the start-up check; once the window shows, act does what the user
  // does. A window that never shows is answered by nothing.
  bool RunWith(const std::function<void()>& act) {
    shown_ = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!form_.isVisible() || shown_) return;
      shown_ = true;
      act();
    });
    poll.start(10);
    return RunStartupLock(form_, {Folder()});
  }

  // Types the entry and presses "确定".
  std::function<void()> Enter(const QString& entry) {
    return [this, entry] {
      QTest::keyClicks(form_.Edit(), entry);
      form_.OkButton()->click();
    };
  }

  TempDir dir_;
  TForm5 form_;
  int wrongBoxes_ = 0;
  QString lastMessage_;
  bool shown_ = false;
};

TEST_F(PasswordWindowTest, WindowTextsAndMaskedEntry) {
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("密码窗口"));
  EXPECT_EQ(form_.size(), QSize(344, 203));
  EXPECT_EQ(form_.OkButton()->text(), QStringLiteral("确定"));
  EXPECT_EQ(form_.QuitButton()->text(), QStringLiteral("退出"));
  bool prompt = false;
  for (QLabel* l : form_.findChildren<QLabel*>())
    prompt |= l->text() == QStringLiteral("请输入您设置的密码：");
  EXPECT_TRUE(prompt);
  form_.show();
  QTest::keyClicks(form_.Edit(), QStringLiteral("abc"));
  EXPECT_EQ(form_.Edit()->displayText(), QStringLiteral("***"));
  form_.hide();
  form_.show();
  EXPECT_TRUE(form_.Edit()->text().isEmpty());  // each showing starts empty
}

TEST_F(PasswordWindowTest, NoKeyNoWindow) {
  EXPECT_TRUE(RunWith([this] { form_.OkButton()->click(); }));
  EXPECT_FALSE(shown_);
}

TEST_F(PasswordWindowTest, KeyWithoutPasswordTakesAnEmptyEntryOnly) {
  WriteKey(std::nullopt);
  EXPECT_TRUE(RunWith(Enter(QString())));
  EXPECT_TRUE(shown_);
  EXPECT_EQ(wrongBoxes_, 0);
  EXPECT_FALSE(RunWith(Enter(QStringLiteral("abc"))));
  EXPECT_EQ(wrongBoxes_, 1);
  EXPECT_EQ(lastMessage_, QStringLiteral("输入的密码错误,请和本机管理人员联系！"));
  // No alternative is built in: only a key's `alt` opens.
  EXPECT_FALSE(RunWith(Enter(QStringLiteral("qewmob"))));
}

TEST_F(PasswordWindowTest, PasswordAlternativeAndCase) {
  SetUpLock("Geheim", std::string(kLockAlternativePassword), Folder());
  struct Case {
    const char* entry;
    bool passes;
  };
  for (const Case& c : {Case{"Geheim", true}, Case{"qewmob", true}, Case{"geheim", false},
                        Case{"QEWMOB", false}, Case{"", false}}) {
    wrongBoxes_ = 0;
    EXPECT_EQ(RunWith(Enter(QString::fromUtf8(c.entry))), c.passes) << c.entry;
    EXPECT_EQ(wrongBoxes_, c.passes ? 0 : 1) << c.entry;
  }
}

// A stored hash that asks for an enormous cost, or is no hash at all, is
// refused with the damaged-data message before anything is computed.
TEST_F(PasswordWindowTest, DamagedLockDataRefusesEveryEntry) {
  for (const char* ps :
       {"$argon2id$v=19$m=4194304,t=4294967295,p=1$c29tZXNhbHQ$aGFzaA", "not a hash"}) {
    WriteKey(std::string(ps));
    for (const char* entry : {"", "qewmob", "not a hash"}) {
      wrongBoxes_ = 0;
      EXPECT_FALSE(RunWith(Enter(QString::fromUtf8(entry)))) << ps << " / " << entry;
      EXPECT_EQ(wrongBoxes_, 1);
      EXPECT_EQ(lastMessage_,
                QStringLiteral("启动密码锁的数据已损坏或无法读取,请和本机管理人员联系！"));
    }
  }
}

TEST_F(PasswordWindowTest, AltF4IsDiscardedAndClosingEndsLikeQuit) {
  SetUpLock("Geheim", std::nullopt, Folder());
  bool openAfterAltF4 = false;
  EXPECT_FALSE(RunWith([&] {
    QTest::keyClick(form_.Edit(), Qt::Key_F4, Qt::AltModifier);
    QTest::keyClick(&form_, Qt::Key_F4, Qt::AltModifier);
    openAfterAltF4 = form_.isVisible();
    form_.close();  // the window manager's close
  }));
  EXPECT_TRUE(openAfterAltF4);
  EXPECT_FALSE(RunWith([&] { QTest::keyClick(form_.Edit(), Qt::Key_Escape); }));
  EXPECT_FALSE(RunWith([&] { form_.QuitButton()->click(); }));
  EXPECT_EQ(wrongBoxes_, 0);
}

}  // namespace
