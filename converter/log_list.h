// Per-thread assembly of library log fragments into whole lines.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Longest text a routed line (prefix included) or a pending fragment keeps.
constexpr std::size_t LogLineLimit = 2048;

struct TLogItem {
  std::thread::id ThreadId;  // default-constructed: the item is free
  std::string Text;          // the start of a line not yet ended
  std::unique_ptr<TLogItem> Next;
};

class TLogList {
 public:
  TLogList() = default;
  TLogList(const TLogList&) = delete;
  TLogList& operator=(const TLogList&) = delete;
  ~TLogList();

  // Adds one library message written on thread `threadId` and returns the
  // lines it completes, line feeds dropped. `prefix` starts the text when
  // no line is pending on that thread. Every line and the pending rest are
  // cut to LogLineLimit; a line feed past the cut still ends the line, so
  // one long message cannot swallow the thread's later lines.
  std::vector<std::string> Append(std::thread::id threadId, std::string_view prefix,
                                  std::string_view message);

  // Drops every pending fragment and frees the items.
  void Clear();

 private:
  // Caller holds lock_. The first item is embedded; new ones go right after it.
  TLogItem& FindOrAdd(std::thread::id threadId);

  // Guards the item chain from first_ on: library lines arrive on any thread.
  std::mutex lock_;
  TLogItem first_;
};

// `text` cut to at most LogLineLimit bytes, never inside a UTF-8 sequence.
std::string CutLogText(std::string text);
