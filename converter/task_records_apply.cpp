/*
 * Turns a task's input and output records into engine settings. ApplyOutputFields walks a table of
 * per-field appliers in record order, and ApplyStreamInfo is its last entry. ApplyInputFields and
 * ApplyOutputTarget set the input and the preset separately. Most fields at their "not given"
 * default are skipped, so the engine keeps its own value; the booleans and language texts are
 * always copied. Hook ranges arrive as text, become microsecond ranges sorted by end, and are
 * stored with SetHookTimeRanges. The date helpers convert day-count date-times into Unix seconds.
 */
#include "converter/task_records_apply.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string_view>

#include "common/text.h"
#include "engine/core/codec_options.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/options/option_list.h"
#include "engine/options/typed_setters.h"
#include "engine/options/value_conversion.h"
#include "engine/options/value_options.h"

namespace {

// A library option (a name of the codec, container or scaler tables) given
// only for a positive value.
void LibraryOption(TCustomFFmpeg& e, const char* name, int value) {
  // Zero counts as not given too, so a bitrate of 0 leaves the engine's value alone.
  if (value > 0) SetCodecOptionInt(e, name, value);
}

// A value given as an option-list line would give it.
void AsOption(TCustomFFmpeg& e, const char* name, const std::string& value) {
  // Unlike LibraryOption, the value is passed on even when empty.
  SetOption(e, name, value);
}

// Crop and pad sides: negative values are not given.
void AsSizeOption(TCustomFFmpeg& e, const char* name, int value) {
  // Zero is a real size here: CropTop 0 sets "croptop" to "0", while -1 sets nothing.
  if (value >= 0) SetOption(e, name, std::to_string(value));
}

using TOutputField = void (*)(TCustomFFmpeg& e, const TOutputOptions& o);

// In record order; each applies one field (or one group of like fields).
constexpr TOutputField kOutputFields[] = {
    [](TCustomFFmpeg& e, const TOutputOptions& o) { SetOutputFormat(e, o.FileFormat); },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { LibraryOption(e, "packetsize", o.PacketSize); },
    // The MPEG muxers keep "muxrate" in their own option table today.
    [](TCustomFFmpeg& e, const TOutputOptions& o) {
      // Added as a name and value pair for the muxer: MuxRate 10080000 adds "muxrate" =
      // "10080000"; zero or negative adds nothing.
      if (o.MuxRate > 0) e.MuxerPrivateOptions.emplace_back("muxrate", std::to_string(o.MuxRate));
    },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { SetMuxMaxDelay(e, o.MuxDelay); },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { SetMuxPreload(e, o.MuxPreload); },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { AsOption(e, "acodec", o.AudioCodec); },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { e.AudioDisable = o.DisableAudio; },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { SetAudioVolume(e, o.AudioVolume); },
    [](TCustomFFmpeg& e, const TOutputOptions& o) {
      // Only positive counts replace the engine's channel count.
      if (o.AudioChannels > 0) e.AudioChannels = o.AudioChannels;
    },
    [](TCustomFFmpeg& e, const TOutputOptions& o) {
      // Only positive rates replace the engine's sample rate.
      if (o.AudioSampleRate > 0) e.AudioSampleRate = o.AudioSampleRate;
    },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { LibraryOption(e, "ab", o.AudioBitrate); },
    [](TCustomFFmpeg& e, const TOutputOptions& o) {
      LibraryOption(e, "abt", o.AudioBitrateTolerance);
    },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { e.AudioLanguage = o.AudioLanguage; },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { e.AudioSyncMethod = o.AudioSyncMethod; },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { AsOption(e, "atag", o.AudioTag); },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { AsOption(e, "vcodec", o.VideoCodec); },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { e.VideoDisable = o.DisableVideo; },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { AsOption(e, "r", o.FrameRate); },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { AsOption(e, "s", o.FrameSize); },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { AsOption(e, "aspect", o.FrameAspectRatio); },
    [](TCustomFFmpeg& e, const TOutputOptions& o) {
      // Each side is judged alone, so one negative side is skipped while the others apply.
      AsSizeOption(e, "croptop", o.CropTop);
      AsSizeOption(e, "cropbottom", o.CropBottom);
      AsSizeOption(e, "cropleft", o.CropLeft);
      AsSizeOption(e, "cropright", o.CropRight);
    },
    [](TCustomFFmpeg& e, const TOutputOptions& o) {
      // As with cropping, each side is given or skipped on its own.
      AsSizeOption(e, "padtop", o.PadTop);
      AsSizeOption(e, "padbottom", o.PadBottom);
      AsSizeOption(e, "padleft", o.PadLeft);
      AsSizeOption(e, "padright", o.PadRight);
    },
    [](TCustomFFmpeg& e, const TOutputOptions& o) {
      // Only the RGB bytes of a colour value count.
      SetOption(e, "padcolor", std::to_string(o.PadColor & 0xFFFFFF));
    },
    // The libraries call the GOP size "g"; a "gop" option does not exist in
    // their tables and would be dropped without a word.
    [](TCustomFFmpeg& e, const TOutputOptions& o) { LibraryOption(e, "g", o.GroupSize); },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { LibraryOption(e, "vb", o.VideoBitrate); },
    [](TCustomFFmpeg& e, const TOutputOptions& o) {
      // The two limits are independent: either may be given without the other.
      LibraryOption(e, "maxrate", o.VideoMaxRate);
      LibraryOption(e, "minrate", o.VideoMinRate);
    },
    [](TCustomFFmpeg& e, const TOutputOptions& o) {
      LibraryOption(e, "bt", o.VideoBitrateTolerance);
    },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { LibraryOption(e, "bufsize", o.VideoBufSize); },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { e.VideoSyncMethod = o.VideoSyncMethod; },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { AsOption(e, "vtag", o.VideoTag); },
    [](TCustomFFmpeg& e, const TOutputOptions& o) {
      // An empty text keeps the engine's filters instead of clearing them.
      if (!o.VideoFilters.empty()) e.VideoFilters = o.VideoFilters;
    },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { e.SubtitleDisable = o.DisableSubtitle; },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { e.SubtitleLanguage = o.SubtitleLanguage; },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { e.CopyTimestamps = o.CopyTimestamp; },
    [](TCustomFFmpeg& e, const TOutputOptions& o) {
      // Milliseconds become microseconds first, so StartTimeMs 1500 gives 1500000. StartTimeUs
      // then goes through the same setter, after it.
      if (o.StartTimeMs > 0) SetStartTime(e, std::int64_t(o.StartTimeMs) * 1000);
      SetStartTime(e, o.StartTimeUs);
    },
    [](TCustomFFmpeg& e, const TOutputOptions& o) {
      // The microseconds come second, so they win.
      SetRecordingTimeMs(e, o.DurationMs);
      SetRecordingTime(e, o.DurationUs);
    },
    [](TCustomFFmpeg& e, const TOutputOptions& o) { ApplyStreamInfo(e, o.Info); },
};

// Indexed by Target; empty: no preset.
constexpr const char* kTargetTypes[] = {"", "vcd", "svcd", "dvd"};
// Indexed by TargetNorm; other values mean "auto".
constexpr const char* kTargetNorms[] = {"auto", "pal", "ntsc"};

// Pairs a metadata key with the TStreamInfo text member that feeds it, so ApplyStreamInfo can loop
// instead of naming each field.
struct TMetadataItem {
  const char* key;
  std::string TStreamInfo::*text;
};

constexpr TMetadataItem kMetadataTexts[] = {
    {"title", &TStreamInfo::Title},
    {"author", &TStreamInfo::Author},
    {"copyright", &TStreamInfo::CopyrightText},
    {"comment", &TStreamInfo::Comment},
    {"album", &TStreamInfo::Album},
    {"genre", &TStreamInfo::Genre},
};

// Days from 1899-12-30 to 1970-01-01.
constexpr double kUnixEpochDateTime = 25569.0;
// Used both ways: date-time fractions to seconds and seconds back to fractions.
constexpr double kSecondsPerDay = 86400.0;

// A whole number of ms; -1 when the text is not one.
int RangeMilliseconds(const std::string& text) {
  // StrToInt raises EConvertError on text that is not a whole number, which becomes -1 here.
  try {
    return StrToInt(text);
  } catch (const EConvertError&) {
    return -1;
  }
}

}  // namespace

