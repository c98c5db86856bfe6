// The countdown before an automatic shut-down: the action runs once, only
// after the last second, and never after a cancel. Ticks are driven here;
// nothing waits for a clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "services/shutdown_countdown.h"
#include "services/shutdown_countdown_dialog.h"

namespace {

// Tests the shut-down countdown and its dialog by calling Tick directly, so no timer runs. A table
// of cases sets the length, the number of ticks and when Cancel is called. Each case then checks
// the state, the seconds left and how often the action ran. The dialog tests check the label text
// after each tick and that the action runs once, after the dialog is hidden. They also check that
// cancelling by button, Escape or close keeps later ticks from acting. Each Qt test first calls
// App, which builds a single offscreen QApplication for the whole test program.
QApplication& App() {
  static int argc = 1;
  static char name[] = "shutdown_countdown_test";
  static char* argv[] = {name, nullptr};
  // The platform plugin is picked when QApplication is built, so this has to come first; offscreen
  // lets widgets show without a display, and a platform already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Built on the first call only; later calls return the same object, which is never deleted.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

TEST(ShutdownCountdown, TheActionRunsOnceAfterTheLastSecondUnlessCancelled) {
  struct TCase {
    const char* Why;
    int Seconds;
    int TicksBeforeCancel;  // -1: never cancelled
    int Ticks;              // in all
    TCountdownState State;
    int SecondsLeft;
    int Actions;
  };
  // Trace of "cancelled in the last second": ticks 0 to 58 run, leaving 1 second, then Cancel
  // comes before tick 59 and the remaining 61 ticks change nothing, so SecondsLeft stays 1 and the
  // action never runs.
  const TCase cases[] = {
      {"one second short", 60, -1, 59, csCounting, 1, 0},
      {"the last second", 60, -1, 60, csExpired, 0, 1},
      {"ticks after the end", 60, -1, 75, csExpired, 0, 1},
      {"cancelled at once", 60, 0, 120, csCancelled, 60, 0},
      {"cancelled in the last second", 60, 59, 120, csCancelled, 1, 0},
      {"a cancel after the end changes nothing", 60, 60, 61, csExpired, 0, 1},
      {"no time given still waits a tick", 0, -1, 1, csExpired, 0, 1},
  };
  for (const TCase& c : cases) {
    int actions = 0;
    // The action counts through a reference to actions, which lives for the same loop pass as the
    // countdown.
    TShutdownCountdown countdown(c.Seconds, [&] { ++actions; });
    EXPECT_EQ(countdown.State(), csCounting) << c.Why;
    EXPECT_EQ(actions, 0) << c.Why;
    for (int tick = 0; tick < c.Ticks; ++tick) {
      // Cancel comes before the tick with that index, so TicksBeforeCancel is the number of ticks
      // that ran normally.
      if (tick == c.TicksBeforeCancel) countdown.Cancel();
      countdown.Tick();
    }
    if (c.TicksBeforeCancel == c.Ticks) countdown.Cancel();
    EXPECT_EQ(countdown.State(), c.State) << c.Why;
    EXPECT_EQ(countdown.SecondsLeft(), c.SecondsLeft) << c.Why;
    EXPECT_EQ(actions, c.Actions) << c.Why;
  }
}

TEST(ShutdownCountdown, TextShowsTheSecondsLeft) {
  EXPECT_EQ(ShutdownCountdownText(60), "计算机将在 60 秒后关闭。");
  EXPECT_EQ(ShutdownCountdownText(1), "计算机将在 1 秒后关闭。");
  // A negative count is shown as 0 seconds.
  EXPECT_EQ(ShutdownCountdownText(-3), "计算机将在 0 秒后关闭。");
}

TEST(ShutdownCountdownDialog, CountsDownAndRunsTheActionAfterClosing) {
  App();
  int actions = 0;
  bool visibleAtAction = true;
  QPointer<TShutdownCountdownDialog> dialog;
  // The action reads the dialog through the QPointer and records whether it was still visible when
  // the action ran.
  dialog = new TShutdownCountdownDialog([&] {
    ++actions;
    visibleAtAction = dialog && dialog->isVisible();
  });
  dialog->show();
  EXPECT_EQ(dialog->windowTitle(), "关闭计算机");
  EXPECT_EQ(dialog->CancelButton()->text(), "取消");
  EXPECT_EQ(dialog->TextLabel()->text(), "计算机将在 60 秒后关闭。");
  dialog->Tick();
  EXPECT_EQ(dialog->TextLabel()->text(), "计算机将在 59 秒后关闭。");
  // Together with the first tick this makes kShutdownCountdownSeconds - 1 ticks, 59 for 60
  // seconds, leaving 1 second.
  for (int tick = 1; tick < kShutdownCountdownSeconds - 1; ++tick) dialog->Tick();
  EXPECT_EQ(dialog->TextLabel()->text(), "计算机将在 1 秒后关闭。");
  EXPECT_EQ(actions, 0);
  EXPECT_TRUE(dialog->isVisible());
  // The last tick runs the action once, and the dialog is already hidden by then.
  dialog->Tick();
  EXPECT_EQ(actions, 1);
  EXPECT_FALSE(visibleAtAction);
  // Deferred deletes run only when posted events are delivered, so this lets the dialog delete
  // itself and the QPointer turn null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dialog.isNull());  // closed and gone
}

TEST(ShutdownCountdownDialog, CancelButtonEscapeAndClosingAllKeepTheMachineUp) {
  App();
  enum TWay { wButton, wEscape, wClose };
  for (TWay way : {wButton, wEscape, wClose}) {
    int actions = 0;
    QPointer<TShutdownCountdownDialog> dialog = new TShutdownCountdownDialog([&] { ++actions; });
    dialog->show();
    // Thirty ticks first, so each way cancels a countdown already halfway through.
    for (int tick = 0; tick < 30; ++tick) dialog->Tick();
    switch (way) {
      case wButton:
        dialog->CancelButton()->click();
        break;
      case wEscape:
        QTest::keyClick(dialog.data(), Qt::Key_Escape);
        break;
      case wClose:
        dialog->close();
        break;
    }
    EXPECT_FALSE(dialog->isVisible()) << way;
    // Whichever way was used, the countdown ends in csCancelled with the dialog hidden.
    EXPECT_EQ(dialog->Countdown().State(), csCancelled) << way;
    // A tick already on its way when the user cancelled.
    for (int tick = 0; tick < 60; ++tick) dialog->Tick();
    EXPECT_EQ(actions, 0) << way;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull()) << way;
  }
}

}  // namespace
