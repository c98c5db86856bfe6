// The queue's journal: what it writes while rows exist, that it reads back
// only complete journals of its own, that a write replaces the file whole,
// and that a queue killed in the middle of a run leaves its unfinished rows
// to be converted after a new start.
#include "jobs/queue_journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "jobs/conversion_queue.h"
#include "profiles/option_dialog_model.h"
#include "tests/support/folder_contents.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/profile_job.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAviProfile = 1;    // "电脑上使用的AVI/MPEG视频"
constexpr int kFlacProfile = 36;  // "FLAC音频格式"

// The profile's preselected settings for source (the dialog accepts them).
TOptionSettings Chosen(int profile, const std::string& source, const std::string& outputDir) {
  std::optional<TOptionSettings> s = PreselectedSettings(profile, source, outputDir);
  EXPECT_TRUE(s) << profile;
  return s.value_or(TOptionSettings{});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The file as it is now, also while a journal holds it.
TJournalContents FileContents(const std::string& path) {
  TJournalContents contents;
  std::string problem;
  EXPECT_TRUE(ParseJournal(Bytes(path), contents, problem)) << problem;
  return contents;
}

std::vector<TJobId> Ids(const std::vector<TJournalRow>& rows) {
  std::vector<TJobId> ids;
  for (const TJournalRow& row : rows) ids.push_back(row.Id);
  return ids;
}

// Rows whose values hold every character a line-based file could trip
// over, and settings off their defaults.
TJournalContents OddContents() {
  TJournalContents contents;
  contents.RunInProgress = true;
  contents.RunFolder = "/输出/a\\n b ";
  TJournalRow a;
  a.Id = 7;
  a.Settings.ProfileIndex = 12;
  a.Settings.SourceFileName = "/媒体/a b\\c\nd\re .avi";
  a.Settings.OutputFileName = " lead and trail ";
  a.Settings.VideoBitRate = -1000;
  a.Settings.AudioBitRate = 128000;
  a.Settings.FrameSize = "320*240 (PSP所有固件版本适用)";
  a.Settings.AudioOnly = true;
  a.Settings.CutMode = "Select";
  a.Settings.StartTime = 1500;
  a.Settings.RecordTime = 2147483647;
  a.Settings.EncoderOptions = "preset=fast\ncrf=26\nmovflags=+faststart";
  a.Settings.Volume = "";
  a.OutputDir = "/out/end in blank ";
  a.Policy = eoOverwrite;
  a.Mode = amSeveralFiles;
  a.Output = "/out/x(New_1).mp3";
  a.State = jsStopped;
  TJournalRow b;
  b.Id = 8;
  b.Settings.SourceFileName = "\\n is not a newline";
  b.State = jsFinished;
  contents.Rows = {a, b};
  return contents;
}

TEST(QueueJournalText, RowsReadBackAsWritten) {
  const TJournalContents cases[] = {TJournalContents{}, OddContents()};
  for (const TJournalContents& contents : cases) {
    TJournalContents read;
    std::string problem;
    ASSERT_TRUE(ParseJournal(FormatJournal(contents), read, problem)) << problem;
    EXPECT_EQ(read, contents);
  }
}

// Only a complete journal of this program is read: every cut of one (a
// write the system lost) and every other kind of file is ignored with a
// reason; the file is left as it is.
TEST(QueueJournalText, AnythingButACompleteJournalIsIgnored) {
  TempDir dir;
  const std::string path = dir.File("queue.journal");
  const std::string whole = FormatJournal(OddContents());
  for (std::size_t length = 0; length < whole.size(); ++length) {
    TJournalContents read;
    std::string problem;
    ASSERT_FALSE(ParseJournal(whole.substr(0, length), read, problem)) << "cut at " << length;
    EXPECT_FALSE(problem.empty());
  }

  const std::string row = "quorvex-queue-journal 1\nrun 0\nfolder /out\nrow\n";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"foreign text", "[OutPath]\nOutPath=/tmp\n"},
      {"another layout", "quorvex-queue-journal 2\nrun 0\nfolder \nend 0\n"},
      {"no run folder", "quorvex-queue-journal 1\nrun 0\nend 0\n"},
      {"binary", std::string("\0\xff\xfe\x01quorvex", 11)},
      {"a damaged number", row + "id 7x\nend 1\n"},
      {"a number too big", row + "profile 99999999999999999999\nend 1\n"},
      {"a policy out of range", row + "policy 5\nend 1\n"},
      {"an unknown state", row + "state converted\nend 1\n"},
      {"a bad escape", row + "source a\\tb\nend 1\n"},
      {"an unknown line", row + "colour red\nend 1\n"},
      {"a count that does not match", row + "end 2\n"},
      {"lines after the end", row + "end 1\nrow\n"},
      {"a value outside a row", "quorvex-queue-journal 1\nrun 0\nfolder \nsource /a\nend 0\n"},
  };
  for (const Case& c : cases) {
    WriteFile(path, c.bytes);
    const std::unique_ptr<TQueueJournal> journal = TQueueJournal::Open(path);
    EXPECT_EQ(journal->Found(), TQueueJournal::jfDamaged) << c.what;
    EXPECT_FALSE(journal->Problem().empty()) << c.what;
    EXPECT_TRUE(journal->Left().Rows.empty()) << c.what;
    EXPECT_EQ(Bytes(path), c.bytes) << c.what;
  }

  // A folder in the journal's place is no journal either.
  fs::remove(path);
  fs::create_directory(path);
  EXPECT_EQ(TQueueJournal::Open(path)->Found(), TQueueJournal::jfDamaged);
}

