// The live preview window: frames of a running task, closing by the user,
// dragging, and a stop or a preview switch while frames flow.
#include "mediainfo/window/previewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <atomic>

#include "converter/ffmpeg_vcl.h"
#include "mediainfo/window/preview_menu.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace {

constexpr int kWaitMs = 20000;  // a bound for a hang, not a measure

// The visible preview windows.
QList<TPreviewWindow*> PreviewWindows() {
  QList<TPreviewWindow*> found;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TPreviewWindow*>(w); p && p->isVisible()) found << p;
  return found;
}

TBitmap SolidBitmap(int width, int height, std::uint8_t blue) {
  TBitmap b(width, height);
  for (std::size_t i = 0; i < b.Pixels.size(); i += 3) b.Pixels[i] = blue;
  return b;
}

void Press(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
  QMouseEvent e(type, local, w->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

TEST(PreviewerTest, ShowsTheNewestFrameAndStaysClosed) {
  TPreviewer previewer;
  EXPECT_TRUE(previewer.Preview(SolidBitmap(64, 48, 10), 1, 1000000));
  EXPECT_TRUE(previewer.Preview(SolidBitmap(64, 48, 200), 2, 3723500000LL));
  ASSERT_TRUE(QTest::qWaitFor([] { return PreviewWindows().size() == 1; }, kWaitMs));
  TPreviewWindow* w = PreviewWindows().front();
  QApplication::processEvents();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("01:02:03.500"));  // the newer frame won
  EXPECT_EQ(w->Frame().pixelColor(0, 0).blue(), 200);
  EXPECT_EQ(w->size(), QSize(64, 48));
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(w->windowFlags() & Qt::WindowType_Mask, Qt::Tool);

  // A later frame of another size keeps the first size.
  EXPECT_TRUE(previewer.Preview(SolidBitmap(32, 32, 0), 3, AV_NOPTS_VALUE));
  ASSERT_TRUE(QTest::qWaitFor([w] { return w->windowTitle() == "N/A"; }, kWaitMs));
  EXPECT_EQ(w->size(), QSize(64, 48));

  // Dragged by a point of its body.
  const QPoint before = w->pos();
  Press(w, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
  Press(w, QEvent::MouseMove, QPoint(40, 30), Qt::LeftButton);
  Press(w, QEvent::MouseButtonRelease, QPoint(40, 30), Qt::NoButton);
  EXPECT_EQ(w->pos(), before + QPoint(30, 20));

  w->close();
  EXPECT_FALSE(previewer.Preview(SolidBitmap(64, 48, 1), 4, 0));
  EXPECT_TRUE(QTest::qWaitFor([] { return PreviewWindows().isEmpty(); }, kWaitMs));
}

TEST(PreviewerTest, CaptionOfTimes) {
  EXPECT_EQ(PreviewCaption(AV_NOPTS_VALUE), "N/A");
  EXPECT_EQ(PreviewCaption(3723500000LL), "01:02:03.500");
  EXPECT_EQ(PreviewCaption(0), "00:00:00.000");
}

// The window's client area on a screen: the frame's size when the
// decorated window fits, else scaled down with its shape kept; centred.
TEST(PreviewerTest, GeometryFitsTheScreen) {
  struct Case {
    const char* why;
    QSize frame;
    QRect available;
    QMargins decorations;
    QRect client;
  };
  const Case cases[] = {
      {"a small frame keeps its size",
       {176, 144},
       {0, 0, 1024, 700},
       {0, 0, 0, 0},
       {424, 278, 176, 144}},
      {"full HD on 1024x700 without decorations is limited by the width",
       {1920, 1080},
       {0, 0, 1024, 700},
       {0, 0, 0, 0},
       {0, 62, 1024, 576}},
      {"with a title bar and borders",
       {1920, 1080},
       {0, 0, 1024, 700},
       {4, 30, 4, 4},
       {4, 77, 1016, 571}},
      {"a wide screen of little height limits by the height",
       {1920, 1080},
       {0, 0, 1280, 600},
       {4, 30, 4, 4},
       {137, 30, 1006, 566}},
      {"a portrait frame, by the height, in a free area below a panel",
       {720, 1280},
       {0, 40, 1024, 660},
       {0, 0, 0, 0},
       {326, 40, 371, 660}},
      {"a frame that just fits stays whole",
       {1016, 666},
       {0, 0, 1024, 700},
       {4, 30, 4, 4},
       {4, 30, 1016, 666}},
      {"one pixel too wide scales",
       {1017, 666},
       {0, 0, 1024, 700},
       {4, 30, 4, 4},
       {4, 30, 1016, 665}},
      {"a screen on the right",
       {1920, 1080},
       {1024, 0, 1280, 1024},
       {0, 0, 0, 0},
       {1024, 152, 1280, 720}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PreviewGeometry(c.frame, c.available, c.decorations), c.client) << c.why;
}

// A source larger than the screen: the whole window on the screen's free
// area, the picture scaled down with its shape, nothing of it cut off.
TEST(PreviewerTest, LargeFrameFitsOnTheScreen) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize big = available.size() * 2 + QSize(100, 0);
  TBitmap bitmap = SolidBitmap(big.width(), big.height(), 0);
  // A red column at the right edge of the picture.
  for (int y = 0; y < bitmap.Height; ++y)
    for (int x = bitmap.Width - 8; x < bitmap.Width; ++x)
      bitmap.Pixels[std::size_t(y) * bitmap.Stride + std::size_t(x) * 3 + 2] = 255;
  TPreviewer previewer;
  ASSERT_TRUE(previewer.Preview(bitmap, 1, 0));
  ASSERT_TRUE(QTest::qWaitFor([] { return PreviewWindows().size() == 1; }, kWaitMs));
  TPreviewWindow* w = PreviewWindows().front();
  EXPECT_TRUE(available.contains(w->frameGeometry()))
      << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
      << w->frameGeometry().width() << "x" << w->frameGeometry().height();
  EXPECT_LT(w->width(), big.width());
  EXPECT_NEAR(double(w->width()) / w->height(), double(big.width()) / big.height(), 0.01);
  EXPECT_EQ(w->Frame().size(), big);  // the frame is kept whole, drawn smaller
  const QImage shown = w->grab().toImage();
  EXPECT_GT(shown.pixelColor(shown.width() - 1, shown.height() / 2).red(), 200);
  EXPECT_LT(shown.pixelColor(shown.width() / 2, shown.height() / 2).red(), 50);
  w->close();
}

class RunningPreviewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    dir_ = new TempDir;
    source_ = dir_->File("source.avi");
    MakeMediaFile(TFixtureSpec{.container = "avi", .duration = 6.0}, source_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Starts one task that reads its source at its own pace (so frames keep
  // flowing while the test acts) with the preview on, and waits for the
  // preview window.
  void StartWithPreview(const char* output) {
    InstallPreviewerFactory();
    TInputOptions in;
    in.ExtOptions = "re";
    ASSERT_EQ(vcl_.AddInput(source_, &in), 0) << vcl_.LastErrorMessage;
    TOutputOptions out;
    out.VideoCodec = "mpeg4";
    out.AudioCodec = "mp2";
    ASSERT_TRUE(vcl_.SetOutput(0, dir_->File(output), &out)) << vcl_.LastErrorMessage;
    vcl_.OnTerminate = [this](int index, bool, bool, const std::string&) {
      if (index == -1) ended_ = true;
    };
    vcl_.OnProgress = [this](int, int, int, int, float, float, std::int64_t, int) { ++reports_; };
    vcl_.StartConvert(1);
    ASSERT_TRUE(SetTaskPreview(vcl_, 0, true));
    ASSERT_TRUE(QTest::qWaitFor([] { return PreviewWindows().size() == 1; }, kWaitMs));
  }

  static TempDir* dir_;
  static std::string source_;
  std::atomic<bool> ended_{false};  // outlives the component, whose events set it
  std::atomic<int> reports_{0};     // progress reports of the task, likewise
  TFFmpegVCL vcl_;
};

TempDir* RunningPreviewTest::dir_ = nullptr;
std::string RunningPreviewTest::source_;

TEST_F(RunningPreviewTest, ClosedByTheUserForGood) {
  StartWithPreview("closed.avi");
  TPreviewWindow* w = PreviewWindows().front();
  EXPECT_EQ(w->size(), QSize(176, 144));
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d\d\d$)"))
                  .match(w->windowTitle())
                  .hasMatch())
      << w->windowTitle().toStdString();
  w->close();
  // The engine's next frame finds the window closed and switches preview off.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !TaskPreview(vcl_, 0); }, kWaitMs));
  // Frames keep coming meanwhile: two more progress reports.
  const int seen = reports_;
  ASSERT_TRUE(QTest::qWaitFor([&] { return reports_ >= seen + 2; }, kWaitMs));
  EXPECT_TRUE(PreviewWindows().isEmpty());
  EXPECT_FALSE(ended_);
  vcl_.StopConvert();
  EXPECT_TRUE(ended_);
}

TEST_F(RunningPreviewTest, SwitchAndStopWhileFramesFlow) {
  StartWithPreview("switched.avi");
  // Switching from this thread while the engine previews: each returns
  // without waiting for a draw.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(SetTaskPreview(vcl_, 0, i % 2 == 1));
    QTest::qWait(20);
  }
  ASSERT_TRUE(TaskPreview(vcl_, 0));
  ASSERT_TRUE(QTest::qWaitFor([] { return PreviewWindows().size() == 1; }, kWaitMs));
  // Stopping without serving this thread's events: the engine must not need
  // them to finish.
  vcl_.StopConvert();
  EXPECT_TRUE(ended_);
  // The window of the released previewer goes away.
  EXPECT_TRUE(QTest::qWaitFor([] { return PreviewWindows().isEmpty(); }, kWaitMs));
}

TEST_F(RunningPreviewTest, MenuEntriesFollowTheTaskState) {
  StartWithPreview("menu.avi");
  QMenu menu;
  AddPreviewActions(menu, vcl_, 0);
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("预览"));
  EXPECT_FALSE(menu.actions()[0]->isEnabled());
  EXPECT_EQ(menu.actions()[1]->text(), QStringLiteral("停止预览"));
  ASSERT_TRUE(menu.actions()[1]->isEnabled());
  menu.actions()[1]->trigger();
  EXPECT_FALSE(TaskPreview(vcl_, 0));
  EXPECT_TRUE(QTest::qWaitFor([] { return PreviewWindows().isEmpty(); }, kWaitMs));
  vcl_.StopConvert();
}

}  // namespace