// Same order as the output record: the millisecond start first, then the microsecond start.
void ApplyInputFields(TCustomFFmpeg& e, const TInputOptions& options) {
  SetInputFormat(e, options.FileFormat);
  if (options.StartTimeMs > 0) SetStartTime(e, std::int64_t(options.StartTimeMs) * 1000);
  SetStartTime(e, options.StartTimeUs);
  SetProgramId(e, options.ProgramId);
}

void ApplyOutputTarget(TCustomFFmpeg& e, const TOutputOptions& options) {
  // Target 0, a negative value or any value past 3 means no preset, and the norm fields are then
  // ignored.
  if (options.Target < 1 || options.Target >= int(std::size(kTargetTypes))) return;
  // A norm outside the table falls back to "auto": TargetNorm 5 with Target 3 gives "dvd" with
  // "auto".
  const char* norm = options.TargetNorm >= 0 && options.TargetNorm < int(std::size(kTargetNorms))
                         ? kTargetNorms[options.TargetNorm]
                         : "auto";
  ApplyTarget(e, kTargetTypes[options.Target], norm,
              options.TargetFrameStandard == 1 ? "pal" : "ntsc");
}

// Order matters where two entries set the same engine value; the table's order is the record's.
void ApplyOutputFields(TCustomFFmpeg& e, const TOutputOptions& options) {
  for (TOutputField apply : kOutputFields) apply(e, options);
}

