// The main window as created: its controls and tables, the settings read at
// start, skins, the progress texts of the rows, the after-queue actions and
// closing.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <fstream>

#include "app/main_window_side_button.h"
#include "app/main_window_tables.h"
#include "jobs/queue_model.h"
#include "services/open_folder.h"
#include "services/settings_file.h"
#include "services/shutdown.h"
#include "tests/app/main_window_test_support.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"

namespace fs = std::filesystem;

namespace {

// Tests of the main window as it is built, run against a fixed settings file and a fixed home
// folder. SetUp deletes system.ini and the default Video_Directory, so every TForm1 made here
// starts as on a first start unless a test writes the file first. Some tests swap the power-off
// and the desktop opener for recorders; TearDown puts both back. Most checks are read straight off
// the form's accessors. The run and progress tests instead feed results in through RunEnded and
// JobProgress, with no real conversion.
constexpr int kAviProfile = 1;

class MainWindowTest : public ::testing::Test {
 protected:
  // MainWindowApplication comes first, before any form is made; the two removals then undo
  // whatever an earlier test stored or created.
  void SetUp() override {
    MainWindowApplication();
    fs::remove(AppPath("system.ini").toStdString());
    fs::remove_all(TestHome().File("home/Video_Directory"));
  }
  // Both hooks are reset because one test installs recorders that capture its local variables by
  // reference, and those die when the test ends.
  void TearDown() override {
    SetShutdown(nullptr);
    SetDesktopOpener({});
  }
};

TEST_F(MainWindowTest, FirstStartMakesTheDefaultFolderAndShowsTheWindow) {
  TForm1 form;
  const QString folder = QString::fromStdString(TestHome().File("home/Video_Directory"));
  EXPECT_EQ(form.windowTitle(), "Quorvex");
  EXPECT_EQ(form.size(), QSize(768, 575));
  EXPECT_EQ(form.OutputDir(), folder);
  EXPECT_EQ(form.OutputFolderBox()->text(), folder);
  EXPECT_TRUE(fs::is_directory(folder.toStdString()));
  // The "Error" default would come back if the first start had not written the folder it made.
  EXPECT_EQ(TIniFile(AppPath("system.ini")).ReadString("OutPath", "OutPath", "Error"), folder);
  EXPECT_EQ(form.ReadState(wsEmpty), StateLine(wsEmpty));
  EXPECT_FALSE(form.PausedFlag());
  EXPECT_TRUE(form.OptionSettings.OutputFileName.empty());
  EXPECT_EQ(form.Queue().RowCount(), 0);
  // A new queue has no rows and at least one free slot, so a run could start at once.
  EXPECT_TRUE(form.Queue().HasFreeSlot());
}

TEST_F(MainWindowTest, ToolBarColumnsSideButtonsAndSettingsAreAsDescribed) {
  TForm1 form;
  std::vector<QString> captions;
  // Separators are recorded as "|", so the comparison below checks how the actions are grouped as
  // well as their texts.
  for (QAction* action : form.ToolBar()->actions()) {
    if (action->isSeparator()) {
      captions.push_back("|");
      continue;
    }
    captions.push_back(action->text());
    auto* button = qobject_cast<QToolButton*>(form.ToolBar()->widgetForAction(action));
    // Each action's widget is a QToolButton; all of them must be 70 x 76.
    EXPECT_EQ(button->size(), QSize(70, 76)) << action->text().toStdString();
    EXPECT_FALSE(action->icon().isNull());
    // The disabled picture is a different, washed-out picture.
    const QImage on = action->icon().pixmap(56, QIcon::Normal).toImage();
    const QImage off = action->icon().pixmap(56, QIcon::Disabled).toImage();
    EXPECT_NE(on, off);
  }
  // The comparison is exact, so the blanks padding the "添加" caption are part of the expected text.
  EXPECT_EQ(captions, (std::vector<QString>{"       添加      ", "删除", "清空", "|", "转换",
                                            "暂停", "停止", "|", "皮肤", "帮助"}));
  // The "添加" action carries a menu whose first two items are the single-file and multi-file adds.
  const QStringList addItems = {form.ToolAction("添加")->menu()->actions()[0]->text(),
                                form.ToolAction("添加")->menu()->actions()[1]->text()};
  EXPECT_EQ(addItems, (QStringList{"添加一个视频文件", "添加多个视频文件"}));

  TQueueList* list = form.QueueList();
  // The described seven, then what each row produces and when it ends.
  ASSERT_EQ(list->columnCount(), 9);
  EXPECT_EQ(list->horizontalHeaderItem(qcOutput)->text(), "输出文件");
  EXPECT_EQ(list->horizontalHeaderItem(qcRemaining)->text(), "剩余时间");
  // kQueueColumns gives the caption and starting width for each of the nine column indexes.
  for (int c = 0; c < 9; ++c) {
    EXPECT_EQ(list->horizontalHeaderItem(c)->text(), QString::fromUtf8(kQueueColumns[c].Caption));
    EXPECT_EQ(list->columnWidth(c), kQueueColumns[c].Width);
  }
  EXPECT_EQ(list->verticalHeader()->defaultSectionSize(), 20);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_TRUE(list->showGrid());
  EXPECT_TRUE(list->acceptDrops());
  EXPECT_EQ(list->horizontalHeader()->font().pixelSize(), 12);

  const char* side[] = {"上移", "下移", "移除", "清空", "信息"};
  for (int i = 0; i < 5; ++i) {
    // Each side button has two widgets, Active and LookAlike, and both must show the same caption.
    EXPECT_EQ(form.SideButton(i)->Active()->text(), QString::fromUtf8(side[i]));
    EXPECT_EQ(form.SideButton(i)->LookAlike()->text(), QString::fromUtf8(side[i]));
    EXPECT_EQ(form.SideButton(i)->size(), QSize(65, 30));
  }
  EXPECT_TRUE(form.SideButton(kSideInfo)->IsActive());

  // Every list, the two that were hidden included, is shown with its label.
  const std::pair<QComboBox*, const char*> lists[] = {
      {form.ExistingOutputList(), kExistingOutputLabel},
      {form.AfterQueueList(), kAfterQueueLabel},
      {form.CpuUseList(), kCpuUseLabel},
      {form.SimultaneousList(), kSimultaneousLabel}};
  // Labels are gathered from every QLabel child, so a list's label only has to exist somewhere in
  // the form.
  QStringList labels;
  for (QLabel* label : form.findChildren<QLabel*>()) labels << label->text();
  for (const auto& [list, label] : lists) {
    // isVisibleTo(&form) checks visibility relative to the form, which is never shown in this
    // test.
    EXPECT_TRUE(list->isVisibleTo(&form));
    EXPECT_TRUE(labels.contains(QString::fromUtf8(label))) << label;
  }
  EXPECT_EQ(form.ExistingOutputList()->currentText(), "自动生成相应的新文件名");
  EXPECT_EQ(form.AfterQueueList()->currentText(), "打开文件夹查看转换的文件");
  EXPECT_EQ(form.CpuUseList()->currentText(), "正常转换");
  EXPECT_EQ(form.SimultaneousList()->currentText(), "1个文件");
  // Ten entries, from "1个文件" up to "10个文件" at index 9.
  EXPECT_EQ(form.SimultaneousList()->count(), 10);
  EXPECT_EQ(form.SimultaneousList()->itemText(9), "10个文件");
  EXPECT_TRUE(form.OutputFolderBox()->isReadOnly());
}

TEST_F(MainWindowTest, AStoredFolderWithMissingParentsIsMadeAndUsed) {
  const std::string stored = TestHome().File("home/conv/out");
  // Removing "conv" first means both levels of the stored path have to be created.
  fs::remove_all(TestHome().File("home/conv"));
  std::ofstream(AppPath("system.ini").toStdString()) << "[OutPath]\nOutPath=" << stored << "\n";
  TForm1 form;
  EXPECT_EQ(form.OutputDir().toStdString(), stored);
  EXPECT_TRUE(fs::is_directory(stored));
}

TEST_F(MainWindowTest, ACancelledFolderPickerChangesNothing) {
  TForm1 form;
  const QString before = form.OutputDir();
  const std::string ini = AppPath("system.ini").toStdString();
  std::ifstream in(ini);
  // The whole file is read before and after, so any change to its content fails the test.
  const std::string fileBefore((std::istreambuf_iterator<char>(in)), {});
  QString title;
  // The zero-delay callback runs inside the modal loop that suiButton3Click starts. It waits up to
  // 10 s for the file dialog, and a failed ASSERT there only leaves the lambda.
  QTimer::singleShot(0, [&] {
    QTest::qWaitFor([&] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                    10000);
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    dialog->reject();
  });
  // This call does not return until the callback has rejected the dialog.
  form.suiButton3Click();
  EXPECT_EQ(title, "选择输出文件存放目录");
  EXPECT_EQ(form.OutputDir(), before);
  std::ifstream after(ini);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), fileBefore);
}