// A write never changes the old file's bytes in place (a reader holding it,
// here a second link, still sees the old journal whole), leaves no
// temporary file behind, and a failed write keeps what was there.
TEST(QueueJournalFile, AWriteReplacesTheFileWhole) {
  TempDir dir;
  const std::string path = dir.File("queue.journal");
  const std::string old = FormatJournal(OddContents());
  WriteFile(path, old);
  fs::create_hard_link(path, dir.File("held"));
  std::string error;
  ASSERT_TRUE(ReplaceFileAtomically(path, "new", error)) << error;
  EXPECT_EQ(Bytes(path), "new");
  EXPECT_EQ(Bytes(dir.File("held")), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);

  const std::string folder = dir.File("folder");
  fs::create_directory(folder);
  WriteFile(folder + "/inside", "kept");
  EXPECT_FALSE(ReplaceFileAtomically(folder, "new", error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Bytes(folder + "/inside"), "kept");
  EXPECT_FALSE(ReplaceFileAtomically(dir.File("missing/queue.journal"), "new", error));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 3);
}

// A write the system cut short leaves its temporary file; the next program
// to take the journal removes it, and nothing else.
TEST(QueueJournalFile, WritesCutShortLeaveNothingBehind) {
  TempDir dir;
  const std::string path = dir.File("queue.journal");
  WriteFile(path + ".Xq7b2Z", "quorvex-queue-journal 1\nrun");
  WriteFile(dir.File("queue.journal.bak"), "the user's");
  WriteFile(dir.File("other.Xq7b2Z"), "the user's");
  const std::string left = FormatJournal(OddContents());
  WriteFile(path, left);
  const std::unique_ptr<TQueueJournal> journal = TQueueJournal::Open(path);
  EXPECT_EQ(journal->Found(), TQueueJournal::jfRead);
  EXPECT_FALSE(fs::exists(path + ".Xq7b2Z"));
  EXPECT_EQ(Bytes(path), left);
  EXPECT_EQ(Bytes(dir.File("queue.journal.bak")), "the user's");
  EXPECT_EQ(Bytes(dir.File("other.Xq7b2Z")), "the user's");
}

// What each end of a job leaves to be offered: a finished row never again,
// also when a later run of it fails; every other outcome is offered.
TEST(QueueJournalFile, FinishedRowsAreNeverOfferedAgain) {
  TempDir dir;
  const std::string path = dir.File("queue.journal");
  const std::unique_ptr<TQueueJournal> journal = TQueueJournal::Open(path);
  ASSERT_TRUE(journal->Active());
  const TAddRequest request{"/out", eoNewName, amOneFile};
  for (TJobId id : {1, 2, 3, 4}) {
    TOptionSettings settings;
    settings.SourceFileName = "/in/" + std::to_string(id);
    journal->Added(id, settings, request, "/out/" + std::to_string(id));
  }
  journal->RunStarted("/out");
  journal->JobEnded(1, joFinished);
  journal->JobEnded(2, joFailed);
  journal->JobEnded(3, joStopped);
  journal->RunEnded();
  journal->RunStarted("/out");
  journal->JobEnded(1, joFailed);

  const TJournalContents read = FileContents(path);
  EXPECT_TRUE(read.RunInProgress);
  ASSERT_EQ(read.Rows.size(), 4u);
  const TJournalRowState expected[] = {jsFinished, jsFailed, jsStopped, jsWaiting};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(read.Rows[i].State, expected[i]) << i;
  EXPECT_EQ(Ids(UnfinishedRows(read)), (std::vector<TJobId>{2, 3, 4}));
}

