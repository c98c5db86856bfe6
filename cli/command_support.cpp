/*
 * Resolves output folders and argument paths, and writes log lines and the final result report to
 * stderr and stdout.
 */
#include "cli/command_support.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string HomeFolder() {
  // HOME is used when it is set and non-empty. Otherwise the password entry of the real user is
  // tried, and "." is the last resort.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

}  // namespace

std::string OutputFolder(const std::string& given) {
  std::string folder = given.empty() ? HomeFolder() + "/Video_Directory" : AbsolutePath(given);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(path), ec);
  // If fs::absolute fails, the path comes back as given. On success it is normalized lexically
  // only, so "a/../b" becomes the current folder plus "/b" whether or not that exists.
  return ec ? path : absolute.lexically_normal().string();
}

void PrintLogLine(TLogLevel shownUpTo, TLogLevel level, const std::string& message) {
  if (level > shownUpTo || message.empty()) return;
  std::fprintf(stderr, "%s%s\n", level <= llError ? "错误: " : "", message.c_str());
}

void PrintReport(const std::vector<TResultRow>& rows,
                 const std::vector<std::pair<std::string, std::string>>& failures) {
  // stderr is flushed before the table so that earlier log lines come out first when both streams
  // go to the same terminal.
  std::fflush(stderr);
  std::fputs(("\n" + ResultTable(rows)).c_str(), stdout);
  std::fflush(stdout);
  for (const auto& [file, reason] : failures)
    if (!reason.empty()) std::fprintf(stderr, "失败 %s: %s\n", file.c_str(), reason.c_str());
}
