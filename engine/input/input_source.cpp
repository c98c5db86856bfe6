#include "engine/input/input_source.h"

#include <sys/stat.h>

#include "engine/core/local_path.h"

namespace {

int AnswerStop(void* opaque) {
  return static_cast<const std::atomic<bool>*>(opaque)->load() ? 1 : 0;
}

}  // namespace

std::string RefuseSourceKind(const std::string& fileName, const std::string& libraryName) {
  const std::string path = LocalOutputPath(libraryName);
  struct stat st {};
  // A name that does not exist is left to the opening, which says why.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return {};
  return fileName + ": not a regular file";
}

AVIOInterruptCB InterruptOn(const std::atomic<bool>& stop) {
  return AVIOInterruptCB{AnswerStop, const_cast<std::atomic<bool>*>(&stop)};
}
