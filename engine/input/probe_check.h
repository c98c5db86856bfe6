// A second opinion on what the format probe guessed.
#pragma once

#include <string>

#include "engine/core/library_handles.h"

class TCustomFFmpeg;
struct AVFormatContext;

// When the probe took `probed` for its format with a low score and the
// file's extension names another demuxer that opens the file and finds
// streams in it, that input (its stream information read) with a level-1
// log line; otherwise null, and the probed input stands.
TOpenedInputPtr ReopenByExtension(TCustomFFmpeg& e, const std::string& fileName,
                                  const std::string& libraryName, const AVFormatContext* probed);
