// The queue rows of the main window: remove, move, renumber, select, the
// Delete key, clear, and the 101 job slots.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMimeData>
#include <QSignalSpy>

#include "app/main_window_side_button.h"
#include "app/main_window_tables.h"
#include "tests/app/main_window_test_support.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"

namespace fs = std::filesystem;

namespace {

// Catalogue index of the profile every row here is added with.
constexpr int kAviProfile = 1;

class MainWindowQueueTest : public ::testing::Test {
 protected:
  // Builds three 0.2 s clips once for the whole suite; each test makes a new window and adds rows
  // from them.
  static void SetUpTestSuite() {
    MainWindowApplication();
    EnsureLibrariesLoaded();
    fs::create_directories(TestHome().File("src"));
    for (const char* name : {"a.avi", "b.avi", "c.avi"}) {
      TFixtureSpec spec;
      spec.duration = 0.2;
      MakeMediaFile(spec, TestHome().File(std::string("src/") + name));
    }
  }

  // The row gets the test home's "src" clip and an output in the window's current folder.
  TAddResult Add(TForm1& form, const char* name) {
    const std::string source = TestHome().File(std::string("src/") + name);
    return AddRow(form, DefaultSettings(kAviProfile, source, form.OutputDir().toStdString()));
  }

  // The source column, by row.
  static QStringList Sources(const TForm1& form) {
    QStringList names;
    for (int row = 0; row < form.QueueList()->rowCount(); ++row)
      names << QFileInfo(form.CellText(row, qcSource)).fileName();
    return names;
  }
  // The number column, by row, as the user sees it.
  static QStringList Numbers(const TForm1& form) {
    QStringList numbers;
    for (int row = 0; row < form.QueueList()->rowCount(); ++row)
      numbers << form.CellText(row, qcNumber);
    return numbers;
  }
  // The queue's own order, which the start converts.
  static QStringList QueueOrder(TForm1& form) {
    QStringList names;
    for (const TQueueRow& row : form.Queue().Rows())
      names << QFileInfo(QString::fromStdString(row.Source)).fileName();
    return names;
  }
};

// A new row shows its number, full source path, formats, a time of zero and "准备", and the window
// moves to its ready state.
TEST_F(MainWindowQueueTest, AnAddedRowShowsItsFileAndTheReadyState) {
  TForm1 form;
  ASSERT_EQ(Add(form, "a.avi").Outcome, aoAdded);
  EXPECT_EQ(form.CellText(0, qcNumber), "1");
  EXPECT_EQ(form.CellText(0, qcSource), QString::fromStdString(TestHome().File("src/a.avi")));
  EXPECT_EQ(form.CellText(0, qcSourceFormat), "AVI");
  EXPECT_EQ(form.CellText(0, qcTargetFormat), "AVI");
  EXPECT_EQ(form.CellText(0, qcTime), "0");
  EXPECT_EQ(form.CellText(0, qcStatus), "准备");
  EXPECT_EQ(form.ReadState(wsReady), StateLine(wsReady));
}

// Removing selected row 1 ("b.avi") moves "c.avi" up into row 1, and the selection stays on that
// row. The numbers close the gap, and the queue's own order follows the display.
TEST_F(MainWindowQueueTest, RemovingRenumbersAndSelectsTheRowThatTookItsPlace) {
  TForm1 form;
  for (const char* name : {"a.avi", "b.avi", "c.avi"}) ASSERT_EQ(Add(form, name).Outcome, aoAdded);
  form.QueueList()->SelectRow(1);
  form.btnRemoveClick();
  EXPECT_EQ(Sources(form), (QStringList{"a.avi", "c.avi"}));
  EXPECT_EQ(Numbers(form), (QStringList{"1", "2"}));
  EXPECT_EQ(form.QueueList()->SelectedRow(), 1);
  EXPECT_EQ(QueueOrder(form), Sources(form));

  form.btnRemoveClick();  // the last row: the new last row is selected
  EXPECT_EQ(Sources(form), QStringList{"a.avi"});
  EXPECT_EQ(form.QueueList()->SelectedRow(), 0);

  // The Delete key does what "移除" does.
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  // The key goes to the list widget itself, as it would when the list has focus.
  QApplication::sendEvent(form.QueueList(), &del);
  EXPECT_EQ(form.QueueList()->rowCount(), 0);
  EXPECT_EQ(form.Queue().RowCount(), 0);
  EXPECT_EQ(form.ReadState(wsEmpty), StateLine(wsEmpty));
}

// Button10 moves the selected row up and Button11 moves it down, and the selection follows the
// moved row. From a,b,c with row 0 selected, down gives b,a,c with row 1 selected; then row 2 up
// gives b,c,a with row 1 selected.
TEST_F(MainWindowQueueTest, MovingSwapsWholeRowsAndTheirJobs) {
  TForm1 form;
  for (const char* name : {"a.avi", "b.avi", "c.avi"}) ASSERT_EQ(Add(form, name).Outcome, aoAdded);
  form.QueueList()->SelectRow(0);
  form.Button10Click();  // up on the first row: nothing
  EXPECT_EQ(Sources(form), (QStringList{"a.avi", "b.avi", "c.avi"}));
  form.Button11Click();
  EXPECT_EQ(Sources(form), (QStringList{"b.avi", "a.avi", "c.avi"}));
  EXPECT_EQ(Numbers(form), (QStringList{"1", "2", "3"}));
  EXPECT_EQ(form.QueueList()->SelectedRow(), 1);
  EXPECT_EQ(QueueOrder(form), Sources(form));
  form.QueueList()->SelectRow(2);
  form.Button11Click();  // down on the last row: nothing
  EXPECT_EQ(Sources(form), (QStringList{"b.avi", "a.avi", "c.avi"}));
  form.Button10Click();
  EXPECT_EQ(Sources(form), (QStringList{"b.avi", "c.avi", "a.avi"}));
  EXPECT_EQ(form.QueueList()->SelectedRow(), 1);
  EXPECT_EQ(QueueOrder(form), Sources(form));
  form.QueueList()->clearSelection();
  form.Button10Click();  // nothing selected: nothing moves
  EXPECT_EQ(Sources(form), (QStringList{"b.avi", "c.avi", "a.avi"}));
}

// While running, the remove button's look-alike stays enabled and keeps the same text, but neither
// clicking it nor the Delete key removes a row; back in the ready state, clear empties the list.
TEST_F(MainWindowQueueTest, InactiveSideButtonsLookTheSameAndDoNothing) {
  TForm1 form;
  ASSERT_EQ(Add(form, "a.avi").Outcome, aoAdded);
  ASSERT_EQ(Add(form, "b.avi").Outcome, aoAdded);
  form.ApplyState(wsRunning);
  TSideButton* remove = form.SideButton(kSideRemove);
  EXPECT_FALSE(remove->IsActive());
  EXPECT_TRUE(remove->LookAlike()->isEnabled());  // looks active
  EXPECT_EQ(remove->LookAlike()->text(), remove->Active()->text());
  remove->LookAlike()->click();
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(form.QueueList(), &del);
  EXPECT_EQ(form.QueueList()->rowCount(), 2);
  form.ApplyState(wsReady);
  form.SideButton(kSideClear)->Active()->click();
  EXPECT_EQ(form.QueueList()->rowCount(), 0);
  EXPECT_EQ(form.ReadState(wsEmpty), StateLine(wsEmpty));
}

// Fills kJobSlotCount - 1 rows and then removes one. Its slot stays taken, so only one more row
// fits before the add reports aoNoFreeSlot.
TEST_F(MainWindowQueueTest, RemovedSlotsStayTakenUntilTheQueueIsCleared) {
  TForm1 form;
  const char* names[] = {"a.avi", "b.avi", "c.avi"};
  for (int i = 0; i < kJobSlotCount - 1; ++i)
    ASSERT_EQ(Add(form, names[i % 3]).Outcome, aoAdded) << i;
  form.QueueList()->SelectRow(5);
  form.btnRemoveClick();
  EXPECT_EQ(form.QueueList()->rowCount(), kJobSlotCount - 2);
  ASSERT_EQ(Add(form, "a.avi").Outcome, aoAdded);
  // 100 rows and one Retired slot: 101 - 1 rows at most.
  EXPECT_EQ(Add(form, "b.avi").Outcome, aoNoFreeSlot);
  EXPECT_EQ(form.QueueList()->rowCount(), kJobSlotCount - 1);
  EXPECT_EQ(form.CellText(kJobSlotCount - 2, qcNumber), QString::number(kJobSlotCount - 1));
  EXPECT_EQ(form.Queue().Slots()[kJobSlotCount - 1].SlotState, ssRetired);

  // Clearing frees every slot, the retired one included, so adding works again.
  form.btnClearClick();
  EXPECT_EQ(form.QueueList()->rowCount(), 0);
  for (const TJobSlot& slot : form.Queue().Slots()) EXPECT_EQ(slot.SlotState, ssFree);
  EXPECT_EQ(Add(form, "c.avi").Outcome, aoAdded);
}

// Only local files are passed on: the https URL is dropped, while a name with spaces and non-ASCII
// characters arrives as its plain path, in one FilesDropped signal.
TEST_F(MainWindowQueueTest, FilesDroppedOnTheQueueArePassedOnAsLocalPaths) {
  TForm1 form;
  QSignalSpy dropped(form.QueueList(), &TQueueList::FilesDropped);
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile("/media/片 1.avi"), QUrl("https://example.org/x.avi"),
                QUrl::fromLocalFile("/media/b.mkv")});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.QueueList()->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.QueueList()->viewport(), &drop);
  ASSERT_EQ(dropped.count(), 1);
  EXPECT_EQ(dropped[0][0].toStringList(), (QStringList{"/media/片 1.avi", "/media/b.mkv"}));
}

}  // namespace
