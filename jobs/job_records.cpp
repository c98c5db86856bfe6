/*
 * Turns an option settings record into the converter component's input and output records. Small
 * tables map target and norm names to numbers, numeric texts are read strictly and throw when they
 * are not integers, and each output field is filled only when its setting holds a usable value.
 */
#include "jobs/job_records.h"

#include <charconv>
#include <span>
#include <stdexcept>

#include "jobs/output_naming.h"

namespace {

struct TNumberName {
  std::string_view Text;
  int Number;
};
constexpr TNumberName kTargets[] = {{"vcd", 1}, {"svcd", 2}, {"dvd", 3}};
constexpr TNumberName kNorms[] = {{"PAL", 1}, {"NTSC", 2}};

// Exact, case-sensitive match; "Dvd" or an empty text gives 0.
int NumberOf(std::span<const TNumberName> table, std::string_view text) {
  for (const TNumberName& row : table)
    if (row.Text == text) return row.Number;
  return 0;
}

// A decimal integer, blanks around it allowed; anything else is refused the
// way the record's reader refuses it, by an exception naming the field.
int ReadNumber(std::string_view field, std::string_view text) {
  // from_chars takes no leading blank, hence the trim; " 256 " reads 256, while "", "12a", "+5" or
  // a value beyond int throws.
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size())
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value for " +
                                std::string(field));
  return value;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII A to Z are folded; every other byte, UTF-8 included, must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

int TargetNumber(std::string_view target) { return NumberOf(kTargets, target); }
int NormNumber(std::string_view norm) { return NumberOf(kNorms, norm); }

TInputOptions InputOptionsFor(const TOptionSettings& settings) {
  TInputOptions in;
  in.FileName = settings.SourceFileName;
  // The extension comes from the file-name part only, so "clip.DAT" gets "mpeg" but "x.dat/clip"
  // does not.
  if (EqualsNoCase(FileExtension(settings.SourceFileName), ".dat")) in.FileFormat = "mpeg";
  return in;
}

TInputOptions StoredInputOptions(const TOptionSettings& settings) {
  TInputOptions in = InputOptionsFor(settings);
  in.StartTimeMs = settings.StartTime;
  return in;
}

TOutputOptions OutputOptionsFor(const TOptionSettings& s, const std::string& outputPath,
                                TAddMode mode) {
  TOutputOptions out;
  out.FileName = outputPath;
  if (!s.Format.empty()) out.FileFormat = s.Format;
  if (!s.AudioCodec.empty() && s.AudioCodec != kAutoValue) out.AudioCodec = s.AudioCodec;
  // Any volume text other than kVolumeUnchanged is read as a number, so a bad one throws before
  // the record is complete.
  if (s.Volume != kVolumeUnchanged) out.AudioVolume = ReadNumber("volume", s.Volume);
  if (!s.Channels.empty()) out.AudioChannels = ReadNumber("channels", s.Channels);
  if (!s.SampleRate.empty() && s.SampleRate != kAutoValue)
    out.AudioSampleRate = ReadNumber("sample rate", s.SampleRate);
  // Both kBitRateNotSet and -2000 leave the audio bitrate unset.
  if (s.AudioBitRate != kBitRateNotSet && s.AudioBitRate != -2000)
    out.AudioBitrate = s.AudioBitRate;
  if (!s.VideoCodec.empty()) out.VideoCodec = s.VideoCodec;
  // Written in every case, copying AudioOnly.
  out.DisableVideo = s.AudioOnly;
  if (!s.FrameRate.empty()) out.FrameRate = s.FrameRate;
  if (!s.FrameSize.empty()) out.FrameSize = s.FrameSize;
  if (!s.Aspect.empty()) out.FrameAspectRatio = s.Aspect;
  if (s.VideoBitRate != kBitRateNotSet) out.VideoBitrate = s.VideoBitRate;
  if (!s.VideoTag.empty()) out.VideoTag = s.VideoTag;
  if (!s.VideoFilters.empty()) out.VideoFilters = s.VideoFilters;
  // A recording time becomes a duration only for a single file in select cut mode; files added
  // together never carry one.
  if (mode == amOneFile && s.CutMode == kCutModeSelect) out.DurationMs = s.RecordTime;
  if (!s.Target.empty()) out.Target = TargetNumber(s.Target);
  // Set every time: an unknown or empty norm gives 0.
  out.TargetNorm = NormNumber(s.Norm);
  out.ExtOptions = s.EncoderOptions;
  return out;
}
