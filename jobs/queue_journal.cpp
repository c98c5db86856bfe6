/*
 * Keeps an on-disk journal of the queue's rows so that what a closed or crashed run left can be
 * offered again. Values are escaped "key value" lines; the parser accepts only a complete file
 * whose last line counts its rows, and writes go through a synced temporary renamed over the
 * journal. TQueueJournal::Open takes an exclusive flock on a ".lock" file, removes cut temporaries
 * and reads the left rows; afterwards each change to current_ rewrites the whole file under lock_,
 * an empty row list deletes it, and nothing is written once closed or without the lock.
 */
#include "jobs/queue_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>
#include <variant>

#include "jobs/conversion_queue.h"
#include "jobs/safe_output.h"

namespace {

// The first line names the file's kind and layout; anything else is not a
// journal of this program.
constexpr std::string_view kMagic = "quorvex-queue-journal 1";
// The journal holds at most the queue's rows; a bigger file is no journal.
constexpr std::size_t kMaxJournalBytes = 4u << 20;

// ---- Values ------------------------------------------------------------

// Values are single lines: the three characters that could break one are
// escaped. Everything else (UTF-8 names included) is kept as it is.
std::string Escape(std::string_view text) {
  // A value of a, backslash, b and a line feed is written as a, two backslashes, b, backslash and
  // n, so every value stays on one line.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // A lone trailing backslash or an escape other than backslash, n or r rejects the whole value.
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return false;
    }
  }
  return true;
}

template <typename TInt>
bool ParseInt(std::string_view text, TInt& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Empty text fails; from_chars also refuses "+", trailing characters, and for an unsigned TInt
  // any "-".
  return ec == std::errc() && ptr == end && !text.empty();
}

// ---- The row's fields, as a table ------------------------------------------

using TTextField = std::string TJournalRow::*;
using TSettingsText = std::string TOptionSettings::*;
using TSettingsInt = int TOptionSettings::*;
using TSettingsBool = bool TOptionSettings::*;

// One journal key and the member it reads and writes, on the row or on its settings; the variant's
// alternative picks escaped text, a decimal integer or 0/1.
struct TField {
  std::string_view Key;
  std::variant<TTextField, TSettingsText, TSettingsInt, TSettingsBool> Member;
};

// Written in this order for every row; the reader takes them in any order, a repeated key keeps
// its last value, and a missing key leaves the member at its default.
const std::array<TField, 25> kFields{{
    {"output-dir", &TJournalRow::OutputDir},
    {"output", &TJournalRow::Output},
    {"profile", &TOptionSettings::ProfileIndex},
    {"source", &TOptionSettings::SourceFileName},
    {"output-file", &TOptionSettings::OutputFileName},
    {"vcodec", &TOptionSettings::VideoCodec},
    {"vtag", &TOptionSettings::VideoTag},
    {"vb", &TOptionSettings::VideoBitRate},
    {"size", &TOptionSettings::FrameSize},
    {"rate", &TOptionSettings::FrameRate},
    {"aspect", &TOptionSettings::Aspect},
    {"vfilters", &TOptionSettings::VideoFilters},
    {"acodec", &TOptionSettings::AudioCodec},
    {"ab", &TOptionSettings::AudioBitRate},
    {"ar", &TOptionSettings::SampleRate},
    {"ac", &TOptionSettings::Channels},
    {"vol", &TOptionSettings::Volume},
    {"target", &TOptionSettings::Target},
    {"norm", &TOptionSettings::Norm},
    {"format", &TOptionSettings::Format},
    {"audio-only", &TOptionSettings::AudioOnly},
    {"cut-mode", &TOptionSettings::CutMode},
    {"start", &TOptionSettings::StartTime},
    {"record", &TOptionSettings::RecordTime},
    {"encoder-options", &TOptionSettings::EncoderOptions},
}};

// The writer indexes this by the state and the reader turns the found position back into the
// state, so the order must match TJournalRowState.
constexpr std::array<std::string_view, 4> kStateNames{"waiting", "finished", "failed", "stopped"};

// Lets one std::visit take a separate lambda for each pointer-to-member alternative.
template <class... Ts>
struct TOverload : Ts... {
  using Ts::operator()...;
};

std::string FieldText(const TField& field, const TJournalRow& row) {
  return std::visit(TOverload{
                        [&](TTextField m) { return Escape(row.*m); },
                        [&](TSettingsText m) { return Escape(row.Settings.*m); },
                        [&](TSettingsInt m) { return std::to_string(row.Settings.*m); },
                        [&](TSettingsBool m) { return std::string(row.Settings.*m ? "1" : "0"); },
                    },
                    field.Member);
}

