// Options of one encoder's or one muxer's own table.
#pragma once

#include <string>
#include <utility>
#include <vector>

class TCustomFFmpeg;

// Sets each option the object's private table knows (priv_data of a codec
// or format context); the others do not apply to this encoder or muxer and
// are skipped.
void SetPrivateOptions(void* privateData,
                       const std::vector<std::pair<std::string, std::string>>& options);

// Options of today's encoders and muxers that their generic tables lack
// ("crf", "preset", "cpu-used", "row-mt" of the video encoders, "movflags"
// of the MP4 muxer): an option-list line of such a name is kept for the next
// output's video encoder or muxer. False for any other name.
bool KeepPrivateOption(TCustomFFmpeg& e, const std::string& name, const std::string& value);