TEST_F(MainWindowTest, TheWinterSkinIsSavedAsSkin18AndAppliedAtOnce) {
  TForm1 form;
  QAction* winter = nullptr;
  QStringList items;
  for (QAction* action : form.SkinMenu()->actions()) {
    items << action->text();
    if (action->text() == "冬天的色彩皮肤") winter = action;
  }
  // The menu has 17 items; "冬天的色彩皮肤" is found by its text, not by its position.
  EXPECT_EQ(items.size(), 17);
  EXPECT_EQ(items.front(), "微软MSN皮肤");
  EXPECT_EQ(items.back(), "XP绿色皮肤");
  ASSERT_NE(winter, nullptr);
  QAction* winXp = form.SkinMenu()->actions()[3];
  // Switching to another style first ensures the winter skin's style sheet replaces a non-empty
  // one.
  winXp->trigger();  // a compiled-in style
  EXPECT_FALSE(form.styleSheet().isEmpty());
  winter->trigger();
  EXPECT_EQ(TIniFile(AppPath("system.ini")).ReadString("skin", "SetSkin", "Error"), "skin18");
  EXPECT_TRUE(form.styleSheet().contains("冬天的色彩皮肤"));
  // A second form reads "skin18" back from system.ini and must build the identical style sheet.
  TForm1 next;  // the next start applies the stored value
  EXPECT_EQ(next.styleSheet(), form.styleSheet());
}

