/*
 * Runs the mediainfo command on a file and returns what it prints. It first asks the shell whether
 * the command exists. It then passes the --Inform argument and the path each as one quoted word,
 * reads the pipe to its end and strips trailing line breaks.
 */
#include "tests/support/media_info_tool.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Single quotes around a shell word, any single quote inside it closed,
// escaped and reopened.
std::string ShellWord(const std::string& text) {
  std::string word = "'";
  // Example: it's becomes 'it'\''s'. The quote ends the word, an escaped quote follows, and a new
  // quoted word starts.
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

}  // namespace

std::optional<std::string> MediaInfoText(const std::string& path, const std::string& inform) {
  if (std::system("command -v mediainfo >/dev/null 2>&1") != 0) return std::nullopt;
  const std::string command =
      "mediainfo " + ShellWord("--Inform=" + inform) + " " + ShellWord(path);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return std::nullopt;
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) text += buffer;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}
