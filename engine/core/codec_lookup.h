// Codec lookup by name, and the message for a library error code.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/codec.h>
#include <libavcodec/codec_id.h>
#include <libavutil/avutil.h>
}

// The library's encoder or decoder of that name, or nullptr.
const AVCodec* FindCodecByName(const std::string& name, bool encoder);

// How FindCodecId turns a name into a codec. Output creation can pass a
// lookup that also tries its table of old encoder names; the messages keep
// naming what the user wrote.
using TCodecLookup = const AVCodec* (*)(const std::string& name, bool encoder);

// An empty name means "no codec": codecId := AV_CODEC_ID_NONE, true.
// Otherwise the named encoder (or decoder) must exist and be of mediaType;
// on failure lastError holds "Unknown %s '%s'" or "Invalid %s type '%s'"
// ("encoder"/"decoder", the name) and codecId is left alone.
bool FindCodecId(const std::string& name, AVMediaType mediaType, bool encoder, AVCodecID& codecId,
                 std::string& lastError, TCodecLookup lookup = FindCodecByName);

// Code for "the forced input format does not exist", for openers that look a
// named format up themselves before opening.
inline constexpr int kUnknownFormatError = AVERROR_DEMUXER_NOT_FOUND;

// The message for a negative result of opening fileName; a result without
// a message of its own gets the generic one followed by the system's reason
// ("...: Error while opening file: Permission denied").
std::string FormatOpenError(const std::string& fileName, int code);

// The libraries' text for a negative result (for system errors, the
// system's: "No space left on device").
std::string LibraryErrorText(int code);
