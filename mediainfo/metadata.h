// Metadata lookups of the probe.
#pragma once

#include <span>
#include <string>

struct AVDictionary;

// The value of the first of keys present in dict (whole key,
// case-insensitive, as the library compares); empty when none is.
std::string MetadataValue(const AVDictionary* dict, std::span<const char* const> keys);
std::string MetadataValue(const AVDictionary* dict, const char* key);

// Values whose generic key was renamed in today's libraries: the old key is
// tried first, then today's.
inline constexpr const char* kAuthorKeys[] = {"author", "artist"};
inline constexpr const char* kYearKeys[] = {"year", "date"};
inline constexpr const char* kProviderKeys[] = {"provider_name", "service_provider"};
inline constexpr const char* kProgramNameKeys[] = {"name", "service_name"};