bool SetField(const TField& field, std::string_view text, TJournalRow& row) {
  return std::visit(TOverload{
                        [&](TTextField m) { return Unescape(text, row.*m); },
                        [&](TSettingsText m) { return Unescape(text, row.Settings.*m); },
                        [&](TSettingsInt m) { return ParseInt(text, row.Settings.*m); },
                        [&](TSettingsBool m) {
                          // Only the two texts FieldText writes are accepted.
                          if (text != "0" && text != "1") return false;
                          row.Settings.*m = text == "1";
                          return true;
                        },
                    },
                    field.Member);
}

// Splits "key value" at the first blank; the value may be empty.
void SplitLine(std::string_view line, std::string_view& key, std::string_view& value) {
  // "source /a b.mp4" gives key "source" and value "/a b.mp4"; "row" gives key "row" and an empty
  // value.
  const std::size_t blank = line.find(' ');
  key = line.substr(0, blank);
  value = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
}

bool ParseRowLine(std::string_view key, std::string_view value, TJournalRow& row,
                  std::string& problem) {
  // id, state, policy and mode are not in kFields; a bad value of any of them falls through to the
  // damaged-value message at the end.
  if (key == "id") {
    if (ParseInt(value, row.Id)) return true;
  } else if (key == "state") {
    const auto found = std::find(kStateNames.begin(), kStateNames.end(), value);
    if (found != kStateNames.end()) {
      row.State = TJournalRowState(found - kStateNames.begin());
      return true;
    }
  } else if (key == "policy") {
    int policy = 0;
    // Only the two known policies are accepted; any other number counts as damage.
    if (ParseInt(value, policy) && (policy == eoNewName || policy == eoOverwrite)) {
      row.Policy = TExistingOutputPolicy(policy);
      return true;
    }
  } else if (key == "mode") {
    int mode = 0;
    if (ParseInt(value, mode) && (mode == amOneFile || mode == amSeveralFiles)) {
      row.Mode = TAddMode(mode);
      return true;
    }
  } else {
    for (const TField& field : kFields)
      if (field.Key == key) {
        if (SetField(field, value, row)) return true;
        problem = "a damaged value of \"" + std::string(key) + "\"";
        return false;
      }
    problem = "an unknown line \"" + std::string(key) + "\"";
    return false;
  }
  problem = "a damaged value of \"" + std::string(key) + "\"";
  return false;
}

std::string SystemReason(const char* step) {
  // Must run before anything else can change errno, or the reason would be wrong.
  return std::string(step) + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    // write may take only part of the text; the loop goes on after the written bytes and retries
    // an interrupted call.
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(std::size_t(n));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "journal" gives ".", "/journal" gives "/" and "/a/journal" gives "/a".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The whole file when it exists and is small enough; `exists` false when
// there is none.
bool ReadSmallFile(const std::string& path, std::string& text, bool& exists, std::string& error) {
  exists = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing journal is no error: true with exists false.
    if (errno == ENOENT) return true;
    exists = true;
    error = SystemReason("open");
    return false;
  }
  exists = true;
  struct stat info {};
  // Refuses a folder, device or oversized file before reading; the size check in the loop also
  // catches a file that grows while being read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      std::size_t(info.st_size) > kMaxJournalBytes) {
    ::close(fd);
    error = "not a journal file";
    return false;
  }
  text.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // An interrupted read is retried, not reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = SystemReason("read");
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, std::size_t(n));
    if (text.size() > kMaxJournalBytes) {
      ::close(fd);
      error = "not a journal file";
      return false;
    }
  }
  ::close(fd);
  return true;
}

// The temporary files of writes that a crash cut short: the journal's name,
// "." and the six characters mkstemp put there. Called while the lock is
// held, so no live program is writing one.
void RemoveCutWrites(const std::string& path) {
  const std::string folder = FolderOf(path);
  // With no "/" in path, rfind gives npos and npos + 1 is 0, so the whole path is the name;
  // "queue.journal." matches "queue.journal.Ab3xYz" but not "queue.journal.lock", whose tail has
  // four characters.
  const std::string prefix = path.substr(path.rfind('/') + 1) + ".";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix))
      ::unlink((folder + "/" + std::string(name)).c_str());
  }
  ::closedir(dir);
}

}  // namespace

// ---- Text ------------------------------------------------------------------

std::string FormatJournal(const TJournalContents& contents) {
  // The header is the magic line, "run 0" or "run 1", and "folder " with the escaped run folder;
  // each row then gives "row", id, state name, policy, mode and the 25 kFields lines.
  std::string text(kMagic);
  text += "\nrun ";
  text += contents.RunInProgress ? "1" : "0";
  text += "\nfolder " + Escape(contents.RunFolder) + "\n";
  for (const TJournalRow& row : contents.Rows) {
    text += "row\nid " + std::to_string(row.Id) + "\nstate ";
    text += kStateNames[std::size_t(row.State)];
    text += "\npolicy " + std::to_string(int(row.Policy));
    text += "\nmode " + std::to_string(int(row.Mode)) + "\n";
    for (const TField& field : kFields) {
      text += field.Key;
      text += ' ';
      text += FieldText(field, row);
      text += '\n';
    }
  }
  // The count at the end tells a complete file from a cut one.
  text += "end " + std::to_string(contents.Rows.size()) + "\n";
  return text;
}

