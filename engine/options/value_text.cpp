/*
 * Implements the value_text readers on strtoll and strtod_l. The Read functions advance a
 * caller-held position, so several numbers can be taken from one value in turn. The ParseWhole
 * functions accept a text only when nothing is left over.
 */
#include "engine/options/value_text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <locale.h>

namespace value_text {

namespace {

// One "C" locale for the process; strtod_l keeps the user's locale out.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

int ClampToInt(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

}  // namespace

int ReadCInteger(const std::string& text, std::size_t& pos) {
  if (pos >= text.size()) return 0;
  const char* start = text.c_str() + pos;
  char* end = nullptr;
  // strtoll saturates at the long long limits on overflow, and the clamp then brings that to int,
  // so "99999999999" reads as INT_MAX.
  long long v = std::strtoll(start, &end, 0);
  pos += std::size_t(end - start);
  return ClampToInt(v);
}

double ReadCDouble(const std::string& text, std::size_t& pos) {
  if (pos >= text.size()) return 0;
  const char* start = text.c_str() + pos;
  char* end = nullptr;
  double v = strtod_l(start, &end, CLocale());
  pos += std::size_t(end - start);
  return v;
}

bool ParseWholeInteger(const std::string& text, long long& value) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32) ++i;
  // A sign must be followed by digits only: " -12" gives -12, while "12 ", "+" and "1.0" give
  // false.
  std::size_t digits = i;
  if (digits < text.size() && (text[digits] == '+' || text[digits] == '-')) ++digits;
  if (digits >= text.size()) return false;
  for (std::size_t k = digits; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  errno = 0;
  long long v = std::strtoll(text.c_str() + i, nullptr, 10);
  if (errno == ERANGE) return false;
  value = v;
  return true;
}

bool ParseWholeDouble(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  double v = strtod_l(text.c_str(), &end, CLocale());
  // strtod_l skips leading blanks itself, but anything after the number, even a trailing blank,
  // fails.
  if (end == text.c_str() || *end != '\0') return false;
  value = v;
  return true;
}

}  // namespace value_text