// A journal that cannot be written (its folder gone, a full disk) says so
// once in the log and lets the queue go on; once writing works again, the
// next failure is told again.
TEST(QueueJournalFile, AFailedWriteIsReportedOnce) {
  TempDir dir;
  const std::string folder = dir.File("settings");
  fs::create_directory(folder);
  const std::unique_ptr<TQueueJournal> journal = TQueueJournal::Open(folder + "/queue.journal");
  std::vector<std::string> lines;
  journal->SetProblemHandler([&](const std::string& line) { lines.push_back(line); });
  fs::remove_all(folder);
  journal->Added(1, TOptionSettings{}, TAddRequest{}, "/out/1");
  journal->Added(2, TOptionSettings{}, TAddRequest{}, "/out/2");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(folder), std::string::npos);

  fs::create_directory(folder);
  journal->Added(3, TOptionSettings{}, TAddRequest{}, "/out/3");
  EXPECT_EQ(Ids(FileContents(folder + "/queue.journal").Rows), (std::vector<TJobId>{1, 2, 3}));
  fs::remove_all(folder);
  journal->Removed(3);
  EXPECT_EQ(lines.size(), 2u);
}

// One program at a time keeps the journal: a second one neither reads it
// nor writes it, and a normal end removes it.
TEST(QueueJournalFile, ASecondProgramLeavesTheJournalAlone) {
  TempDir dir;
  const std::string path = dir.File("queue.journal");
  const std::unique_ptr<TQueueJournal> first = TQueueJournal::Open(path);
  first->Added(1, TOptionSettings{}, TAddRequest{}, "/out/1");
  const std::string written = Bytes(path);

  const std::unique_ptr<TQueueJournal> second = TQueueJournal::Open(path);
  EXPECT_EQ(second->Found(), TQueueJournal::jfInUse);
  EXPECT_FALSE(second->Active());
  EXPECT_TRUE(second->Left().Rows.empty());
  second->Cleared();
  second->Added(5, TOptionSettings{}, TAddRequest{}, "/out/5");
  EXPECT_EQ(Bytes(path), written);

  first->Close();
  EXPECT_FALSE(fs::exists(path));
  first->Added(2, TOptionSettings{}, TAddRequest{}, "/out/2");
  EXPECT_FALSE(fs::exists(path));
}

class QueueJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureLibrariesLoaded();
    out_ = dir_.File("out");
    fs::create_directory(out_);
  }
  std::string Fixture(const std::string& name, TFixtureSpec spec = {}) {
    const std::string path = dir_.File(name);
    MakeMediaFile(spec, path);
    return path;
  }
  std::string JournalPath() const { return dir_.File("queue.journal"); }

  TempDir dir_;
  std::string out_;
};

// The queue keeps the journal: each row with the settings and the request
// it was added with, in row order through moves and removals; the file goes
// with the last row.
TEST_F(QueueJournalTest, TheQueueJournalsItsRows) {
  TConversionQueue queue;
  queue.SetJournal(TQueueJournal::Open(JournalPath()));
  ASSERT_TRUE(queue.LoadLibraries());
  std::vector<TOptionSettings> added;
  std::vector<TJobId> ids;
  for (const char* name : {"a.avi", "b.avi", "c.avi"}) {
    added.push_back(Chosen(kFlacProfile, Fixture(name), out_));
    const TAddResult r = queue.Add(added.back(), TAddRequest{out_, eoOverwrite, amSeveralFiles});
    ASSERT_EQ(r.Outcome, aoAdded) << r.Reason;
    ids.push_back(r.JobId);
  }
  const TJournalContents read = FileContents(JournalPath());
  ASSERT_EQ(read.Rows.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read.Rows[i].Settings, added[i]);
    EXPECT_EQ(read.Rows[i].OutputDir, out_);
    EXPECT_EQ(read.Rows[i].Policy, eoOverwrite);
    EXPECT_EQ(read.Rows[i].Mode, amSeveralFiles);
    EXPECT_EQ(read.Rows[i].Output, queue.Rows()[i].Output);
    EXPECT_EQ(read.Rows[i].State, jsWaiting);
  }
  EXPECT_FALSE(read.RunInProgress);

  ASSERT_TRUE(queue.MoveDown(0));
  EXPECT_EQ(Ids(FileContents(JournalPath()).Rows), (std::vector<TJobId>{ids[1], ids[0], ids[2]}));
  ASSERT_TRUE(queue.Remove(2));
  EXPECT_EQ(Ids(FileContents(JournalPath()).Rows), (std::vector<TJobId>{ids[1], ids[0]}));
  ASSERT_TRUE(queue.Remove(0));
  ASSERT_TRUE(queue.Remove(0));
  EXPECT_FALSE(fs::exists(JournalPath()));

  ASSERT_EQ(queue.Add(added[0], TAddRequest{out_}).Outcome, aoAdded);
  EXPECT_TRUE(fs::exists(JournalPath()));
  ASSERT_TRUE(queue.Clear());
  EXPECT_FALSE(fs::exists(JournalPath()));
}

