// Whether the outputs keep what their sources say about themselves (tags,
// stream titles, chapters, cover picture), kept in system.ini: section
// "Tags", key "StripTags". Read at every add, so a value written by hand
// counts for the next file.
#pragma once

#include "services/settings_file.h"

inline constexpr const char* kTagsSection = "Tags";
inline constexpr const char* kStripTagsKey = "StripTags";

// True when the key reads "1", "true" or "yes" (any case, blanks around
// ignored); a missing, unreadable or other value keeps the tags.
bool ReadStripTags(const TIniFile& ini);
