// Runs of the queue from the main window with the real converter on
// generated media: several files at once, pause and resume, stop, a
// failing row, starts whose sources are gone, closing during a run, and the
// enable table over the states a run goes through.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include "app/main_window_side_button.h"
#include "app/main_window_tables.h"
#include "services/open_folder.h"
#include "services/settings_file.h"
#include "services/shutdown.h"
#include "tests/app/main_window_test_support.h"
#include "tests/support/contrast.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/read_back.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAviProfile = 1;

class MainWindowRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MainWindowApplication();
    EnsureLibrariesLoaded();
    fs::create_directories(TestHome().File("media"));
    TFixtureSpec shortClip;
    shortClip.duration = 1;
    MakeMediaFile(shortClip, TestHome().File("media/short.avi"));
    // Long enough that a run is still converting when the test acts on it:
    // a conversion shorter than the first progress interval (500 ms) never
    // shows "转换中...", and the pipelined engine converts 40 s of 320x240
    // in less than that on an idle machine.
    TFixtureSpec longClip;
    longClip.duration = 40;
    longClip.width = 640;
    longClip.height = 480;
    MakeMediaFile(longClip, TestHome().File("media/long.avi"));
  }

  void SetUp() override {
    out_ = TestHome().File("out_" + std::to_string(++runNumber_));
    fs::create_directories(out_);
    // Nothing leaves the test: no folder is opened, no computer shut down.
    SetDesktopOpener([this](const QUrl& url) {
      opened_.push_back(url);
      return true;
    });
    SetShutdown(std::make_unique<TShutdownRecorder>(&powerOffs_));
  }
  void TearDown() override {
    SetDesktopOpener({});
    SetShutdown(nullptr);
  }

  // A window whose output folder is this test's.
  std::unique_ptr<TForm1> Window() {
    auto form = std::make_unique<TForm1>();
    TIniFile ini(AppPath("system.ini"));
    ini.WriteString("OutPath", "OutPath", QString::fromStdString(out_));
    form->Button17Click();
    return form;
  }

  // Adds a copy of a clip under its own name.
  TAddResult Add(TForm1& form, const char* clip, const std::string& name,
                 const std::string& videoFilters = {}) {
    const std::string source = TestHome().File("media/" + name);
    if (!fs::exists(source)) fs::copy_file(TestHome().File(std::string("media/") + clip), source);
    TOptionSettings settings = DefaultSettings(kAviProfile, source, out_);
    if (!videoFilters.empty()) settings.VideoFilters = videoFilters;
    const TAddResult result = AddRow(form, settings);
    EXPECT_EQ(result.Outcome, aoAdded) << result.Reason;
    return result;
  }

  static bool AllShow(TForm1& form, std::initializer_list<int> rows, const char* status) {
    for (int row : rows)
      if (form.CellText(row, qcStatus) != QString::fromUtf8(status)) return false;
    return true;
  }

  std::string out_;
  std::vector<QUrl> opened_;
  int powerOffs_ = 0;
  static inline int runNumber_ = 0;
};

TEST_F(MainWindowRunTest, ThreeFilesAtOnceAllFinish) {
  auto form = Window();
  for (int i = 0; i < 3; ++i) Add(*form, "long.avi", "three_" + std::to_string(i) + ".avi");
  form->SimultaneousList()->setCurrentText("3个文件");
  form->ToolAction("转换")->trigger();
  EXPECT_EQ(form->ReadState(wsRunning), StateLine(wsRunning));
  // All three convert at the same moment: with fewer at once, a row would
  // only start after another had finished.
  EXPECT_TRUE(QTest::qWaitFor([&] { return AllShow(*form, {0, 1, 2}, "转换中..."); }, 60000));
  ASSERT_TRUE(WaitForRunEnds(*form, 1));
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(form->CellText(row, qcStatus), "完成") << row;
    EXPECT_EQ(form->ProgressValue(row), 100) << row;
  }
  EXPECT_EQ(form->ReadState(wsReady), StateLine(wsReady));
  // The default after-queue action opens the output folder.
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], QUrl::fromLocalFile(QString::fromStdString(out_)));
  for (const auto& entry : fs::directory_iterator(out_))
    EXPECT_FALSE(ReadBack(entry.path().string()).streams.empty()) << entry.path();
}

