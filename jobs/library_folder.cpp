#include "jobs/library_folder.h"

#include <unistd.h>

#include <cstdlib>

std::string ApplicationFolder() {
  std::string folder;
  if (const char* home = std::getenv("QUORVEX_HOME"); home && *home) {
    folder = home;
  } else {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
      folder.assign(path, std::size_t(n));
      folder.erase(folder.rfind('/') + 1);
    }
  }
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string LibraryFolder() { return ApplicationFolder() + "LibAV"; }

bool EnsureCodecLibraries(TFFmpegVCL& vcl, TJobLog& log) {
  vcl.SetLogLevel(llInfo);
  if (vcl.LibrariesLoaded()) return true;
  if (vcl.LoadLibraries(LibraryFolder())) return true;
  log.AddLine(vcl.LastErrorMessage);
  return false;
}
