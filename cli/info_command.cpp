/*
 * Prints a file's media information. It loads the libraries with logging silenced, probes the file
 * and writes the text to stdout, ending it with a newline. If loading or probing fails, it returns
 * kExitFailed with the error on stderr.
 */
#include "cli/info_command.h"

#include <cstdio>

#include "cli/queue_run.h"
#include "converter/ffmpeg_vcl.h"
#include "jobs/library_folder.h"

int RunInfoCommand(const std::string& file) {
  TFFmpegVCL vcl;  // loads the libraries and owns the probe
  vcl.SetLogLevel(llQuiet);
  if (!vcl.LoadLibraries(LibraryFolder())) {
    std::fprintf(stderr, "%s\n", vcl.LastErrorMessage.c_str());
    return kExitFailed;
  }
  std::string text;
  if (!vcl.Probe.LoadFile(file) || !vcl.Probe.GetInfoText(text)) {
    std::fprintf(stderr, "错误: %s\n", vcl.Probe.LastError().c_str());
    return kExitFailed;
  }
  std::fputs(text.c_str(), stdout);
  if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
  vcl.Probe.Close();
  return kExitOk;
}
