// The hidden log buffer of the queue: the converter component's lines and
// the job builder's own messages, read back when the tasks are rebuilt.
// Lines arrive on worker threads; every operation takes the buffer's lock.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine_types.h"

class TJobLog {
 public:
  // A component line: "#" index "." level ordinal ": " message.
  void AppendEvent(int index, TLogLevel level, std::string_view message);
  // A builder message with an empty line before and after it.
  void AddMessage(std::string_view message);
  // A line as it is.
  void AddLine(std::string_view line);
  void Clear();
  bool Empty() const;
  std::vector<std::string> Lines() const;
  // The 11 characters 10 after the first "Duration:" of the text (the value
  // after "Duration: "); empty when there is no such line.
  std::string DescribedDuration() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};
