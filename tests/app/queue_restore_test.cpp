// The rows a program that did not end normally left in the queue's journal,
// offered back at start in the box "恢复转换队列": restoring shows them as rows
// that convert, names the sources that are gone and never offers a finished
// row; declining forgets them. Through the program's start: a normal end
// removes the journal, a stop signal while the box asks keeps it.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <algorithm>
#include <csignal>
#include <fstream>

#include "app/add_prompts.h"
#include "app/queue_restore.h"
#include "app/startup.h"
#include "services/app_folder.h"
#include "services/lockcore/lock_state.h"
#include "tests/app/main_window_test_support.h"
#include "tests/support/folder_contents.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFlacProfile = 36;  // "FLAC音频格式"
const QString kTitle = QString::fromUtf8(kRestoreTitle);

class QueueRestoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MainWindowApplication();
    EnsureLibrariesLoaded();
    fs::create_directories(TestHome().File("media"));
    MakeMediaFile({}, TestHome().File("media/waiting clip.avi"));
    MakeMediaFile({}, TestHome().File("media/finished clip.avi"));
  }
  void SetUp() override {
    out_ = TestHome().File("out_" + std::to_string(++runNumber_));
    fs::create_directories(out_);
  }

  TJournalRow Row(TJobId id, const std::string& source, TJournalRowState state) const {
    TJournalRow row;
    row.Id = id;
    row.Settings = DefaultSettings(kFlacProfile, source, out_);
    row.OutputDir = out_;
    row.Mode = amSeveralFiles;
    row.State = state;
    return row;
  }
  // What a killed run left: one row waiting, one finished, one whose
  // source has gone since.
  std::string LeftJournal(const std::string& path) const {
    TJournalContents contents;
    contents.RunInProgress = true;
    contents.RunFolder = out_;
    contents.Rows = {Row(4, Waiting(), jsWaiting),
                     Row(5, TestHome().File("media/finished clip.avi"), jsFinished),
                     Row(6, Gone(), jsFailed)};
    const std::string text = FormatJournal(contents);
    std::ofstream(path, std::ios::binary) << text;
    return text;
  }
  static std::string Waiting() { return TestHome().File("media/waiting clip.avi"); }
  static std::string Gone() { return TestHome().File("media/gone clip.avi"); }

  std::string out_;
  inline static int runNumber_ = 0;
};

// The box on the real window, answered as a user answers it; either answer
// removes the partial output the killed run left.
TEST_F(QueueRestoreTest, TheBoxOffersTheUnfinishedRows) {
  struct Case {
    const char* what;
    QMessageBox::StandardButton answer;
    int rows;      // rows the window shows afterwards
    int boxes;     // the question, and the note on the gone source
    bool journal;  // a journal file is left (the restored row)
  };
  const Case cases[] = {
      {"恢复", QMessageBox::Yes, 1, 2, true},
      {"放弃", QMessageBox::No, 0, 1, false},
  };
  for (const Case& c : cases) {
    const std::string path = TestHome().File(std::string("journal ") + c.what);
    LeftJournal(path);
    // The killed run's partial output, and a file of the user's beside it.
    std::ofstream(out_ + "/.waiting clip.flac.qvpart-0123abcd.flac") << "partial";
    std::ofstream(out_ + "/mine.flac") << "the user's";
    TForm1 form;
    form.Queue().SetJournal(TQueueJournal::Open(path));
    TBoxAnswerer answerer(c.answer);
    const TRestoreResult result = OfferJournalRows(form, RealUserPrompts(), [] { return false; });

    EXPECT_TRUE(result.Asked) << c.what;
    ASSERT_EQ(int(answerer.Seen.size()), c.boxes) << c.what;
    const TSeenBox& question = answerer.Seen[0];
    EXPECT_EQ(question.Title, kTitle) << c.what;
    EXPECT_EQ(question.Icon, QMessageBox::Question) << c.what;
    EXPECT_TRUE(question.Text.contains(QString::fromUtf8("2 个文件"))) << c.what;
    EXPECT_TRUE(question.Text.contains("waiting clip.avi")) << c.what;
    EXPECT_TRUE(question.Text.contains("gone clip.avi")) << c.what;
    EXPECT_FALSE(question.Text.contains("finished clip.avi")) << c.what;
    if (c.boxes > 1) {
      EXPECT_EQ(answerer.Seen[1].Title, kTitle);
      EXPECT_TRUE(answerer.Seen[1].Text.contains(QString::fromStdString(Gone())));
      EXPECT_FALSE(answerer.Seen[1].Text.contains("waiting clip.avi"));
    }

    EXPECT_EQ(form.Queue().RowCount(), c.rows) << c.what;
    EXPECT_EQ(form.QueueList()->rowCount(), c.rows) << c.what;
    EXPECT_EQ(fs::exists(path), c.journal) << c.what;
    EXPECT_EQ(TemporaryFiles(out_), 0) << c.what;
    EXPECT_EQ(Bytes(out_ + "/mine.flac"), "the user's") << c.what;
    if (c.rows == 1) {
      EXPECT_EQ(form.CellText(0, qcSource), QString::fromStdString(Waiting()));
      TJournalContents now;
      std::string problem;
      ASSERT_TRUE(ParseJournal(Bytes(path), now, problem)) << problem;
      ASSERT_EQ(now.Rows.size(), 1u);
      EXPECT_EQ(now.Rows[0].Settings.SourceFileName, Waiting());
      EXPECT_FALSE(now.RunInProgress);

      // The restored row converts like any other.
      form.btnStartClick();
      ASSERT_TRUE(WaitForRunEnds(form, 1));
      EXPECT_EQ(form.CellText(0, qcStatus), QString::fromUtf8("完成"));
    }
    form.close();
  }
}

