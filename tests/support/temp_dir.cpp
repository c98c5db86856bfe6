/*
 * Makes a unique folder under $TMPDIR, or /tmp when that is unset or empty, with mkdtemp, and
 * deletes it with everything in it on destruction.
 */
#include "tests/support/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvex-test-XXXXXX";
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("Cannot make a temp folder " + pattern + ": " + std::strerror(errno));
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are ignored so that the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}