void ApplyStreamInfo(TCustomFFmpeg& e, const TStreamInfo& info) {
  // Exactly 0 stamps the current local time; negative values leave RecordingTimestamp unset.
  if (info.Timestamp == 0)
    e.RecordingTimestamp =
        LocalDateTimeToUnixSeconds(CurrentLocalDateTime(), StandardTimeSecondsWest());
  else if (info.Timestamp > 0)
    e.RecordingTimestamp = LocalDateTimeToUnixSeconds(info.Timestamp, StandardTimeSecondsWest());
  // Year and track are written only when positive, then each non-empty text in table order.
  if (info.Year > 0) AddMetadata(e, "year", std::to_string(info.Year));
  if (info.Track > 0) AddMetadata(e, "track", std::to_string(info.Track));
  for (const TMetadataItem& item : kMetadataTexts)
    if (!(info.*item.text).empty()) AddMetadata(e, item.key, info.*item.text);
}

// Example: " 100-200, 50-80,x, 300" yields {100000,200000} and {50000,80000}, sorted to 50-80
// first. "x" parses to -1 and is dropped, and "300" has no dash, so its end is -1 and it is
// dropped too.
std::vector<THookTimeRange> ParseHookTimeRanges(const std::string& text) {
  std::vector<THookTimeRange> ranges;
  const std::string all = std::string(Trim(text));
  std::size_t start = 0;
  // A trailing comma leaves start equal to the size, so one empty item is read and dropped before
  // start passes the end.
  while (start <= all.size() && !all.empty()) {
    std::size_t comma = all.find(',', start);
    if (comma == std::string::npos) comma = all.size();
    const std::string item = std::string(Trim(std::string_view(all).substr(start, comma - start)));
    start = comma + 1;
    // Without a dash, substr(0, npos) takes the whole item as the start.
    const std::size_t dash = item.find('-');
    const int from = RangeMilliseconds(item.substr(0, dash));
    const int to = dash == std::string::npos ? -1 : RangeMilliseconds(item.substr(dash + 1));
    if (to >= from && to >= 0)
      ranges.push_back({std::int64_t(from) * 1000, std::int64_t(to) * 1000});
  }
  // Stable, so ranges with equal ends keep their order in the text.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const THookTimeRange& a, const THookTimeRange& b) { return a.End < b.End; });
  return ranges;
}

void SetHookTimeRanges(TCustomFFmpeg& e, std::vector<THookTimeRange> ranges) {
  // CurrentRange restarts at 0, so the new list is walked from its first range.
  e.HookRangeCount = int(ranges.size());
  e.HookTimeRanges = std::move(ranges);
  e.CurrentRange = 0;
}

// standardSecondsWest is seconds west of UTC, so adding it turns local seconds into UTC. With
// 25569.5 and -3600: local 43200 becomes 39600.
std::int64_t LocalDateTimeToUnixSeconds(double dateTime, long standardSecondsWest) {
  const double localSeconds = (dateTime - kUnixEpochDateTime) * kSecondsPerDay;
  return std::llround(localSeconds + double(standardSecondsWest));
}

long StandardTimeSecondsWest() {
  // tzset refreshes timezone from the environment before it is read.
  tzset();
  return timezone;
}

double CurrentLocalDateTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // tm_gmtoff is seconds east of UTC, so adding it to UTC seconds gives local seconds; the
  // nanoseconds keep the fraction.
  const double localSeconds = double(now.tv_sec) + double(local.tm_gmtoff) + now.tv_nsec / 1e9;
  return localSeconds / kSecondsPerDay + kUnixEpochDateTime;
}