TEST_F(MainWindowRunTest, PauseHoldsTheRunningRowsAndConvertResumesThem) {
  auto form = Window();
  for (int i = 0; i < 3; ++i) Add(*form, "long.avi", "pause_" + std::to_string(i) + ".avi");
  form->SimultaneousList()->setCurrentText("2个文件");
  form->btnStartClick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return AllShow(*form, {0, 1}, "转换中..."); }, 60000));
  form->btnPauseClick();
  EXPECT_TRUE(form->PausedFlag());
  EXPECT_TRUE(AllShow(*form, {0, 1}, "暂停"));
  EXPECT_TRUE(AllShow(*form, {2}, "准备"));
  EXPECT_EQ(form->ReadState(wsPaused), StateLine(wsPaused));
  // Reports that were on their way do not undo the pause.
  QCoreApplication::processEvents();
  EXPECT_TRUE(AllShow(*form, {0, 1}, "暂停"));
  // While a stop waits for the tasks, a second stop and every queue edit are
  // refused; start and pause stay as the pause set them.
  form->ApplyState(wsStopping);
  for (const char* refused : {"停止", "删除", "清空", "添加"})
    EXPECT_FALSE(form->ToolAction(refused)->isEnabled()) << refused;
  EXPECT_TRUE(form->ToolAction("转换")->isEnabled());
  EXPECT_FALSE(form->ToolAction("暂停")->isEnabled());
  form->ApplyState(wsPaused);

  form->ToolAction("转换")->trigger();  // resumes
  EXPECT_FALSE(form->PausedFlag());
  EXPECT_EQ(form->ReadState(wsRunning), StateLine(wsRunning));
  ASSERT_TRUE(WaitForRunEnds(*form, 1));
  for (int row = 0; row < 3; ++row) EXPECT_EQ(form->CellText(row, qcStatus), "完成") << row;
  EXPECT_EQ(form->ReadState(wsReady), StateLine(wsReady));
}

TEST_F(MainWindowRunTest, StopAfterConfirmationMarksTheUnfinishedRowsStopped) {
  auto form = Window();
  Add(*form, "short.avi", "stop_0.avi");
  Add(*form, "long.avi", "stop_1.avi");
  Add(*form, "long.avi", "stop_2.avi");
  form->AfterQueueList()->setCurrentIndex(aqShutDown);
  form->btnStartClick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return AllShow(*form, {1}, "转换中..."); }, 60000));
  {
    TBoxAnswerer cancel(QMessageBox::Cancel);
    form->btnStopClick();
    ASSERT_EQ(cancel.Seen.size(), 1u);
    EXPECT_EQ(cancel.Seen[0].Title, "提示信息");
    EXPECT_EQ(cancel.Seen[0].Text, "您确实要终止目前的转换工作吗？");
    EXPECT_EQ(cancel.Seen[0].Icon, QMessageBox::Information);
  }
  EXPECT_TRUE(form->Queue().Running());
  EXPECT_FALSE(form->StoppedFlag());
  {
    TBoxAnswerer ok(QMessageBox::Ok);
    form->btnStopClick();
  }
  EXPECT_TRUE(form->StoppedFlag());
  EXPECT_FALSE(form->Queue().Running());
  ASSERT_TRUE(WaitForRunEnds(*form, 1));
  EXPECT_EQ(form->CellText(0, qcStatus), "完成");
  EXPECT_EQ(form->CellText(1, qcStatus), "停止");
  EXPECT_EQ(form->CellText(2, qcStatus), "准备");
  EXPECT_EQ(form->ReadState(wsReady), StateLine(wsReady));
  EXPECT_EQ(powerOffs_, 0);  // stopping cancels the after-queue action
  EXPECT_EQ(form->RunLabel()->text(), "完成 1 个，失败 0 个，停止 1 个");
}

TEST_F(MainWindowRunTest, AFailingRowShowsFailedWithItsReason) {
  auto form = Window();
  Add(*form, "short.avi", "fail_0.avi");
  Add(*form, "short.avi", "fail_1.avi", "no_such_filter");  // accepted when added, refused when run
  Add(*form, "short.avi", "fail_2.avi");
  form->AfterQueueList()->setCurrentIndex(aqNothing);
  form->QueueList()->SelectRow(1);  // the selected row is not called finished when it failed
  form->btnStartClick();
  ASSERT_TRUE(WaitForRunEnds(*form, 1));
  EXPECT_EQ(form->CellText(0, qcStatus), "完成");
  EXPECT_EQ(form->CellText(1, qcStatus), "失败");
  EXPECT_EQ(form->CellText(2, qcStatus), "完成");
  const QString reason = form->StatusToolTip(1);
  EXPECT_FALSE(reason.isEmpty());
  const std::vector<std::string> log = form->LogBuffer().Lines();
  EXPECT_NE(std::find(log.begin(), log.end(), "#1.1: " + reason.toStdString()), log.end());
  EXPECT_TRUE(opened_.empty());
}

