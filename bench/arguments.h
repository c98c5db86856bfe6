// The benchmarks' command lines: options that each take one value.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct TBenchOption {
  const char* Name;  // "--runs"
  std::function<void(const char* value)> Take;
};

// Hands every "NAME VALUE" pair to its option; anything else (an unknown
// name, a name without a value) throws std::runtime_error with `usage`.
void ParseBenchOptions(int argc, char** argv, const std::string& usage,
                       const std::vector<TBenchOption>& options);
