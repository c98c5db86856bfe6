// Turning the codec libraries' failures into exceptions that name the step,
// for the benchmarks' own pipelines of library calls.
#pragma once

#include <stdexcept>
#include <string>

// Throws "<step>: <the library's text for result>" when result < 0.
void Check(int result, const char* step);

// p, or throws "<step> failed" when it is null.
template <typename T>
T* Need(T* p, const char* step) {
  if (!p) throw std::runtime_error(std::string(step) + " failed");
  return p;
}