TEST_F(MainWindowTest, ProgressTextsAndPercentages) {
  EnsureLibrariesLoaded();
  TForm1 form;
  const std::string source = TestHome().File("progress.avi");
  MakeMediaFile({}, source);
  const TAddResult added =
      AddRow(form, DefaultSettings(kAviProfile, source, form.OutputDir().toStdString()));
  ASSERT_EQ(added.Outcome, aoAdded) << added.Reason;
  // Before any progress the time cell reads "0" and the bar value is -1.
  EXPECT_EQ(form.CellText(0, qcTime), "0");
  EXPECT_EQ(form.ProgressValue(0), -1);
  EXPECT_EQ(form.CellText(0, qcStatus), "准备");

  struct TCase {
    std::int64_t Converted, Total;
    const char* Time;
    int Percent;
  };
  // Times are whole seconds truncated from milliseconds, e.g. 61500 gives "61". The percent is
  // Converted*100/Total truncated, e.g. 51.25 gives 51 and 119999 gives 99. A total of zero or
  // less gives 0, and more than the total is held at 100. 25,200,000*100 exceeds the 32-bit range,
  // yet the result must still be 50.
  const TCase cases[] = {
      {61500, 120000, "61   (秒)", 51},
      {30000, 120000, "30   (秒)", 25},
      {119999, 120000, "119   (秒)", 99},
      {5000, 0, "5   (秒)", 0},  // no length known: no division
      {5000, -40, "5   (秒)", 0},
      {130000, 120000, "130   (秒)", 100},           // never beyond the bar
      {25'200'000, 50'400'000, "25200   (秒)", 50},  // seven hours: 64-bit product
  };
  for (const TCase& c : cases) {
    // Each case overwrites the same row, looked up by the job id that AddRow returned.
    form.JobProgress(added.JobId, c.Converted, c.Total);
    EXPECT_EQ(form.CellText(0, qcTime), QString::fromUtf8(c.Time));
    EXPECT_EQ(form.ProgressValue(0), c.Percent) << c.Converted << "/" << c.Total;
    EXPECT_EQ(form.CellText(0, qcStatus), "转换中...");
  }
  // The queue's log lines carry the task index and the level ordinal.
  form.LogBuffer().AppendEvent(0, llError, "x");
  // Task index 0 and llError, which prints as 1, come before the text.
  EXPECT_EQ(form.LogBuffer().Lines().back(), "#0.1: x");
}

// The window can be resized from its described size on, never below it;
// the room goes to the source column, so the other columns keep their
// widths and all of them fit at 1280 x 800.
TEST_F(MainWindowTest, ResizingGivesTheRoomToTheSourceColumn) {
  TForm1 form;
  // The minimum size is the described size, and the maximum is larger than 1280 x 800.
  EXPECT_EQ(form.minimumSize(), QSize(768, 575));
  EXPECT_GT(form.maximumSize().width(), 1280);
  EXPECT_GT(form.maximumSize().height(), 800);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  TQueueList* list = form.QueueList();
  EXPECT_EQ(list->columnWidth(qcSource), kQueueColumns[qcSource].Width);
  form.resize(1280, 800);
  // The wait is needed because the column only grows after the resize has been handled by the
  // event loop.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return list->columnWidth(qcSource) > kQueueColumns[qcSource].Width; }));
  int total = 0;
  for (int c = 0; c < list->columnCount(); ++c) {
    if (c != qcSource) {
      EXPECT_EQ(list->columnWidth(c), kQueueColumns[c].Width) << c;
    }
    total += list->columnWidth(c);
  }
  // The columns together must fill the viewport, with up to 2 pixels left over.
  EXPECT_LE(total, list->viewport()->width());
  EXPECT_GE(total, list->viewport()->width() - 2);
  form.resize(400, 300);  // held at the described size
  EXPECT_EQ(form.size(), QSize(768, 575));
}

