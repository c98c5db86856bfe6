// Removal of an output file that received no bytes.
#pragma once

#include <string>

// libraryName is the name the output was opened under (a plain path, a
// "file:" URL or a "unicode:utf8:" URL). A regular file of size 0 there is
// deleted; names of other protocols are left alone. True when deleted.
bool RemoveEmptyOutputFile(const std::string& libraryName);
