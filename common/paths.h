// Folder and file-identity helpers shared by every folder.
#pragma once

#include <string>
#include <system_error>

// Makes the folder with any missing parents; an existing folder is fine.
// The system's reason when the folder is not there afterwards (callers word
// the message in their own language around it).
std::error_code MakeFolder(const std::string& folder);
// The application folder with its trailing "/": $QUORVEX_HOME when set, else
// the folder of the running executable. The program's own files (codec
// libraries, settings, skins, help, temporary folder) are found there.
std::string ApplicationFolder();
// True when both name one file: the same text, or one existing file reached
// by two names (links, "." and "..").
bool SameFile(const std::string& a, const std::string& b);
