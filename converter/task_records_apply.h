// How the fields of the task records reach a task's engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "converter/task_records.h"
#include "engine/core/hook_modules.h"

class TCustomFFmpeg;

// FileFormat, StartTimeMs, StartTimeUs and ProgramId, in this order; the
// option text is the caller's (it runs before them).
void ApplyInputFields(TCustomFFmpeg& e, const TInputOptions& options);

// The target preset of Target, TargetNorm and TargetFrameStandard; nothing
// for a Target outside 1 to 3.
void ApplyOutputTarget(TCustomFFmpeg& e, const TOutputOptions& options);
// Every field from FileFormat to Info in record order. Target, the hooks,
// Join and the option text are the caller's.
void ApplyOutputFields(TCustomFFmpeg& e, const TOutputOptions& options);
// RecordingTimestamp from Timestamp, and the given metadata items.
void ApplyStreamInfo(TCustomFFmpeg& e, const TStreamInfo& info);

// "start-end" items in ms, comma-separated, as µs ranges sorted by end. An
// item is kept when end >= start and end >= 0; a number that does not parse
// counts as -1.
std::vector<THookTimeRange> ParseHookTimeRanges(const std::string& text);
// Stores ranges as the engine's hook time ranges, the search at the first.
void SetHookTimeRanges(TCustomFFmpeg& e, std::vector<THookTimeRange> ranges);

// A local date-time (days since 1899-12-30) as Unix seconds, rounded, for a
// zone whose standard time is standardSecondsWest behind UTC.
std::int64_t LocalDateTimeToUnixSeconds(double dateTime, long standardSecondsWest);
// The system's standard-time offset, seconds west of UTC (summer time is
// not taken into account).
long StandardTimeSecondsWest();
// The current local time (summer time included) as a date-time.
double CurrentLocalDateTime();
