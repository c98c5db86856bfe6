/*
 * Finds the codec library folder beside the application and loads the libraries once, logging a
 * failure.
 */
#include "jobs/library_folder.h"

std::string LibraryFolder() { return ApplicationFolder() + "LibAV"; }

bool EnsureCodecLibraries(TFFmpegVCL& vcl, TJobLog& log) {
  vcl.SetLogLevel(llInfo);
  if (vcl.LibrariesLoaded()) return true;
  if (vcl.LoadLibraries(LibraryFolder())) return true;
  log.AddLine(vcl.LastErrorMessage);
  return false;
}
