#pragma once

#include <stdexcept>

// A broken precondition of the program itself (not a refused input), kept
// apart from FFmpegException so callers do not mistake it for a media error.
class TAssertionError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};