// A source cut to a third of what it declares: "完成" with the warning
// sign, the reason in the tooltip and in the log; a whole one beside it
// shows "完成" without a mark.
TEST_F(MainWindowRunTest, AnIncompleteSourceFinishesWithAWarningMark) {
  const std::string cut = TestHome().File("media/cut30.avi");
  if (!fs::exists(cut)) {
    MakeMediaFile(
        {.container = "avi", .duration = 30.0, .width = 64, .height = 48, .frameRateNum = 10}, cut);
    TruncateFile(cut, std::int64_t(fs::file_size(cut) / 3));
  }
  auto form = Window();
  Add(*form, "cut30.avi", "cut30.avi");
  Add(*form, "short.avi", "whole_0.avi");
  form->AfterQueueList()->setCurrentIndex(aqNothing);
  form->QueueList()->SelectRow(0);  // the end of the run marks the selected row again
  form->btnStartClick();
  ASSERT_TRUE(WaitForRunEnds(*form, 1));
  EXPECT_EQ(form->CellText(0, qcStatus), "完成");
  EXPECT_EQ(form->CellText(1, qcStatus), "完成");
  const QString reason = form->StatusToolTip(0);
  EXPECT_TRUE(reason.startsWith(QString::fromUtf8("源文件不完整：只有 "))) << reason.toStdString();
  EXPECT_TRUE(reason.endsWith(QString::fromUtf8("帧画面，文件头声明 300 帧")))
      << reason.toStdString();
  EXPECT_FALSE(form->QueueList()->item(0, qcStatus)->icon().isNull());
  EXPECT_TRUE(form->QueueList()->item(1, qcStatus)->icon().isNull());
  EXPECT_TRUE(form->StatusToolTip(1).isEmpty());
  const std::vector<std::string> log = form->LogBuffer().Lines();
  EXPECT_NE(std::find(log.begin(), log.end(), "#0.2: " + reason.toStdString()), log.end());
  EXPECT_TRUE(fs::exists(out_ + "/cut30.avi"));
}

TEST_F(MainWindowRunTest, AGoneSourceFailsItsRowAndTheOthersConvert) {
  auto form = Window();
  Add(*form, "short.avi", "left_0.avi");
  Add(*form, "short.avi", "left_1.avi");
  Add(*form, "short.avi", "left_2.avi");
  const std::string gone = TestHome().File("media/left_1.avi");
  fs::remove(gone);
  form->AfterQueueList()->setCurrentIndex(aqNothing);
  {
    TBoxAnswerer answerer;
    form->ToolAction("转换")->trigger();
    ASSERT_TRUE(WaitForRunEnds(*form, 1));
    EXPECT_TRUE(answerer.Seen.empty());  // no error box holds up the others
  }
  EXPECT_EQ(form->CellText(0, qcStatus), "完成");
  EXPECT_EQ(form->CellText(1, qcStatus), "失败");
  EXPECT_EQ(form->CellText(2, qcStatus), "完成");
  EXPECT_EQ(form->StatusToolTip(1).toStdString(), "源文件不存在（已被移动、改名或删除）：" + gone);
  EXPECT_EQ(form->ReadState(wsReady), StateLine(wsReady));
}

TEST_F(MainWindowRunTest, AStartWhoseSourcesAreAllGoneShowsTheErrorAndChangesNothing) {
  auto form = Window();
  Add(*form, "short.avi", "gone_0.avi");
  Add(*form, "short.avi", "gone_1.avi");
  fs::remove(TestHome().File("media/gone_0.avi"));
  fs::remove(TestHome().File("media/gone_1.avi"));
  TBoxAnswerer answerer;
  form->ToolAction("转换")->trigger();
  ASSERT_EQ(answerer.Seen.size(), 1u);
  EXPECT_EQ(answerer.Seen[0].Title, "Quorvex");
  EXPECT_EQ(answerer.Seen[0].Icon, QMessageBox::Critical);
  EXPECT_FALSE(form->Queue().Running());
  EXPECT_EQ(form->CellText(0, qcStatus), "准备");
  EXPECT_EQ(form->ProgressValue(0), -1);
  EXPECT_EQ(form->ReadState(wsReady), StateLine(wsReady));
}

