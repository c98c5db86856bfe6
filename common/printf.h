// printf-style formatting into a std::string, for texts whose layout the C
// library's format language says best (widths, precisions, hex).
#pragma once

#include <string>

// The whole text, however long; the compiler checks the arguments against
// the format.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
