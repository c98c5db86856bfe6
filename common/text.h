// Blanks and trimming of plain text, shared by every folder.
#pragma once

#include <string_view>

// A control character or a space: any byte up to 32.
bool IsBlank(char c);
// A space or a tab only, for texts a user typed into one line.
bool IsSpaceOrTab(char c);
// Empty, or blanks only.
bool IsBlank(std::string_view text);
// The text without the characters `isBlank` accepts at either end.
std::string_view Trim(std::string_view text, bool (*isBlank)(char) = IsBlank);
