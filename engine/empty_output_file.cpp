/*
 * Deletes an output file only when it is a local regular file of size zero; names whose protocol
 * is not the library's file protocol resolve to an empty path and are left alone.
 */
#include "engine/empty_output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "libbinding/ffapi.h"
#include "libbinding/file_names.h"

namespace {

// The local path behind a library file name, or empty for other protocols.
std::string LocalPath(const std::string& libraryName) {
  if (IsUnicodeUrl(libraryName)) return WideFileName(libraryName);
  const char* protocol = ff.avio_find_protocol_name(libraryName.c_str());
  if (!protocol || std::strcmp(protocol, "file") != 0) return {};
  constexpr char kFilePrefix[] = "file:";
  // A "file:" prefix is dropped: "file:out.mp4" is checked as "out.mp4".
  if (libraryName.rfind(kFilePrefix, 0) == 0) return libraryName.substr(sizeof kFilePrefix - 1);
  return libraryName;
}

}  // namespace

bool RemoveEmptyOutputFile(const std::string& libraryName) {
  std::string path = LocalPath(libraryName);
  if (path.empty()) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return false;
  return unlink(path.c_str()) == 0;
}
