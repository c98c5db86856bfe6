// Options of one encoder's or one muxer's own table.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Sets each option the object's private table knows (priv_data of a codec
// or format context); the others do not apply to this encoder or muxer and
// are skipped.
void SetPrivateOptions(void* privateData,
                       const std::vector<std::pair<std::string, std::string>>& options);
