/*
 * Turns microsecond times, byte counts, rates and UTC seconds into pieces of the probe report.
 */
#include "mediainfo/probe_text.h"

#include <cinttypes>
#include <cmath>
#include <ctime>

#include "common/printf.h"

std::string FormatDuration(int64_t us) {
  // Each unit is divided down and reduced by its range: 3723456789 µs gives 01:02:03.456.
  return Printf("%.2d:%.2d:%.2d.%.3d", int(us / 3600000000LL), int(us / 60000000LL % 60),
                int(us / 1000000LL % 60), int(us / 1000LL % 1000));
}

std::string FormatSize(int64_t bytes) {
  // The thresholds are strict, so exactly 1024 bytes stays "1024 Byte" and 1536 bytes gives "1.50
  // KB".
  if (bytes > 1073741824LL) return Printf("%.2f GB", double(bytes) / 1073741824.0);
  if (bytes > 1048576LL) return Printf("%.2f MB", double(bytes) / 1048576.0);
  if (bytes > 1024LL) return Printf("%.2f KB", double(bytes) / 1024.0);
  return Printf("%" PRId64 " Byte", bytes);
}

std::string FormatRate(double number, const char* unit) {
  // Rounding to hundredths picks the form: 29.97 keeps two decimals, 25 prints as "25", and 90000,
  // a whole multiple of 1000, prints as "90k".
  auto v = int64_t(std::llround(number * 100));
  if (v % 100) return Printf(", %3.2f %s", number, unit);
  if (v % (100 * 1000)) return Printf(", %1.0f %s", number, unit);
  return Printf(", %1.0fk %s", number / 1000, unit);
}

// The sign is written once, in front: a start just below zero would
// otherwise print as "0.-021000".
std::string FormatSecondsUs(int64_t us) {
  const char* sign = us < 0 ? "-" : "";
  uint64_t magnitude = us < 0 ? uint64_t(0) - uint64_t(us) : uint64_t(us);
  return Printf("%s%" PRIu64 ".%.6d", sign, magnitude / 1000000, int(magnitude % 1000000));
}

std::string FormatLocalTimestamp(int64_t utcSeconds) {
  // tzset must run first so that timezone holds the current zone's offset; an empty string comes
  // back when gmtime_r fails.
  tzset();
  // timezone: seconds west of UTC for the zone's standard time.
  time_t local = time_t(utcSeconds - timezone);
  struct tm t {};
  if (!gmtime_r(&local, &t)) return {};
  return Printf("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
}