TEST_F(MainWindowRunTest, ClosingDuringARunStopsItAndLeavesPlayableOutputs) {
  auto form = Window();
  Add(*form, "long.avi", "close_0.avi");
  Add(*form, "long.avi", "close_1.avi");
  form->show();
  form->btnStartClick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return AllShow(*form, {0}, "转换中..."); }, 60000));
  {
    TBoxAnswerer yes(QMessageBox::Yes);
    form->close();
    ASSERT_EQ(yes.Seen.size(), 1u);  // asked first
    EXPECT_EQ(yes.Seen[0].Text, QString::fromUtf8(kCloseQuestion));
  }
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->Queue().Running());
  const QString time = form->CellText(0, qcTime);
  QCoreApplication::processEvents();
  // No row update after the close.
  EXPECT_EQ(form->CellText(0, qcTime), time);
  EXPECT_EQ(form->CellText(0, qcStatus), "转换中...");
  EXPECT_EQ(form->RunEndCount(), 0);
  EXPECT_EQ(powerOffs_, 0);
  int outputs = 0;
  for (const auto& entry : fs::directory_iterator(out_)) {
    const TReadBack back = ReadBack(entry.path().string());
    ASSERT_NE(back.Find("video"), nullptr) << entry.path();
    EXPECT_GT(back.Find("video")->packets, 0) << entry.path();
    ++outputs;
  }
  EXPECT_EQ(outputs, 1);  // the row that never started wrote nothing
}

// Every described command works: add, remove, start (which converts
// again), and the side buttons and settings are on.
void ExpectEveryCommandWorks(TForm1& form, int runsSoFar, const std::function<void()>& addRow) {
  EXPECT_EQ(form.ReadState(wsReady), StateLine(wsReady));
  for (QAction* action :
       {form.Tool(tcAdd), form.Tool(tcRemove), form.Tool(tcClear), form.Tool(tcStart)})
    EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
  for (int i = 0; i < kSwitchedSideButtons; ++i) EXPECT_TRUE(form.SideButton(i)->IsActive()) << i;
  EXPECT_TRUE(form.OutputFolderBox()->isEnabled());
  const int rows = form.QueueList()->rowCount();
  addRow();
  ASSERT_EQ(form.QueueList()->rowCount(), rows + 1);
  form.QueueList()->SelectRow(rows);
  form.btnRemoveClick();
  ASSERT_EQ(form.QueueList()->rowCount(), rows);
  form.Tool(tcStart)->trigger();
  EXPECT_EQ(form.ReadState(wsRunning), StateLine(wsRunning));
  ASSERT_TRUE(WaitForRunEnds(form, runsSoFar + 1));
  for (int row = 0; row < rows; ++row) EXPECT_EQ(form.CellText(row, qcStatus), "完成") << row;
  EXPECT_EQ(form.ReadState(wsReady), StateLine(wsReady));
}

// "停止" confirmed only after the last job has ended (the question stayed
// open meanwhile): the stop does nothing, the rows keep "完成", and the
// window is ready with every command working.
TEST_F(MainWindowRunTest, AStopConfirmedAfterTheRunEndedDoesNothing) {
  auto form = Window();
  Add(*form, "short.avi", "late_0.avi");
  Add(*form, "short.avi", "late_1.avi");
  form->AfterQueueList()->setCurrentIndex(aqNothing);
  form->btnStartClick();
  {
    TBoxAnswerer late(QMessageBox::Ok, [&] { return form->RunEndCount() >= 1; });
    form->btnStopClick();
    ASSERT_EQ(late.Seen.size(), 1u);
  }
  EXPECT_FALSE(form->StoppedFlag());
  EXPECT_EQ(form->CellText(0, qcStatus), "完成");
  EXPECT_EQ(form->CellText(1, qcStatus), "完成");
  EXPECT_EQ(form->RunLabel()->text(), "完成 2 个，失败 0 个");
  ExpectEveryCommandWorks(*form, 1, [&] { Add(*form, "short.avi", "late_2.avi"); });
}