// The question names the first rows and sums up the rest, so that it fits
// a small screen with a full queue.
TEST(RestoreQuestion, NamesTheFirstRowsAndCountsTheRest) {
  struct Case {
    int rows;
    int named;
    bool summed;
  };
  const Case cases[] = {
      {1, 1, false},
      {kRestoreNamedRows, kRestoreNamedRows, false},
      {kRestoreNamedRows + 1, kRestoreNamedRows, true},
      {101, kRestoreNamedRows, true},
  };
  for (const Case& c : cases) {
    std::vector<TJournalRow> rows(std::size_t(c.rows));
    for (int i = 0; i < c.rows; ++i)
      rows[std::size_t(i)].Settings.SourceFileName = "/in/f" + std::to_string(i) + "_.avi";
    const QString text = RestoreQuestion(rows);
    EXPECT_TRUE(text.contains(QString::fromUtf8("有 %1 个文件").arg(c.rows))) << c.rows;
    EXPECT_EQ(text.count("_.avi"), c.named) << c.rows;
    EXPECT_EQ(text.contains(QString::fromUtf8("等 %1 个文件").arg(c.rows)), c.summed) << c.rows;
  }
}

// A damaged journal asks nothing: it is named in the log and left alone
// until the queue next changes.
TEST_F(QueueRestoreTest, ADamagedJournalIsOnlyLogged) {
  const std::string path = TestHome().File("damaged journal");
  const std::string left = LeftJournal(path);
  std::ofstream(path, std::ios::binary) << left.substr(0, left.size() / 2);
  TForm1 form;
  form.Queue().SetJournal(TQueueJournal::Open(path));
  TBoxAnswerer answerer(QMessageBox::Yes);
  const TRestoreResult result = OfferJournalRows(form, RealUserPrompts(), [] { return false; });
  EXPECT_FALSE(result.Asked);
  EXPECT_TRUE(answerer.Seen.empty());
  EXPECT_EQ(form.Queue().RowCount(), 0);
  const std::vector<std::string> lines = form.LogBuffer().Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(path) != std::string::npos;
  }));
  EXPECT_EQ(Bytes(path), left.substr(0, left.size() / 2));
}

// Through the program's start, with the journal in the settings folder: a
// normal end removes it whatever was answered; a stop signal while the box
// asks (a shut-down of the system) ends the program and keeps the journal
// as it was, for the next start.
TEST_F(QueueRestoreTest, OnlyANormalEndForgetsTheJournal) {
  struct Case {
    const char* what;
    std::function<void(QMessageBox&)> answer;
    int status;
    bool kept;
  };
  const Case cases[] = {
      {"恢复", [](QMessageBox& b) { b.button(QMessageBox::Yes)->click(); }, 0, false},
      {"放弃", [](QMessageBox& b) { b.button(QMessageBox::No)->click(); }, 0, false},
      {"SIGTERM", [](QMessageBox&) { std::raise(SIGTERM); }, 128 + SIGTERM, true},
  };
  const std::string path = WritableAppFolder().toStdString() + std::string(kJournalFileName);
  fs::create_directories(TestHome().File("machine"));
  for (const Case& c : cases) {
    const std::string left = LeftJournal(path);
    QStringList titles;
    bool answered = false;
    // Answers the first box, lets any note after it go, then closes the
    // main window as a user would.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        if (!box->isVisible()) return;
        titles << box->windowTitle();
        if (!std::exchange(answered, true))
          c.answer(*box);
        else
          box->accept();
        return;
      }
      if (!answered) return;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<TForm1*>(w); main && main->isVisible()) main->close();
    });
    driver.start(5);
    EXPECT_EQ(RunProgram(*qApp, {}, LockFolders(TestHome().File("machine"))), c.status) << c.what;
    ASSERT_FALSE(titles.isEmpty()) << c.what;
    EXPECT_EQ(titles[0], kTitle) << c.what;
    EXPECT_EQ(fs::exists(path), c.kept) << c.what;
    if (c.kept) {
      EXPECT_EQ(Bytes(path), left) << c.what;
    }
  }
  fs::remove(path);
}

}  // namespace
