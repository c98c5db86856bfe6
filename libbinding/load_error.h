#pragma once

#include <stdexcept>

// Raised while binding a library; the loader turns it into LastError().
class FFmpegLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
