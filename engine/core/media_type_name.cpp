/*
 * Returns the display name of a media type number, or "Unknown" outside 0 to 4.
 */
#include "engine/core/media_type_name.h"

#include <array>

const char* MediaTypeName(int mediaType) {
  static constexpr std::array<const char*, 5> names{"Video", "Audio", "Data", "Subtitle",
                                                    "Attachment"};
  if (mediaType < 0 || mediaType >= int(names.size())) return "Unknown";
  return names[mediaType];
}
