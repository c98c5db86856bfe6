#include "jobs/safe_output.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "jobs/output_naming.h"
#include "profiles/profile_catalogue.h"

namespace {

constexpr std::string_view kTemporaryMarker = ".qvpart-";
// Bytes of a file-name part the system accepts.
constexpr std::size_t kNameLimit = 255;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string RandomTag() {
  static thread_local std::mt19937 generator{std::random_device{}()};
  char text[9];
  std::snprintf(text, sizeof text, "%08x", unsigned(generator()));
  return text;
}

// The text cut to at most `bytes` bytes, never inside a UTF-8 character.
std::string_view CutUtf8(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string SystemReason(int error) { return std::strerror(error); }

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

// Under the target when free, else under the next free "(New_n)" name.
TKeptOutput MoveToFreeName(const std::string& temporary, const std::string& target) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = FreeOutputName(target, eoNewName);
    const int error = MoveIfFree(temporary, name);
    if (error == 0) return {true, name, {}};
    if (error != EEXIST) return {false, {}, SystemReason(error)};
  }
  return {false, {}, SystemReason(EEXIST)};
}

bool HasContent(const std::string& path, int& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = errno;
    return false;
  }
  error = 0;
  return S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

std::string WithTargetName(std::string text, const std::string& temporary,
                           const std::string& target) {
  if (temporary.empty() || temporary == target) return text;
  for (std::size_t at = text.find(temporary); at != std::string::npos;
       at = text.find(temporary, at + target.size()))
    text.replace(at, temporary.size(), target);
  return text;
}

bool WritesThroughTemporaryFile(const std::string& target) {
  if (target.empty() || target.find('%') != std::string::npos) return false;
  // A "scheme:" before the first "/" names a protocol of the libraries.
  const std::size_t colon = target.find(':');
  return colon == std::string::npos || target.find('/') < colon;
}

std::string TemporaryOutputName(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string_view name = FileNamePart(target);
  const std::string_view extension = FileExtension(name);
  for (;;) {
    const std::string tag = std::string(kTemporaryMarker) + RandomTag() + std::string(extension);
    const std::size_t room = kNameLimit - 1 - tag.size();
    const std::string temporary = folder + "." + std::string(CutUtf8(name, room)) + tag;
    if (!Exists(temporary)) return temporary;
  }
}

TKeptOutput KeepFinishedOutput(const std::string& temporary, const std::string& target,
                               bool replaceExisting) {
  int error = 0;
  if (!HasContent(temporary, error)) {
    DiscardOutput(temporary);
    return {false, {}, error ? SystemReason(error) : "no output was written"};
  }
  if (replaceExisting) {
    if (::rename(temporary.c_str(), target.c_str()) == 0) return {true, target, {}};
    const int reason = errno;
    DiscardOutput(temporary);
    return {false, {}, SystemReason(reason)};
  }
  TKeptOutput kept = MoveToFreeName(temporary, target);
  if (!kept.Ok) DiscardOutput(temporary);
  return kept;
}

TKeptOutput KeepPartialOutput(const std::string& temporary, const std::string& target) {
  int error = 0;
  if (!HasContent(temporary, error)) {
    DiscardOutput(temporary);
    return {true, {}, {}};
  }
  TKeptOutput kept = MoveToFreeName(temporary, target);
  if (!kept.Ok) DiscardOutput(temporary);
  return kept;
}

void DiscardOutput(const std::string& temporary) {
  if (!temporary.empty()) ::unlink(temporary.c_str());
}
