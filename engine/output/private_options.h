// Options of one encoder's or one muxer's own table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TCustomFFmpeg;

// Sets each option the object's private table knows (priv_data of a codec
// or format context); the others do not apply to this encoder or muxer and
// are skipped. A value the table refuses throws FFmpegException naming the
// option, so that a mistyped quality does not convert at the default.
void SetPrivateOptions(void* privateData,
                       const std::vector<std::pair<std::string, std::string>>& options);

// Options of today's encoders and muxers that their generic tables lack
// ("crf", "preset", "cpu-used", "row-mt" of the video encoders, "movflags"
// of the MP4 muxer): an option-list line of such a name is kept for the next
// output's video encoder or muxer. False for any other name.
bool KeepPrivateOption(TCustomFFmpeg& e, const std::string& name, const std::string& value);

// Whether `name` is one of the kept options above.
bool IsPrivateOptionName(std::string_view name);

// Checks a value before any conversion: set on a fresh context of
// `videoEncoder` (empty or unknown: the first encoder whose table knows the
// name), or of the MP4 muxer for muxer options. The libraries' refusal, or
// nothing when the value is taken or no encoder here has the option.
std::optional<std::string> PrivateOptionRefusal(const std::string& name, const std::string& value,
                                                const std::string& videoEncoder);
