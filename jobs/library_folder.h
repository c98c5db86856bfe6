// Where the program finds its codec libraries, and loading them on first use.
#pragma once

#include <string>

#include "common/paths.h"  // ApplicationFolder
#include "converter/ffmpeg_vcl.h"
#include "jobs/job_log.h"

// ApplicationFolder() + "LibAV".
std::string LibraryFolder();

// Sets the component's log level to llInfo and loads the libraries from
// LibraryFolder() unless they are loaded; on failure the reason goes to the
// log (no empty lines) and the result is false.
bool EnsureCodecLibraries(TFFmpegVCL& vcl, TJobLog& log);
