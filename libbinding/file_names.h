// File names handed to the codec libraries.
//
// "Wide" names are UTF-8. A name that does not survive the round trip
// through the locale's code set is handed over as "unicode:utf8:" + name and
// opened through our own I/O (see unicode_protocol.h).
#pragma once

#include <string>

inline constexpr char kUnicodeUrlPrefix[] = "unicode:utf8:";

// Protocol names that are never rewritten.
inline constexpr char kKeptProtocols[] = ":unicode:stream:gopher:http:pipe:rtp:tcp:udp:";

bool NeedsUnicodeUrl(const std::string& wideName);
std::string LibraryFileName(const std::string& wideName);
std::string WideFileName(const std::string& libraryName);
bool IsUnicodeUrl(const std::string& libraryName);
// Converts UTF-8 text to the locale's code set and back; false when some
// character has no form there.
bool SurvivesLocaleCodeSet(const std::string& utf8);
