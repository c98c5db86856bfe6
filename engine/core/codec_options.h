// The libraries' own option tables behind the engine's vocabulary.
#pragma once

#include <string>

class TCustomFFmpeg;
struct TOptionContexts;

// Sets a library option on the option contexts (codec contexts by media
// type, then the container context, then the scaler context, then the
// a/v/s prefix rule). True when an option of that name took the value; the
// name is then recorded in the option-name list.
bool SetCodecOption(TCustomFFmpeg& e, const std::string& name, const std::string& value);
bool SetCodecOptionInt(TCustomFFmpeg& e, const std::string& name, long long number);
// Copies every recorded option whose flags hold all bits of `flags` from
// `source` to `destination` (both objects with an AVClass as first member).
void CopyContextOptions(TCustomFFmpeg& e, void* destination, void* source, int flags);
