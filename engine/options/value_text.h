// Reading numbers and words out of option values.
//
// The value handlers read numbers the way C does (strtol with base 0,
// strtod), always in the "C" locale so that a user's locale cannot change
// what "1.5" means, and trim the way option texts are trimmed (every
// character with a code up to 32).
#pragma once

#include <cstddef>
#include <string>

namespace value_text {

// A C integer (decimal, "0x" hexadecimal, leading-zero octal, leading blanks
// and a sign allowed) read from text at pos; pos moves past what was read
// (not at all when nothing was). Out-of-range values are clamped to int.
int ReadCInteger(const std::string& text, std::size_t& pos);
// A C floating-point number read the same way; 0 when there is none.
double ReadCDouble(const std::string& text, std::size_t& pos);

// The whole text as a decimal integer (leading blanks and a sign allowed);
// false when anything else is in it or the number does not fit.
bool ParseWholeInteger(const std::string& text, long long& value);
// The whole text as a C floating-point number; false when anything is left.
bool ParseWholeDouble(const std::string& text, double& value);

}  // namespace value_text
