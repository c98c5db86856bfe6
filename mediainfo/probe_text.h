// Number formats of the probe's information text.
#pragma once

#include <cstdint>
#include <string>

// "hh:mm:ss.mmm" of a µs value.
std::string FormatDuration(int64_t us);
// "1024 Byte", "1.00 KB", "1024.00 KB", "1.00 GB" ...
std::string FormatSize(int64_t bytes);
// ", 29.97 tbr", ", 25 tbr", ", 90k tbn": the item as it follows a comma.
std::string FormatRate(double number, const char* unit);
// "seconds.micro" ("1.400000", "-0.021000") of a µs value.
std::string FormatSecondsUs(int64_t us);
// "yyyy-mm-dd hh:nn:ss" of a UTC time as local standard time: UTC minus the
// zone's standard offset, daylight saving left out.
std::string FormatLocalTimestamp(int64_t utcSeconds);
