// DoException: the text rule, the icon by kind of error, the box, and
// errors escaping an event handler shown instead of ending the program.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>
#include <vector>

#include "engine/core/ffmpeg_exception.h"
#include "services/error_display.h"

namespace {

// Creates one application the first time it is called and reuses it afterwards. The platform is
// set to offscreen before construction, unless one is already given. argc and argv are static
// because the application keeps referring to them while it lives.
TQuorvexApplication& App() {
  static int argc = 1;
  static char name[] = "error_display_test";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's own globals may be gone by the time statics are.
  static auto* app = new TQuorvexApplication(argc, argv);
  return *app;
}

// What one message box showed: title, text and icon.
struct TSeen {
  QString Title;
  QString Text;
  QMessageBox::Icon Icon;
};

// Closes each message box as the user would, noting what it showed.
class TBoxCloser {
 public:
  // Every 5 ms, while the box runs its own modal loop, the timer records the active visible box
  // and clicks OK. This lets DoException return inside a test.
  TBoxCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      Seen.push_back({box->windowTitle(), box->text(), box->icon()});
      box->button(QMessageBox::Ok)->click();
    });
    timer_.start(5);
  }
  std::vector<TSeen> Seen;

 private:
  QTimer timer_;
};

// Cases where a dot is appended and where it is not. The message ends unchanged after a quote,
// period, "!", ")" or "-". An empty message stays empty.
TEST(ErrorDisplay, ADotIsAppendedAfterACharacterAboveTheDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"Unknown encoder x", "Unknown encoder x."},
      {"Unknown encoder 'x'", "Unknown encoder 'x'"},
      {"Error 42", "Error 42."},
      {"文件打开失败", "文件打开失败."},
      {"Already ended.", "Already ended."},
      {"Stop!", "Stop!"},
      {"(see log)", "(see log)"},
      {"a-", "a-"},
      {"", ""},
  };
  for (const auto& [message, shown] : cases)
    EXPECT_EQ(ErrorDisplayText(QString::fromUtf8(message)), QString::fromUtf8(shown)) << message;
}

// Engine errors get the warning icon. Any other error, and a null error, get the critical icon.
TEST(ErrorDisplay, EngineErrorsWarnAndEverythingElseIsAnError) {
  const FFmpegException engine("Unknown encoder 'x'");
  const std::runtime_error other("disk full");
  EXPECT_EQ(ErrorDisplayIcon(&engine), QMessageBox::Warning);
  EXPECT_EQ(ErrorDisplayIcon(&other), QMessageBox::Critical);
  EXPECT_EQ(ErrorDisplayIcon(nullptr), QMessageBox::Critical);
}

TEST(ErrorDisplay, TheBoxIsTitledQuorvex) {
  App();
  TBoxCloser closer;
  const FFmpegException engine("Could not open codec");
  DoException(&engine);
  ASSERT_EQ(closer.Seen.size(), 1u);
  EXPECT_EQ(closer.Seen[0].Title, "Quorvex");
  EXPECT_EQ(closer.Seen[0].Text, "Could not open codec.");
  EXPECT_EQ(closer.Seen[0].Icon, QMessageBox::Warning);
}

// The second press must arrive, which shows the first throw was shown and the event loop kept
// running.
TEST(ErrorDisplay, AnErrorLeavingAnEventHandlerIsShownAndTheProgramGoesOn) {
  App();
  struct TThrowingButton : QPushButton {
    int Presses = 0;
    void mousePressEvent(QMouseEvent*) override {
      ++Presses;
      throw std::runtime_error("cannot write /out/a.avi");
    }
  } button;
  button.show();
  TBoxCloser closer;
  QTest::mouseClick(&button, Qt::LeftButton);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(button.Presses, 2);
  ASSERT_EQ(closer.Seen.size(), 2u);
  EXPECT_EQ(closer.Seen[0].Title, "Quorvex");
  EXPECT_EQ(closer.Seen[0].Text, "cannot write /out/a.avi.");
  EXPECT_EQ(closer.Seen[0].Icon, QMessageBox::Critical);
}

TEST(ErrorDisplay, GuardedCallShowsWhatAHandlerThrows) {
  App();
  TBoxCloser closer;
  bool after = false;
  // GuardedCall must catch the throw and show it. Reaching the next line proves it returned
  // normally.
  GuardedCall([] { throw FFmpegException("At least one output file must be specified"); });
  after = true;
  EXPECT_TRUE(after);
  ASSERT_EQ(closer.Seen.size(), 1u);
  EXPECT_EQ(closer.Seen[0].Icon, QMessageBox::Warning);
}

}  // namespace
