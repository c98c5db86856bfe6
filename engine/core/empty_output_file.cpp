#include "engine/core/empty_output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "engine/output/output_target.h"

bool RemoveEmptyOutputFile(const std::string& libraryName) {
  std::string path = LocalOutputPath(libraryName);
  if (path.empty()) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return false;
  return unlink(path.c_str()) == 0;
}
