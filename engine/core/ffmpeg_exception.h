// The engine's failure: a formatted English message.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

class FFmpegException : public std::runtime_error {
 public:
  explicit FFmpegException(const std::string& message) : std::runtime_error(message) {}

  // printf-style construction: FFmpegException::Format("Unknown encoder '%s'", name)
  template <typename... Args>
  static FFmpegException Format(const char* fmt, Args&&... args) {
    int n = std::snprintf(nullptr, 0, fmt, std::forward<Args>(args)...);
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) std::snprintf(text.data(), size_t(n) + 1, fmt, std::forward<Args>(args)...);
    return FFmpegException(text);
  }
};