// Closing during a run asks first. Answered "否" — here only after the run
// has ended while the question was open — the window stays and works.
TEST_F(MainWindowRunTest, CloseAnsweredNoDuringTheQuestionKeepsAWorkingWindow) {
  auto form = Window();
  Add(*form, "long.avi", "keep_0.avi");
  form->AfterQueueList()->setCurrentIndex(aqNothing);
  form->show();
  form->btnStartClick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return AllShow(*form, {0}, "转换中..."); }, 60000));
  {
    TBoxAnswerer no(QMessageBox::No, [&] { return form->RunEndCount() >= 1; });
    form->close();
    ASSERT_EQ(no.Seen.size(), 1u);
    EXPECT_EQ(no.Seen[0].Title, "提示信息");
    EXPECT_EQ(no.Seen[0].Text, QString::fromUtf8(kCloseQuestion));
  }
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->CellText(0, qcStatus), "完成");  // the run was not stopped
  ExpectEveryCommandWorks(*form, 1, [&] { Add(*form, "short.avi", "keep_1.avi"); });
  // Not converting, closing asks nothing.
  TBoxAnswerer none;
  form->close();
  EXPECT_TRUE(none.Seen.empty());
  EXPECT_FALSE(form->isVisible());
}

// Rows say what they produce: the output file's name (full path as its
// tooltip), a failed row in the failed colours with its reason, and the
// run's summary under the list.
TEST_F(MainWindowRunTest, RowsNameTheirOutputsAndFailuresStandOut) {
  auto form = Window();
  Add(*form, "short.avi", "sample.avi");
  Add(*form, "short.avi", "sample.mov");
  Add(*form, "short.avi", "broken.avi", "no_such_filter");
  form->AfterQueueList()->setCurrentIndex(aqNothing);
  EXPECT_EQ(form->CellText(0, qcOutput), "sample.avi");
  EXPECT_EQ(form->CellText(1, qcOutput), "sample(New_1).avi");  // not the same name twice
  EXPECT_EQ(form->CellToolTip(1, qcOutput).toStdString(), out_ + "/sample(New_1).avi");
  EXPECT_EQ(form->CellToolTip(0, qcSource).toStdString(), TestHome().File("media/sample.avi"));
  form->btnStartClick();
  ASSERT_TRUE(WaitForRunEnds(*form, 1));
  EXPECT_EQ(form->CellText(2, qcStatus), "失败");
  const QString reason = form->StatusToolTip(2);
  EXPECT_FALSE(reason.isEmpty());
  EXPECT_EQ(form->CellText(2, qcOutput), reason);  // no output: the cell says why
  const QTableWidgetItem* failed = form->QueueList()->item(2, qcStatus);
  const QTableWidgetItem* finished = form->QueueList()->item(0, qcStatus);
  EXPECT_FALSE(failed->icon().isNull());
  EXPECT_TRUE(finished->icon().isNull());
  const QColor text = failed->foreground().color(), ground = failed->background().color();
  EXPECT_GE(ContrastRatio(text, ground), 4.5);
  EXPECT_NE(ground, finished->background().color());
  EXPECT_EQ(form->CellText(0, qcOutput), "sample.avi");
  EXPECT_TRUE(fs::exists(form->CellToolTip(0, qcOutput).toStdString()));
  EXPECT_EQ(form->RunLabel()->text(), "完成 2 个，失败 1 个");
}

// A converting row shows its speed and remaining time, "--:--" until they
// are known, and the queue the whole run's; the events are applied by hand
// at chosen times (the queue's own are not attached).
TEST_F(MainWindowRunTest, ConvertingRowsShowSpeedAndRemainingTime) {
  auto form = Window();
  const TJobId first = Add(*form, "long.avi", "speed_0.avi").JobId;
  Add(*form, "long.avi", "speed_1.avi");
  form->AfterQueueList()->setCurrentIndex(aqNothing);
  std::int64_t now = 0;
  form->Model().SetClock([&] { return now; });
  form->Model().Detach();
  form->btnStartClick();
  form->Model().ApplyStarted(first, 0);
  form->Model().ApplyProgress(first, 100, 40000, 100);
  EXPECT_EQ(form->CellText(0, qcRemaining), "--:--");
  EXPECT_EQ(form->CellText(1, qcRemaining), "");  // waiting
  EXPECT_EQ(form->RunLabel()->text(), "全部剩余时间：--:--");
  for (now = 1000; now <= 10000; now += 1000)
    form->Model().ApplyProgress(first, now * 2, 40000, now);
  const QString cell = form->CellText(0, qcRemaining);
  EXPECT_TRUE(QRegularExpression("^0:\\d\\d  2\\.0×$").match(cell).hasMatch())
      << cell.toStdString();
  const QString run = form->RunLabel()->text();
  EXPECT_TRUE(
      QRegularExpression(QString::fromUtf8("^全部剩余时间：0:[2-3]\\d$")).match(run).hasMatch())
      << run.toStdString();
  form->Queue().Stop();
}

}  // namespace
