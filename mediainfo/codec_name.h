// The codec name the probe shows for a stream.
#pragma once

#include <string>

struct AVCodecParameters;

// "name(long name)" of the stream's decoder; without one "mpeg2ts", the
// codec's registered name, "abcd / 0x64636261" for a printable codec tag,
// or "0x1234".
std::string CodecName(const AVCodecParameters* par);
