// Time values, the two-pass number and the video statistics file name.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "common/paths.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/options/typed_setters.h"
#include "engine/options/value_options.h"
#include "libbinding/assertion_error.h"
#include "libbinding/ffapi.h"

namespace {

enum class TTimeTarget { RecordingTime, StartTime, InputTsOffset, RecordingTimestamp };

struct TTimeOption {
  std::string_view option;
  bool duration;  // else a date
  TTimeTarget target;
};

// Each entry gives the av_parse_time mode (duration or date) and the field to set; SetTimeValue
// finds the entry by exact name.
constexpr TTimeOption kTimeOptions[] = {
    {"t", true, TTimeTarget::RecordingTime},
    {"ss", true, TTimeTarget::StartTime},
    {"itsoffset", true, TTimeTarget::InputTsOffset},
    {"timestamp", false, TTimeTarget::RecordingTimestamp},
};

// Microseconds to whole seconds, halves away from zero.
std::int64_t RoundToSeconds(std::int64_t us) {
  // Division truncates toward zero, so rest keeps the sign of us: 1,500,000 gives 2, -1,500,000
  // gives -2 and 1,499,999 gives 1.
  std::int64_t s = us / 1000000, rest = us % 1000000;
  if (rest >= 500000) ++s;
  if (rest <= -500000) --s;
  return s;
}

}  // namespace

void SetTimeValue(TCustomFFmpeg& e, const std::string& name, const std::string& value) {
  const TTimeOption* option = nullptr;
  for (const TTimeOption& o : kTimeOptions)
    if (o.option == name) option = &o;
  // A name outside kTimeOptions raises TAssertionError rather than FFmpegException.
  if (!option) throw TAssertionError("not a time option: " + name);
  // us starts at INT64_MIN, so a parse that reports success but leaves it untouched is still
  // refused.
  std::int64_t us = INT64_MIN;
  if (ff.av_parse_time(&us, value.c_str(), option->duration ? 1 : 0) < 0 || us == INT64_MIN)
    throw FFmpegException::Format("Invalid %s specification for %s: %s",
                                  option->duration ? "duration" : "date", name.c_str(),
                                  value.c_str());
  switch (option->target) {
    case TTimeTarget::RecordingTime:
      SetRecordingTime(e, us);
      break;
    case TTimeTarget::StartTime:
      e.StartTime = us;
      break;
    case TTimeTarget::InputTsOffset:
      e.InputTsOffset = us;
      break;
    case TTimeTarget::RecordingTimestamp:
      // The recording timestamp is kept in whole seconds, while the other three fields keep
      // microseconds.
      e.RecordingTimestamp = RoundToSeconds(us);
      break;
  }
}

void SetPassNumber(TCustomFFmpeg& e, int value) {
  if (value != 1 && value != 2) throw FFmpegException("pass number can be only 1 or 2");
  e.PassNumber = value;
}

void SetVstats(TCustomFFmpeg& e) {
  // The name carries the local time as HHMMSS, so 14:03:09 gives vstats_140309.log in
  // ApplicationFolder(). Two calls within one second produce the same name.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char clock[16];
  std::strftime(clock, sizeof clock, "%H%M%S", &local);
  e.VstatsFileName = ApplicationFolder() + "vstats_" + clock + ".log";
}

void SetVstatsFile(TCustomFFmpeg& e, const std::string& value) { e.VstatsFileName = value; }
