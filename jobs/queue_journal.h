// The queue's journal: a file in the settings folder that holds, while the
// queue has rows, what re-adding each row needs (its option settings and how
// it was added) and what became of it, so that the rows survive a crash, a
// kill or a power cut. The program removes the file when it ends normally;
// a journal found at start therefore belongs to a program that did not, and
// its unfinished rows are offered back.
//
// Threads and calls:
//   - The queue calls the row operations on its owner thread and the job
//     and run ends on worker threads; every call takes the journal's lock
//     and rewrites the file whole before it returns.
//   - Each write goes to a temporary file in the same folder, is flushed to
//     the disk and renamed over the journal, so a reader finds the old or
//     the new journal, never a mix. A failed write keeps the old file and
//     is reported once through the problem handler; converting goes on.
//   - One program at a time keeps a journal file: Open takes a lock beside
//     it that the system releases when the process ends, however it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/job_builder.h"
#include "jobs/job_id.h"
#include "jobs/output_naming.h"
#include "profiles/option_settings.h"

// What the journal knows of a row.
enum TJournalRowState : int {
  jsWaiting,   // added, not converted yet
  jsFinished,  // converted to its end: never offered again
  jsFailed,
  jsStopped,
};

struct TJournalRow {
  TJobId Id = kNoJob;  // the queue's job id while the row existed
  TOptionSettings Settings;
  // How it was added (TAddRequest without the reserved names).
  std::string OutputDir;
  TExistingOutputPolicy Policy = eoNewName;
  TAddMode Mode = amOneFile;
  std::string Output;  // the output name chosen when it was added
  TJournalRowState State = jsWaiting;

  bool operator==(const TJournalRow&) const = default;
};

struct TJournalContents {
  bool RunInProgress = false;     // a run had started and had not ended
  std::string RunFolder;          // the output folder of the last run started
  std::vector<TJournalRow> Rows;  // in row order

  bool operator==(const TJournalContents&) const = default;
};

// The journal as text, and back. Parsing refuses (false, with the reason)
// a text that is not a complete journal of this program: a foreign file,
// a truncated one, a damaged value.
std::string FormatJournal(const TJournalContents& contents);
bool ParseJournal(std::string_view text, TJournalContents& contents, std::string& problem);

// The rows that are to be offered back: every row not finished.
std::vector<TJournalRow> UnfinishedRows(const TJournalContents& contents);

// Removes the partial outputs a run that never ended left in its folder
// (hidden temporaries that no live program holds, jobs/safe_output.h);
// returns how many.
int RemoveRunLeftovers(const TJournalContents& contents);

// Writes `text` to `path` through a temporary file in the same folder,
// flushed and renamed over it (the folder's entry flushed too). False with
// the system's reason when any step fails; the old file is then unchanged.
bool ReplaceFileAtomically(const std::string& path, std::string_view text, std::string& error);

// The journal's file name in the settings folder.
inline constexpr std::string_view kJournalFileName = "queue.journal";

class TQueueJournal {
 public:
  using TProblemHandler = std::function<void(const std::string& line)>;

  enum TFound : int {
    jfNone,     // no journal: nothing to offer
    jfRead,     // a journal of a program that did not end normally
    jfDamaged,  // a file that is no readable journal: ignored
    jfInUse,    // another running program keeps it: neither read nor kept
  };

  // Takes the journal at `path` for this program: reads what a previous
  // program left (Found, Left, Problem) and keeps the journal from now on.
  // The file itself stays as it is until the first change, so a crash
  // before the previous rows are answered still keeps them. When another
  // running program holds the journal, this one keeps none (Active false).
  // Temporary files of writes a crash cut short are removed.
  static std::unique_ptr<TQueueJournal> Open(const std::string& path);
  ~TQueueJournal();
  TQueueJournal(const TQueueJournal&) = delete;
  TQueueJournal& operator=(const TQueueJournal&) = delete;

  TFound Found() const { return found_; }
  const TJournalContents& Left() const { return left_; }
  // Why a damaged file was ignored, or why the journal could not be taken.
  const std::string& Problem() const { return problem_; }
  bool Active() const { return lockFd_ >= 0; }
  const std::string& Path() const { return path_; }

  // Lines about failed writes (the queue puts them into its log).
  void SetProblemHandler(TProblemHandler handler);

  // ---- Changes (the queue's) -----------------------------------------

  void Added(TJobId id, const TOptionSettings& settings, const TAddRequest& request,
             const std::string& output);
  void Removed(TJobId id);
  // The rows' order after a move: the ids in row order.
  void Ordered(const std::vector<TJobId>& ids);
  // No rows: the file is removed.
  void Cleared();
  void RunStarted(const std::string& outputDir);
  // joFinished, joFailed, joStopped of jobs/conversion_queue.h.
  void JobEnded(TJobId id, int outcome);
  void RunEnded();

  // The previous program's rows are answered (restored or declined): the
  // file holds this program's rows only, or goes when it has none.
  void ForgetLeft();

  // ---- The program's end ---------------------------------------------

  // A normal end, or the previous rows declined: the file is removed and
  // nothing is written any more.
  void Close();
  // The file as written last (tests).
  TJournalContents Current() const;

 private:
  explicit TQueueJournal(std::string path);
  void Save();  // under lock_
  void Report(const std::string& line);

  const std::string path_;
  int lockFd_ = -1;  // the lock beside the journal; -1: none kept
  TFound found_ = jfNone;
  TJournalContents left_;  // what a previous program left
  std::string problem_;

  mutable std::mutex lock_;  // guards everything below
  TJournalContents current_;
  bool closed_ = false;
  bool reported_ = false;  // a failed write was reported
  TProblemHandler problems_;
};
