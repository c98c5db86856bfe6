/*
 * Measures the text with a first vsnprintf, then writes it into a string of that size; a copied
 * va_list is needed because the first pass consumes the original.
 */
#include "common/printf.h"

#include <cstdarg>
#include <cstdio>

std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (size > 0) {
    text.resize(std::size_t(size));
    std::vsnprintf(text.data(), std::size_t(size) + 1, format, again);
  }
  va_end(again);
  return text;
}
