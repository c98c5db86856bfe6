// The independent media-information tool (mediainfo), which tests use to
// confirm what a file holds the way users' players and tools read it.
#pragma once

#include <optional>
#include <string>

// The tool's answer for `inform` ("General;%Format%|%VideoCount%") on the
// file, without the closing line break; nothing when the tool is missing.
std::optional<std::string> MediaInfoText(const std::string& path, const std::string& inform);
