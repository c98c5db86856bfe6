/*
 * Walks argv from index 1 in name-value pairs; an unmatched name or a missing value throws
 * `usage`, otherwise the option's Take gets the value.
 */
#include "bench/arguments.h"

#include <cstring>
#include <stdexcept>

void ParseBenchOptions(int argc, char** argv, const std::string& usage,
                       const std::vector<TBenchOption>& options) {
  for (int i = 1; i < argc; ++i) {
    const TBenchOption* found = nullptr;
    for (const TBenchOption& option : options)
      if (std::strcmp(argv[i], option.Name) == 0) found = &option;
    if (!found || i + 1 >= argc) throw std::runtime_error(usage);
    found->Take(argv[++i]);
  }
}
