// The output folder through the main window: where "浏览..." opens, and a
// picked folder kept exactly from one start to the next.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "services/settings_file.h"
#include "tests/app/main_window_test_support.h"

namespace fs = std::filesystem;

namespace {

class MainWindowSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainWindowApplication();
    fs::remove(AppPath("system.ini").toStdString());
    fs::remove_all(TestHome().File("home/Video_Directory"));
    fs::remove_all(TestHome().File("home/picked"));
  }
};

// Runs "浏览..." and acts in the folder picker once it shows; false when no
// picker showed.
bool Pick(TForm1& form, const std::function<void(QFileDialog&)>& act) {
  bool shown = false;
  QTimer::singleShot(0, [&] {
    QTest::qWaitFor([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                    10000);
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    shown = true;
    act(*dialog);
  });
  form.suiButton3Click();
  return shown;
}

// The picker opens in the output folder; when that folder has gone since
// the start, in the home folder. Never in the program's working folder.
TEST_F(MainWindowSettingsTest, ThePickerStartsInTheOutputFolder) {
  const QString home = QString::fromStdString(TestHome().File("home"));
  struct {
    const char* Name;
    const char* Stored;  // under home
    bool RemovedAfterStart;
    const char* Expected;  // under home
  } const cases[] = {
      {"the output folder", "picked/视频 输出", false, "picked/视频 输出"},
      {"a folder gone since the start", "picked/gone", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString stored = home + "/" + QString::fromUtf8(c.Stored);
    std::ofstream(AppPath("system.ini").toStdString())
        << "[OutPath]\nOutPath=" << stored.toStdString() << "\n";
    TForm1 form;
    ASSERT_EQ(form.OutputDir(), stored);
    if (c.RemovedAfterStart) fs::remove_all(stored.toStdString());
    QString opened;
    ASSERT_TRUE(Pick(form, [&](QFileDialog& dialog) {
      opened = dialog.directory().absolutePath();
      dialog.reject();
    }));
    const QString expected = QString::fromUtf8(c.Expected);
    EXPECT_EQ(opened.toStdString(),
              (expected.isEmpty() ? home : home + "/" + expected).toStdString());
    EXPECT_EQ(form.OutputDir().toStdString(), stored.toStdString());  // cancelled: unchanged
  }
}

// A folder ending in a blank is a folder of its own: picked, stored and
// read at the next start with its blank, and the trimmed name is never made.
TEST_F(MainWindowSettingsTest, APickedFolderKeepsItsBlanksAcrossAStart) {
  const QString parent = QString::fromStdString(TestHome().File("home/picked"));
  for (const char* name : {"out ", "out  ", "out\t"}) {
    SCOPED_TRACE(name);
    const QString folder = parent + "/" + QString::fromUtf8(name);
    ASSERT_TRUE(QDir().mkpath(folder));
    TForm1 form;
    ASSERT_TRUE(Pick(form, [&](QFileDialog& dialog) {
      dialog.setDirectory(folder);
      dialog.selectFile(folder);
      static_cast<QDialog&>(dialog).accept();  // the picker's own checks run
    }));
    ASSERT_EQ(form.OutputDir(), folder);
    // Made by the first start; the next one must not fall back to it.
    fs::remove_all(TestHome().File("home/Video_Directory"));

    TForm1 next;
    EXPECT_EQ(next.OutputDir().toStdString(), folder.toStdString());
    EXPECT_EQ(next.OutputFolderBox()->text().toStdString(), folder.toStdString());
    EXPECT_FALSE(QFileInfo::exists(parent + "/out"));
    EXPECT_FALSE(fs::exists(TestHome().File("home/Video_Directory")));
    fs::remove_all(folder.toStdString());
  }
}

}  // namespace
