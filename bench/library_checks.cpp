/*
 * Check turns a negative library result into an exception that carries the library's error text.
 */
#include "bench/library_checks.h"

#include "libbinding/ffapi.h"

void Check(int result, const char* step) {
  if (result >= 0) return;
  char text[128] = {};
  ff.av_strerror(result, text, sizeof(text));
  throw std::runtime_error(std::string(step) + ": " + text);
}
