/*
 * Keeps the queue's log lines in one vector behind one mutex: each writer and reader takes it,
 * Lines hands out a copy, and DescribedDuration searches that copy.
 */
#include "jobs/job_log.h"

void TJobLog::AppendEvent(int index, TLogLevel level, std::string_view message) {
  // The line is built before any lock is taken; index 3 at level ordinal 2 with "ok" gives "#3.2:
  // ok".
  std::string line = "#" + std::to_string(index) + "." + std::to_string(int(level)) + ": ";
  line += message;
  AddLine(line);
}

void TJobLog::AddMessage(std::string_view message) {
  std::lock_guard g(lock_);
  lines_.emplace_back();
  lines_.emplace_back(message);
  lines_.emplace_back();
}

void TJobLog::AddLine(std::string_view line) {
  std::lock_guard g(lock_);
  lines_.emplace_back(line);
}

void TJobLog::Clear() {
  std::lock_guard g(lock_);
  lines_.clear();
}

bool TJobLog::Empty() const {
  std::lock_guard g(lock_);
  return lines_.empty();
}

std::vector<std::string> TJobLog::Lines() const {
  std::lock_guard g(lock_);
  return lines_;
}

std::string TJobLog::DescribedDuration() const {
  std::string text;
  for (const std::string& line : Lines()) {
    text += line;
    text += '\n';
  }
  const std::size_t at = text.find("Duration:");
  // at + 10 skips "Duration:" and the blank after it, so "Duration: 00:01:23.45, start" gives
  // "00:01:23.45"; text ending there gives empty, and a shorter tail gives fewer than 11
  // characters.
  if (at == std::string::npos || at + 10 >= text.size()) return {};
  return text.substr(at + 10, 11);
}