// Killed in the middle of a run (SIGKILL: nothing of the program runs
// after it), a queue leaves the journal of a run in progress: the finished
// row is not offered, the unfinished one is, with its settings, and adding
// it again in a new queue converts it.
TEST_F(QueueJournalTest, AKilledRunLeavesItsUnfinishedRowsToConvert) {
  TFixtureSpec longSpec;
  longSpec.duration = 20;
  const std::string shortSource = Fixture("short.avi");
  const std::string longSource = Fixture("long.avi", longSpec);

  const std::string journalPath = JournalPath();
  int toChild[2], fromChild[2];
  ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(toChild[0], 0);
    ::dup2(fromChild[1], 1);
    ::execl(JOURNAL_CRASH_CHILD, JOURNAL_CRASH_CHILD, journalPath.c_str(), out_.c_str(),
            shortSource.c_str(), longSource.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  std::string said;
  char byte;
  while (::read(fromChild[0], &byte, 1) == 1 && byte != '\n') said += byte;
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(toChild[1]);
  ::close(fromChild[0]);
  ASSERT_EQ(said, "converting");
  ASSERT_TRUE(WIFSIGNALED(status));

  TConversionQueue queue;
  queue.SetJournal(TQueueJournal::Open(JournalPath()));
  TQueueJournal& journal = *queue.Journal();
  ASSERT_EQ(journal.Found(), TQueueJournal::jfRead) << journal.Problem();
  EXPECT_TRUE(journal.Left().RunInProgress);
  EXPECT_EQ(journal.Left().RunFolder, out_);
  ASSERT_EQ(journal.Left().Rows.size(), 2u);
  EXPECT_EQ(journal.Left().Rows[0].State, jsFinished);
  const std::vector<TJournalRow> offered = UnfinishedRows(journal.Left());
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].Settings, Chosen(kAviProfile, longSource, out_));

  // The killed job's partial output goes when the rows are answered; the
  // finished job's output stays.
  ASSERT_EQ(TemporaryFiles(out_), 1);
  EXPECT_EQ(RemoveRunLeftovers(journal.Left()), 1);
  EXPECT_EQ(TemporaryFiles(out_), 0);
  EXPECT_TRUE(fs::exists(journal.Left().Rows[0].Output));

  ASSERT_TRUE(queue.LoadLibraries());
  const TJournalRow& row = offered[0];
  const TAddResult added =
      queue.Add(row.Settings, TAddRequest{row.OutputDir, row.Policy, row.Mode});
  ASSERT_EQ(added.Outcome, aoAdded) << added.Reason;
  journal.ForgetLeft();
  // The file now holds the new queue's row only.
  EXPECT_EQ(Ids(FileContents(JournalPath()).Rows), std::vector<TJobId>{added.JobId});

  std::mutex lock;
  std::condition_variable changed;
  std::optional<TJobEnd> end;
  bool runEnded = false;
  queue.OnJobEnded = [&](TJobId, const TJobEnd& e) {
    std::lock_guard g(lock);
    end = e;
  };
  queue.OnRunEnded = [&](bool) {
    std::lock_guard g(lock);
    runEnded = true;
    changed.notify_all();
  };
  TStartOptions options;
  options.OutputDir = out_;
  ASSERT_TRUE(queue.Start(options).Ok);
  {
    std::unique_lock g(lock);
    changed.wait(g, [&] { return runEnded; });
  }
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->Outcome, joFinished) << end->Reason;
  EXPECT_GT(fs::file_size(end->OutputPath), 0u);
  const TJournalContents after = FileContents(JournalPath());
  ASSERT_EQ(after.Rows.size(), 1u);
  EXPECT_EQ(after.Rows[0].State, jsFinished);
  EXPECT_FALSE(after.RunInProgress);
  journal.Close();
  EXPECT_FALSE(fs::exists(JournalPath()));
}

}  // namespace
