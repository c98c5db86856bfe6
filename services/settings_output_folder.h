// The output folder kept in system.ini (section "OutPath", key "OutPath").
#pragma once

#include <QString>

#include "services/settings_file.h"

inline constexpr const char* kOutPathSection = "OutPath";
inline constexpr const char* kOutPathKey = "OutPath";
// The text a missing key reads as.
inline constexpr const char* kMissingValue = "Error";

// ~/Video_Directory.
QString DefaultOutputFolder();

// The output folder at start, made on disk when missing:
//   - no settings file: the default folder (with its parents), stored;
//   - a stored folder (neither empty nor "Error"): that folder, its missing
//     parents made too;
//   - a stored value that cannot be decoded: the default folder (with its
//     parents), not stored, so the file keeps the user's value;
//   - otherwise the default folder, made as a single folder, stored.
// Any failure on the way ends in the default folder (with its parents),
// stored when the file can be written. defaultFolder is DefaultOutputFolder()
// unless a test passes its own.
QString ReadOutputFolder(TIniFile& ini, const QString& defaultFolder);
// Stores folder, its name exactly (blanks at either end included), when it
// is an existing folder; false otherwise (nothing written), when the file
// cannot be written or when no line can hold the name (a line break in it).
bool WriteOutputFolder(TIniFile& ini, const QString& folder);