bool ParseJournal(std::string_view text, TJournalContents& contents, std::string& problem) {
  TJournalContents read;
  // Each line must end in a newline; a last line without one means the write was cut.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
      problem = "the file ends inside a line";
      return false;
    }
    lines.push_back(text.substr(0, newline));
    text.remove_prefix(newline + 1);
  }
  if (lines.empty() || lines[0] != kMagic) {
    problem = "not a queue journal";
    return false;
  }
  // Fewer than four lines means not even an end line follows the three header lines.
  if (lines.size() < 4 || (lines[1] != "run 0" && lines[1] != "run 1") ||
      !lines[2].starts_with("folder ") || !Unescape(lines[2].substr(7), read.RunFolder)) {
    problem = "a damaged header";
    return false;
  }
  read.RunInProgress = lines[1] == "run 1";
  for (std::size_t i = 3; i < lines.size(); ++i) {
    std::string_view key, value;
    SplitLine(lines[i], key, value);
    // Compared whole: "row" with anything after it is not a new row and fails as an unknown line.
    if (lines[i] == "row") {
      read.Rows.emplace_back();
      continue;
    }
    if (key == "end") {
      std::size_t count = 0;
      // The end line must be the last one and count the rows read; two rows with "end 2" succeed,
      // with "end 1" or a line after it they fail.
      if (i + 1 != lines.size() || !ParseInt(value, count) || count != read.Rows.size()) {
        problem = "a damaged end";
        return false;
      }
      // contents is replaced only here, so every failure leaves the caller's record as it was.
      contents = std::move(read);
      return true;
    }
    if (read.Rows.empty()) {
      problem = "a line outside a row";
      return false;
    }
    if (!ParseRowLine(key, value, read.Rows.back(), problem)) return false;
  }
  // Reached when no end line was found.
  problem = "the file is cut short";
  return false;
}

std::vector<TJournalRow> UnfinishedRows(const TJournalContents& contents) {
  std::vector<TJournalRow> rows;
  for (const TJournalRow& row : contents.Rows)
    if (row.State != jsFinished) rows.push_back(row);
  return rows;
}

int RemoveRunLeftovers(const TJournalContents& contents) {
  // With no run folder recorded nothing is searched.
  return contents.RunFolder.empty() ? 0 : RemoveStaleTemporaries(contents.RunFolder);
}

bool ReplaceFileAtomically(const std::string& path, std::string_view text, std::string& error) {
  // mkstemp replaces the six X's and creates the file exclusively beside the journal, so the
  // rename stays within one file system.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    error = SystemReason("create");
    return false;
  }
  const auto fail = [&](const char* step) {
    error = SystemReason(step);
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  };
  if (!WriteAll(fd, text)) return fail("write");
  // Synced before the rename, or a crash could leave the journal's name on empty or partial data.
  if (::fsync(fd) != 0) return fail("fsync");
  // Not done through fail, which would close fd a second time.
  if (::close(fd) != 0) {
    error = SystemReason("close");
    ::unlink(temporary.c_str());
    return false;
  }
  // rename swaps the old journal for the new one in one step, so a reader finds one whole file or
  // the other.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    error = SystemReason("rename");
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename itself lasts only once the folder's entry is on the disk.
  const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened is not reported; the rename has already taken place.
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

// ---- The journal -------------------------------------------------------------

TQueueJournal::TQueueJournal(std::string path) : path_(std::move(path)) {}

TQueueJournal::~TQueueJournal() {
  // Closing the descriptor releases the flock.
  if (lockFd_ >= 0) ::close(lockFd_);
}

std::unique_ptr<TQueueJournal> TQueueJournal::Open(const std::string& path) {
  std::unique_ptr<TQueueJournal> journal(new TQueueJournal(path));
  const std::string lockPath = path + ".lock";
  // The lock sits on a separate file that is never renamed; a lock on the journal itself would
  // stay with the old file each time a save replaces it.
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    // lockFd_ stays -1: the journal is still read, but Save never writes.
    journal->problem_ = lockPath + ": " + SystemReason("open");
  } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    journal->found_ = jfInUse;
    journal->problem_ = path + ": kept by another running program";
    return journal;
  } else {
    journal->lockFd_ = fd;
    // Only after the lock is held, so no live writer's temporary is removed.
    RemoveCutWrites(path);
  }

  std::string text, error;
  bool exists = false;
  if (!ReadSmallFile(path, text, exists, error)) {
    journal->found_ = jfDamaged;
    journal->problem_ = path + ": " + error;
  } else if (exists) {
    // left_ is filled only when the whole file parses.
    if (ParseJournal(text, journal->left_, error)) {
      journal->found_ = jfRead;
    } else {
      journal->found_ = jfDamaged;
      journal->problem_ = path + ": ignored, " + error;
    }
  }
  return journal;
}

