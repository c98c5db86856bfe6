// Conversion of option-list values to numbers, with the conversion error
// the dispatcher raises for a value that is not a number of the kind.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// A value that is not a number of the required kind. Kept apart from
// FFmpegException: the message names the value, not a media fault.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decimal whole numbers: leading spaces, an optional sign, at least one
// digit and nothing after. Anything else, the empty value and numbers out
// of range included, raises "'<value>' is not a valid integer value".
int StrToInt(const std::string& value);
std::int64_t StrToInt64(const std::string& value);
// Leading spaces, an optional sign, digits with at most one decimal
// separator of the current numeric locale ("." under "C") and an optional
// exponent, and nothing after; at least one digit. Anything else, or a value
// beyond the double range, raises "'<value>' is not a valid floating point
// value".
double StrToFloat(const std::string& value);
// "0" is false, anything else (the empty value included) true.
bool StrToFlag(const std::string& value);
