// The "rc_override" text: rate-control overrides for frame ranges.
#pragma once

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

// Entries separated by "/", each "start,end,q": three whole numbers (sign
// allowed, leading blanks skipped), the first two each followed by exactly
// one separator character of any kind. q > 0 is a quantiser scale (quality
// factor 1.0); q <= 0 a quality factor of -q/100 (quantiser scale 0).
// False when a start or end number is not followed by a separator.
bool ParseRcOverride(const std::string& text, std::vector<RcOverride>& entries);

// Gives the context its own copy of the entries (the context frees it).
// False when the memory cannot be had.
bool SetRcOverride(AVCodecContext* context, const std::vector<RcOverride>& entries);
