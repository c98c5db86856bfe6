// The whole road of a file through the windows: added with the main
// window's commands (open dialog answered by the test, catalogue and option
// settings dialog driven through their handlers), converted, and its row
// reaching "完成" with a playable output. Real sample media when present.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDropEvent>
#include <QTest>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <cstdlib>
#include <filesystem>

#include "app/add_commands.h"
#include "app/catalogue_window.h"
#include "app/options_dialog.h"
#include "app/queue_list.h"
#include "tests/app/add_test_answers.h"
#include "tests/app/main_window_test_support.h"
#include "tests/support/read_back.h"

namespace {

// The program's application object with its folders in a temporary place.
// Never destroyed: Qt's exit-time clean-up of the input devices the drag
// made must not run against an application already gone.
void WindowApplication() {
  static TempDir* home = [] {
    auto* dir = new TempDir;
    std::filesystem::create_directories(dir->File("app"));
    std::filesystem::create_directories(dir->File("home"));
    qputenv("QUORVEX_HOME", dir->File("app").c_str());
    qputenv("HOME", dir->File("home").c_str());
    qputenv("XDG_CONFIG_HOME", dir->File("home/.config").c_str());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return dir;
  }();
  (void)home;
  static int argc = 1;
  static char name[] = "add_window_test";
  static char* argv[] = {name, nullptr};
  static auto* app = new TQuorvexApplication(argc, argv);
  (void)app;
}

std::string SampleMedia(const char* name) {
  const char* media = std::getenv("QUORVEX_MEDIA");
  if (!media) return {};
  const std::string path =
      std::filesystem::path(std::string(media) + "/" + name).lexically_normal().string();
  return std::filesystem::exists(path) ? path : std::string();
}

class AddWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { WindowApplication(); }
  AddWindowTest() {
    // Nothing opens on the desktop when the queue is done.
    form.AfterQueueList()->setCurrentIndex(aqNothing);
    catalogue.SetOptionsDialog(&options);
    form.SetAddCommands(std::make_unique<TAddCommands>(form.Queue(), form.OptionSettings, catalogue,
                                                       options, prompts, form, &form));
  }
  void Choose(int profile) {
    script.When(catalogue, [this, profile] {
      catalogue.ProfileList()->setCurrentRow(profile - 1);
      catalogue.suiButton1Click();
    });
    script.When(options, [this] { options.suiButton1Click(); });
  }
  // Starts the queue and waits for the run's end; every row must be "完成".
  void ConvertAll() {
    form.btnStartClick();
    ASSERT_TRUE(WaitForRunEnds(form, 1));
    for (int row = 0; row < form.Queue().RowCount(); ++row)
      EXPECT_EQ(form.CellText(row, qcStatus).toStdString(), "完成")
          << form.StatusToolTip(row).toStdString();
  }

  TForm1 form;
  TAnsweringPrompts prompts;
  TForm8 options{form.OptionSettings, prompts, &form};
  TForm7 catalogue{form.OptionSettings, prompts, &form};
  TModalScript script;
};

TEST_F(AddWindowTest, OneRealFileWithTheFirstProfile) {
  const std::string source = SampleMedia("androidx-media/avi/sample.avi");
  if (source.empty()) GTEST_SKIP() << "QUORVEX_MEDIA does not hold androidx-media/avi/sample.avi";
  prompts.AnswerFiles({QString::fromStdString(source)});
  Choose(1);
  form.N1Click();
  ASSERT_EQ(form.Queue().RowCount(), 1);
  EXPECT_EQ(form.CellText(0, qcSource).toStdString(), source);
  EXPECT_EQ(form.CellText(0, qcStatus).toStdString(), "准备");
  const std::string output = form.Queue().Rows()[0].Output;
  ConvertAll();
  const TReadBack back = ReadBack(output);
  ASSERT_NE(back.Find("video"), nullptr);
  EXPECT_EQ(back.Find("video")->codec, "mpeg4");
  ASSERT_NE(back.Find("audio"), nullptr);
  EXPECT_EQ(back.Find("audio")->codec, "mp3");
  EXPECT_GT(back.Find("video")->packets, 50);
}

TEST_F(AddWindowTest, TwoDroppedFilesWithTheMp3Profile) {
  const std::string first = SampleMedia("androidx-media/mp4/sample.mp4");
  const std::string second = SampleMedia("androidx-media/mp4/bt601.mov");
  if (first.empty() || second.empty()) GTEST_SKIP() << "QUORVEX_MEDIA lacks the mp4 samples";
  Choose(29);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(first)),
                QUrl::fromLocalFile(QString::fromStdString(second))});
  form.show();
  QWidget* target = form.QueueList()->viewport();
  // The desktop's drag: enter, move, drop.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(QPoint(12, 12), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  QDropEvent drop(QPointF(12, 12), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  // The add runs after the drop has returned to the desktop.
  QTest::qWaitFor([&] { return form.Queue().RowCount() >= 2; }, 30000);
  ASSERT_EQ(form.Queue().RowCount(), 2);
  EXPECT_EQ(form.CellText(0, qcSource).toStdString(), first);
  EXPECT_EQ(form.CellText(1, qcSource).toStdString(), second);
  EXPECT_EQ(form.CellText(0, qcTargetFormat).toStdString(), "MP3");
  std::vector<std::string> outputs;
  for (const TQueueRow& row : form.Queue().Rows()) outputs.push_back(row.Output);
  ConvertAll();
  for (const std::string& output : outputs) {
    const TReadBack back = ReadBack(output);
    ASSERT_NE(back.Find("audio"), nullptr) << output;
    EXPECT_EQ(back.Find("audio")->codec, "mp3");
    EXPECT_EQ(back.Find("video"), nullptr);
  }
  EXPECT_TRUE(script.Done());
}

}  // namespace