// The window opens centred on its screen.
TEST_F(MainWindowTest, TheWindowOpensCentred) {
  TForm1 form;
  // Moving to the corner first means that a centred position can only come from show().
  form.move(0, 0);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QPoint centre = form.screen()->availableGeometry().center();
  // A Manhattan distance of up to 4 pixels from the screen's available centre is allowed.
  EXPECT_LE((form.geometry().center() - centre).manhattanLength(), 4)
      << form.geometry().center().x() << "," << form.geometry().center().y();
}

TEST_F(MainWindowTest, ARunsEndShowsItsSummaryAndFollowsTheAfterQueueAction) {
  TForm1 form;
  int powerOffs = 0;
  SetShutdown(std::make_unique<TShutdownRecorder>(&powerOffs));
  std::vector<QUrl> opened;
  SetDesktopOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  // The run's end shows its summary and hands the stop and whether anything
  // finished to the after-queue action.
  struct TCase {
    TAfterQueueAction Action;
    bool Stopped;
    TRunSummary Summary;
    const char* Line;
    std::size_t Opened;
    bool Countdown;
  };
  // Every case uses the same form and the same recorders. Only the last case opens the folder, so
  // exactly one URL is recorded when the loop ends. The summary holds the finished, failed and
  // stopped counts; the "停止" part appears only when the stopped count is above zero.
  const TCase cases[] = {
      {aqNothing, false, {1, 0, 0}, "完成 1 个，失败 0 个", 0, false},
      // Nothing to look at when every file failed.
      {aqOpenFolder, false, {0, 2, 0}, "完成 0 个，失败 2 个", 0, false},
      // A stopped run cancels the action.
      {aqOpenFolder, true, {1, 0, 1}, "完成 1 个，失败 0 个，停止 1 个", 0, false},
      {aqShutDown, true, {0, 0, 2}, "完成 0 个，失败 0 个，停止 2 个", 0, false},
      {aqOpenFolder, false, {1, 1, 0}, "完成 1 个，失败 1 个", 1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    form.AfterQueueList()->setCurrentIndex(c.Action);
    form.RunEnded(c.Stopped, c.Summary);
    EXPECT_EQ(form.RunLabel()->text(), QString::fromUtf8(c.Line));
    EXPECT_EQ(opened.size(), c.Opened);
    EXPECT_EQ(form.ShutdownCountdown() != nullptr, c.Countdown);
    // Not even the stopped shutdown case may power off.
    EXPECT_EQ(powerOffs, 0);
  }
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(form.OutputDir()));
  // "打开" hands over the same folder.
  form.findChild<QPushButton*>("suiButton11")->click();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], opened[0]);
}

TEST_F(MainWindowTest, ShutdownIsNotRequestedWhenThePrivilegeIsMissing) {
  TForm1 form;
  const QByteArray saved = qgetenv("QUORVEX_SHUTDOWN_COMMAND");
  // The environment variable sends the shutdown command to a path that does not exist. Its old
  // value is saved and written back afterwards.
  qputenv("QUORVEX_SHUTDOWN_COMMAND", "/nonexistent/quorvex-poweroff");
  EXPECT_FALSE(form.SetPrivilege("SeShutdownPrivilege", true));
  EXPECT_FALSE(form.SetPrivilege("SeNoSuchPrivilege", true));
  // The test only checks that the click returns, with no power-off recorder installed.
  form.Button18Click();  // the system form with a command that is not there: nothing happens
  qputenv("QUORVEX_SHUTDOWN_COMMAND", saved);
}

TEST_F(MainWindowTest, ClosingRemovesTheTemporaryFolder) {
  // A nested file under temp checks that closing removes the whole tree, not just an empty folder.
  fs::create_directories(AppPath("temp/job").toStdString());
  std::ofstream(AppPath("temp/job/part.tmp").toStdString()) << "x";
  {
    TForm1 form;
    form.show();
    form.close();
  }
  EXPECT_FALSE(fs::exists(AppPath("temp").toStdString()));
}

TEST_F(MainWindowTest, RemoveWithNothingSelectedSaysSo) {
  TForm1 form;
  // The answerer records each message box the form shows, while it exists.
  TBoxAnswerer answerer;
  form.btnRemoveClick();
  ASSERT_EQ(answerer.Seen.size(), 1u);
  EXPECT_EQ(answerer.Seen[0].Title, "提示");
  EXPECT_EQ(answerer.Seen[0].Text, "请先选择您需要删除的项目！");
  EXPECT_EQ(answerer.Seen[0].Icon, QMessageBox::Information);
}

}  // namespace
