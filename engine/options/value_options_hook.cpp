// "vhook": a frame-hook module with its argument words.
#include <list>
#include <mutex>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/core/hook_modules.h"
#include "engine/options/value_options.h"

namespace {

// Words separated by "|" when the value has one (so that arguments can hold
// blanks), else by blanks; runs of separators make no empty words.
std::vector<std::string> HookWords(const std::string& value) {
  const char* separators = value.find('|') != std::string::npos ? "|" : " \t";
  std::vector<std::string> words;
  std::size_t pos = value.find_first_not_of(separators);
  while (pos != std::string::npos) {
    std::size_t end = value.find_first_of(separators, pos);
    words.push_back(value.substr(pos, end == std::string::npos ? end : end - pos));
    pos = value.find_first_not_of(separators, end);
  }
  return words;
}

// Argument words of every configured hook. A module may keep the pointers
// it was configured with, as a program keeps its argv, and the modules stay
// loaded for the whole process; so do their words.
std::vector<std::string>& KeepWords(std::vector<std::string> words) {
  static std::mutex lock;
  static auto* kept = new std::list<std::vector<std::string>>;
  std::lock_guard guard(lock);
  return kept->emplace_back(std::move(words));
}

}  // namespace

void AddVideoHook(TCustomFFmpeg& e, const std::string& value) {
  std::vector<std::string> split = HookWords(value);
  if (split.size() > std::size_t(MaxHookWords))
    throw FFmpegException::Format("Too many video hook arguments (at most %d): %s", MaxHookWords,
                                  value.c_str());
  std::vector<std::string>& words = KeepWords(std::move(split));
  std::vector<char*> argv;  // null-terminated, as a program's
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  if (AddHookModule(e.HookModules, int(words.size()), argv.data()) != 0)
    throw FFmpegException("Failed to add video hook function: " + value);
  e.UsingVideoHooks = true;
}
