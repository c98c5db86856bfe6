/*
 * Folder creation, the application folder and file identity, using the error-code overloads of
 * std::filesystem.
 */
#include "common/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

std::error_code MakeFolder(const std::string& folder) {
  std::error_code ec;
  const fs::path path(folder);
  if (fs::is_directory(path, ec)) return {};
  fs::create_directories(path, ec);
  if (ec) return ec;
  // This is checked again because a path can exist without being a folder; not_a_directory is
  // returned when no system error was set.
  if (!fs::is_directory(path, ec))
    return ec ? ec : std::make_error_code(std::errc::not_a_directory);
  return {};
}

std::string ApplicationFolder() {
  std::string folder;
  if (const char* home = std::getenv("QUORVEX_HOME"); home && *home) {
    folder = home;
  } else {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
      folder.assign(path, std::size_t(n));
      // readlink leaves the text unterminated, so exactly n bytes are taken; everything after the
      // last slash is then cut, keeping the slash.
      folder.erase(folder.rfind('/') + 1);
    }
  }
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  std::error_code ec;
  return fs::equivalent(fs::path(a), fs::path(b), ec);
}
