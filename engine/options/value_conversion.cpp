/*
 * Turns option-list text into int, 64-bit int, double and bool values, and raises EConvertError
 * quoting the whole value on any refusal. StrToInt and StrToInt64 share one digit-by-digit reader
 * that differs only in its bounds. StrToFloat first checks the shape itself with the locale's
 * decimal separator, and only then lets strtod make the number, so strtod never quietly stops
 * early.
 */
#include "engine/options/value_conversion.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

[[noreturn]] void InvalidInteger(const std::string& value) {
  throw EConvertError("'" + value + "' is not a valid integer value");
}

[[noreturn]] void InvalidFloat(const std::string& value) {
  throw EConvertError("'" + value + "' is not a valid floating point value");
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Accumulates in the negative range so that the most negative value fits.
std::int64_t ParseWhole(const std::string& value, std::int64_t min, std::int64_t max) {
  std::size_t i = 0, n = value.size();
  while (i < n && value[i] == ' ') ++i;
  bool negative = false;
  // The sign is read at most once, so a second sign, or a blank after the sign, fails the digit
  // test below.
  if (i < n && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  // Empty, all-blank or sign-only text has no digit and is refused here.
  if (i == n) InvalidInteger(value);
  std::int64_t result = 0;  // <= 0 while reading
  for (; i < n; ++i) {
    if (!IsDigit(value[i])) InvalidInteger(value);
    int digit = value[i] - '0';
    // The bound is tested before the multiply. With digit 8 it is -922337203685477580, and
    // "-9223372036854775808" reaches exactly the int64 minimum and is kept.
    if (result < (std::numeric_limits<std::int64_t>::min() + digit) / 10) InvalidInteger(value);
    result = result * 10 - digit;
  }
  if (!negative) {
    // The positive twin, "9223372036854775808", fails here because -max is one above the minimum.
    if (result < -max) InvalidInteger(value);
    return -result;
  }
  if (result < min) InvalidInteger(value);
  return result;
}

}  // namespace

int StrToInt(const std::string& value) {
  return int(ParseWhole(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::int64_t StrToInt64(const std::string& value) {
  return ParseWhole(value, std::numeric_limits<std::int64_t>::min(),
                    std::numeric_limits<std::int64_t>::max());
}

double StrToFloat(const std::string& value) {
  // The separator is looked up on each call, so a change of locale between calls changes what is
  // accepted.
  const char* separator = std::localeconv()->decimal_point;
  std::size_t separatorLength = separator && *separator ? std::strlen(separator) : 0;
  std::size_t i = 0, n = value.size();
  while (i < n && value[i] == ' ') ++i;
  std::size_t start = i;
  if (i < n && (value[i] == '+' || value[i] == '-')) ++i;
  int digits = 0;
  while (i < n && IsDigit(value[i])) ++i, ++digits;
  if (separatorLength && value.compare(i, separatorLength, separator) == 0) {
    i += separatorLength;
    while (i < n && IsDigit(value[i])) ++i, ++digits;
  }
  if (digits == 0) InvalidFloat(value);
  if (i < n && (value[i] == 'e' || value[i] == 'E')) {
    ++i;
    if (i < n && (value[i] == '+' || value[i] == '-')) ++i;
    if (i == n || !IsDigit(value[i])) InvalidFloat(value);
    while (i < n && IsDigit(value[i])) ++i;
  }
  if (i != n) InvalidFloat(value);
  // The shape is checked; strtod reads it with the same locale separator.
  std::string number = value.substr(start);
  errno = 0;
  char* end = nullptr;
  double result = std::strtod(number.c_str(), &end);
  if (end != number.c_str() + number.size()) InvalidFloat(value);
  // Only overflow to infinity is refused; an underflowing value is returned as strtod gave it.
  if (errno == ERANGE && std::isinf(result)) InvalidFloat(value);
  return result;
}

bool StrToFlag(const std::string& value) { return value != "0"; }