void TQueueJournal::SetProblemHandler(TProblemHandler handler) {
  std::lock_guard guard(lock_);
  problems_ = std::move(handler);
}

void TQueueJournal::Added(TJobId id, const TOptionSettings& settings, const TAddRequest& request,
                          const std::string& output) {
  std::lock_guard guard(lock_);
  TJournalRow row;
  row.Id = id;
  row.Settings = settings;
  row.OutputDir = request.OutputDir;
  row.Policy = request.Policy;
  row.Mode = request.Mode;
  row.Output = output;
  // Appended at the end; the rows keep this order until Ordered sorts them.
  current_.Rows.push_back(std::move(row));
  Save();
}

void TQueueJournal::Removed(TJobId id) {
  std::lock_guard guard(lock_);
  // An unknown id changes nothing, yet the file is still rewritten.
  std::erase_if(current_.Rows, [id](const TJournalRow& row) { return row.Id == id; });
  Save();
}

void TQueueJournal::Ordered(const std::vector<TJobId>& ids) {
  std::lock_guard guard(lock_);
  // An id missing from ids ranks ids.size(), so unlisted rows go after the listed ones and
  // stable_sort keeps their order among themselves.
  const auto rank = [&ids](const TJournalRow& row) {
    return std::find(ids.begin(), ids.end(), row.Id) - ids.begin();
  };
  std::stable_sort(current_.Rows.begin(), current_.Rows.end(),
                   [&](const TJournalRow& a, const TJournalRow& b) { return rank(a) < rank(b); });
  Save();
}

void TQueueJournal::Cleared() {
  std::lock_guard guard(lock_);
  // Drops rows, run flag and run folder together; with no rows Save deletes the file.
  current_ = {};
  Save();
}

void TQueueJournal::RunStarted(const std::string& outputDir) {
  std::lock_guard guard(lock_);
  current_.RunInProgress = true;
  // This folder is what RemoveRunLeftovers searches after a crash.
  current_.RunFolder = outputDir;
  Save();
}

void TQueueJournal::JobEnded(TJobId id, int outcome) {
  // Ties the outcome numbers to the table below, so a reordered enum fails to compile instead of
  // recording the wrong state.
  static_assert(joFinished == 0 && joFailed == 1 && joStopped == 2);
  constexpr std::array<TJournalRowState, 3> kStates{jsFinished, jsFailed, jsStopped};
  // An unknown outcome is ignored before the lock and writes nothing.
  if (outcome < 0 || outcome >= int(kStates.size())) return;
  std::lock_guard guard(lock_);
  for (TJournalRow& row : current_.Rows)
    // A row converted once is never offered again, whatever a later run of
    // it gives.
    if (row.Id == id && row.State != jsFinished) row.State = kStates[std::size_t(outcome)];
  Save();
}

void TQueueJournal::RunEnded() {
  std::lock_guard guard(lock_);
  current_.RunInProgress = false;
  Save();
}

void TQueueJournal::ForgetLeft() {
  std::lock_guard guard(lock_);
  // Rewriting from current_ drops the earlier run's rows from the file, or deletes it when
  // current_ has none; left_ in memory is untouched.
  Save();
}

void TQueueJournal::Close() {
  std::lock_guard guard(lock_);
  // A second Close does nothing.
  if (closed_) return;
  current_ = {};
  // The empty save runs before closed_ is set, so the file is deleted; setting closed_ first would
  // skip it.
  Save();
  closed_ = true;
}

TJournalContents TQueueJournal::Current() const {
  std::lock_guard guard(lock_);
  return current_;
}

void TQueueJournal::Save() {
  // Every caller holds lock_; after Close, or without the lock file, nothing is written.
  if (closed_ || lockFd_ < 0) return;
  std::string error;
  if (current_.Rows.empty()) {
    // ENOENT means the file was already gone, which counts as success.
    if (::unlink(path_.c_str()) == 0 || errno == ENOENT) return;
    error = SystemReason("remove");
  } else if (ReplaceFileAtomically(path_, FormatJournal(current_), error)) {
    // A success ends a series of failures, so the next failure is reported again.
    reported_ = false;
    return;
  }
  // Once per series of failures: a full disk must not flood the log.
  if (!std::exchange(reported_, true)) Report("*** queue journal " + path_ + ": " + error);
}

void TQueueJournal::Report(const std::string& line) {
  // Without a handler the line is dropped; the handler runs while lock_ is held, so it must not
  // call back into the journal.
  if (problems_) problems_(line);
}
