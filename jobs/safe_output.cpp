#include "jobs/safe_output.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <random>

#include "engine/core/local_path.h"
#include "jobs/output_naming.h"
#include "libbinding/ffapi.h"
#include "libbinding/file_names.h"
#include "profiles/profile_catalogue.h"

namespace {

constexpr std::string_view kTemporaryMarker = ".qvpart-";
constexpr std::size_t kTagDigits = 8;
constexpr std::string_view kFilePrefix = "file:";
// Bytes of a file-name part the system accepts.
constexpr std::size_t kNameLimit = 255;

// The descriptors that hold the locks of this process's temporary files, by
// local path. Closing one ends its lock.
std::mutex g_heldLock;
std::map<std::string, int>& HeldTemporaries() {
  static std::map<std::string, int> held;
  return held;
}

void Hold(const std::string& path, int fd) {
  std::lock_guard guard(g_heldLock);
  int& slot = HeldTemporaries()[path];
  if (slot > 0) ::close(slot);
  slot = fd;
}

void Release(const std::string& path) {
  std::lock_guard guard(g_heldLock);
  auto at = HeldTemporaries().find(path);
  if (at == HeldTemporaries().end()) return;
  ::close(at->second);
  HeldTemporaries().erase(at);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string RandomTag() {
  static thread_local std::mt19937 generator{std::random_device{}()};
  char text[kTagDigits + 1];
  std::snprintf(text, sizeof text, "%08x", unsigned(generator()));
  return text;
}

// The text cut to at most `bytes` bytes, never inside a UTF-8 character.
std::string_view CutUtf8(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

// Links count as existing, dangling ones too: they are never followed.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string SystemReason(int error) { return std::strerror(error); }

// The local path of a name the caller passes as it passed the target.
std::string Local(const std::string& name) {
  const std::string local = LocalOutputName(name);
  return local.empty() ? name : local;
}

// Moves without replacing: fails with EEXIST when the name is taken.
int MoveIfFree(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without that kind of move: a second link, then the first
  // name goes.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// The first free name of `names(n)` for n = 0, 1, 2 …
template <typename TNames>
TKeptOutput MoveToFirstFree(const std::string& temporary, TNames names) {
  for (unsigned long n = 0;; ++n) {
    const std::string name = names(n);
    if (Exists(name)) continue;
    const int error = MoveIfFree(temporary, name);
    if (error == 0) return {true, name, {}};
    // Taken between the look and the move: the next one.
    if (error != EEXIST) return {false, {}, SystemReason(error)};
  }
}

// Under the target when free, else under the next free "(New_n)" name.
TKeptOutput MoveToFreeName(const std::string& temporary, const std::string& target) {
  return MoveToFirstFree(temporary, [&](unsigned long n) {
    return n == 0 ? target : FreeOutputName(target, eoNewName);
  });
}

// "<base>(未完成)<ext>", then "<base>(未完成_n)<ext>".
std::string PartialName(const std::string& target, unsigned long n) {
  const std::string_view extension = FileExtension(target);
  std::string name = target.substr(0, target.size() - extension.size());
  name += kPartialMarker;
  if (n > 0) name += "_" + std::to_string(n);
  name += ')';
  name += extension;
  return name;
}

bool HasContent(const std::string& path, int& error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    error = errno;
    return false;
  }
  error = 0;
  return S_ISREG(st.st_mode) && st.st_size > 0;
}

bool IsLowerHex(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Makes the temporary file and takes its lock. A stale-file sweep of
// another run may remove the file between its making and the lock: then it
// has no name any more (no links), and another name is tried.
bool MakeHeld(const std::string& path, int& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno;
    return false;
  }
  struct stat st {};
  if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
    error = EEXIST;
    ::close(fd);
    return false;
  }
  Hold(path, fd);
  return true;
}

}  // namespace

std::string LocalOutputName(const std::string& name) {
  if (name.empty()) return {};
  if (name[0] == '/') return name;  // no protocol name starts so
  return LocalOutputPath(LibraryFileName(name));
}

std::string WithTargetName(std::string text, const std::string& temporary,
                           const std::string& target) {
  if (temporary.empty() || temporary == target) return text;
  for (std::size_t at = text.find(temporary); at != std::string::npos;
       at = text.find(temporary, at + target.size()))
    text.replace(at, temporary.size(), target);
  return text;
}

bool WritesThroughTemporaryFile(const std::string& target, const std::string& format) {
  const std::string path = LocalOutputName(target);
  if (path.empty() || FileNamePart(path).empty()) return false;
  const AVOutputFormat* muxer = format.empty()
                                    ? ff.av_guess_format(nullptr, path.c_str(), nullptr)
                                    : ff.av_guess_format(format.c_str(), nullptr, nullptr);
  // No muxer: the output fails to open; the temporary is removed with it.
  if (!muxer || !(muxer->flags & AVFMT_NOFILE)) return true;
  // Muxers that open their files themselves: a picture muxer writes one file
  // of this name unless the name holds a number pattern (a sequence); the
  // others write no file of this name at all.
  const bool pictures = std::strcmp(muxer->name, "image2") == 0;
  return pictures && !ff.av_filename_number_test(path.c_str());
}

std::string TemporaryOutputName(const std::string& target) {
  const bool fileUrl = target.rfind(kFilePrefix, 0) == 0;
  const std::string path = Local(target);
  const std::string folder = FolderOf(path);
  const std::string_view name = FileNamePart(path);
  const std::string_view extension = FileExtension(name);
  for (;;) {
    const std::string tag = std::string(kTemporaryMarker) + RandomTag() + std::string(extension);
    const std::size_t room = kNameLimit - 1 - tag.size();
    const std::string temporary = folder + "." + std::string(CutUtf8(name, room)) + tag;
    int error = 0;
    if (!MakeHeld(temporary, error) && error == EEXIST) continue;
    return fileUrl ? std::string(kFilePrefix) + temporary : temporary;
  }
}

bool IsTemporaryOutputName(const std::string& fileName) {
  const std::string_view name = FileNamePart(fileName);
  if (name.size() < 2 || name[0] != '.') return false;
  for (std::size_t at = name.find(kTemporaryMarker, 2); at != std::string_view::npos;
       at = name.find(kTemporaryMarker, at + 1)) {
    const std::string_view tag = name.substr(at + kTemporaryMarker.size());
    if (tag.size() < kTagDigits || !IsLowerHex(tag.substr(0, kTagDigits))) continue;
    // The extension that follows has one dot, at its start.
    const std::string_view extension = tag.substr(kTagDigits);
    if (extension.empty() ||
        (extension[0] == '.' && extension.find('.', 1) == std::string_view::npos))
      return true;
  }
  return false;
}

int RemoveStaleTemporaries(const std::string& folder) {
  const std::string base = folder.empty() ? std::string("./") : folder + "/";
  DIR* dir = ::opendir(base.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsTemporaryOutputName(name)) continue;
    const std::string path = base + name;
    // A regular file only, opened without following a link and without
    // waiting on a special file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {
    }, now{};
    // A lock that is free: no live run writes it. The name must still be
    // this file when it goes.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
        ::unlink(path.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

TKeptOutput KeepFinishedOutput(const std::string& temporaryName, const std::string& targetName,
                               bool replaceExisting) {
  const std::string temporary = Local(temporaryName);
  const std::string target = Local(targetName);
  int error = 0;
  if (!HasContent(temporary, error)) {
    DiscardOutput(temporary);
    return {false, {}, error ? SystemReason(error) : "no output was written"};
  }
  TKeptOutput kept;
  if (replaceExisting) {
    // rename replaces a link itself, never the file it points to.
    if (::rename(temporary.c_str(), target.c_str()) == 0)
      kept = {true, target, {}};
    else
      kept = {false, {}, SystemReason(errno)};
  } else {
    kept = MoveToFreeName(temporary, target);
  }
  if (kept.Ok)
    Release(temporary);
  else
    DiscardOutput(temporary);
  return kept;
}

TKeptOutput KeepPartialOutput(const std::string& temporaryName, const std::string& targetName,
                              bool holdsFrames) {
  const std::string temporary = Local(temporaryName);
  const std::string target = Local(targetName);
  int error = 0;
  if (!holdsFrames || !HasContent(temporary, error)) {
    DiscardOutput(temporary);
    return {true, {}, {}};
  }
  TKeptOutput kept =
      MoveToFirstFree(temporary, [&](unsigned long n) { return PartialName(target, n); });
  if (kept.Ok)
    Release(temporary);
  else
    DiscardOutput(temporary);
  return kept;
}

void DiscardOutput(const std::string& temporaryName) {
  if (temporaryName.empty()) return;
  const std::string temporary = Local(temporaryName);
  // Removed while still locked, so no sweep takes it for a leftover.
  ::unlink(temporary.c_str());
  Release(temporary);
}
