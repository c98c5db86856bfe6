// Where a library file name lies on the local disk.
#pragma once

#include <string>

// The local path behind a library file name ("file:" URLs, plain paths and
// "unicode:utf8:" URLs); empty for other protocols.
std::string LocalOutputPath(const std::string& libraryName);
