// What follows a run: the after-queue action against the way the run ended.
// Shutting down goes through a recorder; the real command is never reached.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "services/open_folder.h"
#include "services/shutdown.h"
#include "services/shutdown_countdown_dialog.h"
#include "services/settings_file.h"
#include "tests/app/main_window_test_support.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"

namespace {

class MainWindowSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainWindowApplication();
    SetShutdown(std::make_unique<TShutdownRecorder>(&powerOffs_));
    SetDesktopOpener([this](const QUrl& url) {
      opened_.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    SetShutdown(nullptr);
    SetDesktopOpener({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  int powerOffs_ = 0;
  std::vector<QUrl> opened_;
};

TEST_F(MainWindowSystemTest, TheActionFollowsOnlyARunThatWasNotStopped) {
  struct TCase {
    TAfterQueueAction Action;
    bool Stopped;
    bool AnyFinished;
    bool Countdown;  // the countdown before shutting down shows
    bool Opened;     // the output folder was handed to the opener
  };
  const TCase cases[] = {
      // Stopping cancels whatever was chosen.
      {aqShutDown, true, true, false, false},
      {aqShutDown, true, false, false, false},
      {aqOpenFolder, true, true, false, false},
      // A run that ended by itself shuts down even when every job failed:
      // the machine was left alone.
      {aqShutDown, false, true, true, false},
      {aqShutDown, false, false, true, false},
      // The folder is worth opening only when something is in it.
      {aqOpenFolder, false, true, false, true},
      {aqOpenFolder, false, false, false, false},
      {aqNothing, false, true, false, false},
  };
  for (const TCase& c : cases) {
    TForm1 form;
    opened_.clear();
    form.AfterQueueList()->setCurrentIndex(c.Action);
    form.AfterQueue(c.Stopped, c.AnyFinished);
    const TShutdownCountdownDialog* countdown = form.ShutdownCountdown();
    EXPECT_EQ(countdown != nullptr, c.Countdown) << c.Action << c.Stopped << c.AnyFinished;
    EXPECT_EQ(!opened_.empty(), c.Opened) << c.Action << c.Stopped << c.AnyFinished;
    if (c.Opened) {
      EXPECT_EQ(opened_[0], QUrl::fromLocalFile(form.OutputDir()));
    }
    // Never at once: only the countdown's end shuts down.
    EXPECT_EQ(powerOffs_, 0);
  }
}

TEST_F(MainWindowSystemTest, ShuttingDownWaitsForTheWholeCountdown) {
  TForm1 form;
  form.show();
  form.AfterQueueList()->setCurrentIndex(aqShutDown);
  form.AfterQueue(false, true);
  QPointer<TShutdownCountdownDialog> countdown = form.ShutdownCountdown();
  ASSERT_TRUE(countdown);
  EXPECT_TRUE(countdown->isModal());  // no new run can start under it
  EXPECT_EQ(countdown->parent(), &form);
  form.AfterQueue(false, true);  // a repeated call adds no second countdown
  EXPECT_EQ(form.ShutdownCountdown(), countdown.data());
  for (int second = 1; second < kShutdownCountdownSeconds; ++second) countdown->Tick();
  EXPECT_EQ(powerOffs_, 0);
  EXPECT_EQ(countdown->TextLabel()->text(), "计算机将在 1 秒后关闭。");
  countdown->Tick();
  EXPECT_EQ(powerOffs_, 1);
  EXPECT_EQ(form.ShutdownCountdown(), nullptr);
}

TEST_F(MainWindowSystemTest, OneClickOnCancelKeepsTheMachineUp) {
  TForm1 form;
  form.show();
  form.AfterQueueList()->setCurrentIndex(aqShutDown);
  form.AfterQueue(false, true);
  QPointer<TShutdownCountdownDialog> countdown = form.ShutdownCountdown();
  ASSERT_TRUE(countdown);
  for (int second = 1; second < kShutdownCountdownSeconds; ++second) countdown->Tick();
  countdown->CancelButton()->click();
  EXPECT_EQ(form.ShutdownCountdown(), nullptr);
  // Ticks that were already on their way change nothing.
  for (int second = 0; second < kShutdownCountdownSeconds; ++second) countdown->Tick();
  EXPECT_EQ(powerOffs_, 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(countdown.isNull());
  // The next run that ends by itself counts down again.
  form.AfterQueue(false, false);
  EXPECT_NE(form.ShutdownCountdown(), nullptr);
  EXPECT_EQ(powerOffs_, 0);
}

// The whole way, on a real run: the run ends by itself, the countdown
// shows, and only its end asks for the power-off.
TEST_F(MainWindowSystemTest, AFinishedRunShutsDownOnlyAfterTheCountdown) {
  EnsureLibrariesLoaded();
  TempDir dir;
  const std::string out = dir.File("out");
  std::filesystem::create_directories(out);
  TFixtureSpec clip;
  clip.duration = 1;
  MakeMediaFile(clip, dir.File("clip.avi"));
  TForm1 form;
  TIniFile(AppPath("system.ini")).WriteString("OutPath", "OutPath", QString::fromStdString(out));
  form.Button17Click();
  ASSERT_EQ(AddRow(form, DefaultSettings(1, dir.File("clip.avi"), out)).Outcome, aoAdded);
  form.show();
  form.AfterQueueList()->setCurrentIndex(aqShutDown);
  form.btnStartClick();
  ASSERT_TRUE(WaitForRunEnds(form, 1));
  QPointer<TShutdownCountdownDialog> countdown = form.ShutdownCountdown();
  ASSERT_TRUE(countdown);
  EXPECT_EQ(powerOffs_, 0);
  // Counted from what is left: the dialog's own timer may have ticked while
  // the event loop served the run's end.
  const int left = countdown->Countdown().SecondsLeft();
  EXPECT_GT(left, 0);
  for (int second = 1; second < left; ++second) countdown->Tick();
  EXPECT_EQ(powerOffs_, 0);
  countdown->Tick();
  EXPECT_EQ(powerOffs_, 1);
}

}  // namespace
