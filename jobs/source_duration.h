// The source's duration for the cut window: the container's duration read
// through a task that is opened and never started.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "converter/ffmpeg_vcl.h"

// Microseconds (negative when the container does not know); nullopt when the
// source does not open. The task is removed again.
std::optional<std::int64_t> ReadSourceDurationUs(TFFmpegVCL& vcl, const std::string& source);
