// option settings dialog selections to TOptionSettings.
#include "profiles/option_mapping.h"

#include <charconv>
#include <limits>

#include "common/text.h"

namespace {

constexpr TTextMapping kChannelMappings[] = {
    {"立体声", "2"},
    {"单声道", "1"},
    {kKeepChannelsItem, ""},
};

// Items not listed are copied as they read.
constexpr TTextMapping kSampleRateMappings[] = {
    {"自动音频采样率", "AUTO"},
    {kKeepSampleRateItem, ""},
};
constexpr TTextMapping kResolutionMappings[] = {
    {"保持原分辨率", ""}, {"无", ""},        {kR7Items[1], ""},
    {kR7Items[2], ""},    {kR7Items[3], ""}, {kR7Items[4], ""},
};
// Height limits: the scaler runs only as far down as the item says, so a
// smaller source keeps its size; the width follows the shape, kept even
// (and the height too) for the 4:2:0 encoders.
constexpr TTextMapping kResolutionLimitMappings[] = {
    {kR7Items[1], "scale=-2:'min(2160,trunc(ih/2)*2)'"},
    {kR7Items[2], "scale=-2:'min(1080,trunc(ih/2)*2)'"},
    {kR7Items[3], "scale=-2:'min(720,trunc(ih/2)*2)'"},
    {kR7Items[4], "scale=-2:'min(480,trunc(ih/2)*2)'"},
};
constexpr TTextMapping kFrameRateMappings[] = {
    {"保持原帧速率", ""},
    {"无", ""},
    {kKeepFrameRateItem, ""},
};

constexpr TTextMapping kAspectMappings[] = {
    {"普通视频4:3模式", "4:3"},
    {"宽屏视频16:9模式", "16:9"},
    {"保持原比例", ""},
    {"无", ""},
};

constexpr TVideoEncoderMapping kVideoEncoderMappings[] = {
    // item                       codec         tag     format target  norm    suffix
    {"Divx 5 视频压缩器", "mpeg4", "DX50", "", "", "", ""},
    {"Divx 视频压缩器", "msmpeg4", "", "", "", "", ""},
    {"XviD 视频压缩器1", "mpeg4", "XVID", "", "", "", ""},
    {"XviD 视频压缩器2", "libxvid", "", "", "", "", ""},
    {"MPEG4 视频压缩器", "mpeg4", "", "", "", "", ""},
    {"MPEG4视频压缩器", "mpeg4", "", "", "", "", ""},
    {"H264/AVC高清视频压缩器", "libx264", "", "", "", "", ""},
    {"H263高清视频压缩器", "h263", "", "", "", "", ""},
    {"Mjpeg 视频压缩器", "mjpeg", "", "", "", "", ""},
    {"RM视频压缩器1", "rv10", "", "", "", "", ""},
    {"RM视频压缩器2", "rv20", "", "", "", "", ""},
    {"FLASH格式视频压缩器", "", "", "", "", "", ""},
    {"FLV格式视频压缩器", "", "", "", "", "", ""},
    {"QuickTime视频压缩器", "", "", "", "", "", ""},
    {"WMV视频压缩器", "wmv2", "", "", "", "", ""},
    {"MPEG视频压缩器", "mpeg1video", "", "", "", "", ""},
    {"ASF视频压缩器", "msmpeg4", "", "asf", "", "", ""},
    {"该格式无视频", "", "", "", "", "", ""},
    {"PAL_DVD视频压缩器", "", "", "", "dvd", "PAL", "_PAL.mpg"},
    {"NTSC_DVD视频压缩器", "", "", "", "dvd", "NTSC", "_NTSC.mpg"},
    {"PAL_SVCD视频压缩器", "", "", "", "svcd", "PAL", "_PAL.mpg"},
    {"NTSC_SVCD视频压缩器", "", "", "", "svcd", "NTSC", "_NTSC.mpg"},
    {"PAL_VCD视频压缩器", "", "", "", "vcd", "PAL", "_PAL.mpg"},
    {"NTSC_VCD视频压缩器", "", "", "", "vcd", "NTSC", "_NTSC.mpg"},
    // Today's formats. HEVC in MP4 is tagged "hvc1" (parameter sets in the
    // sample description), the tag that the widest range of players accepts.
    {kHevcEncoderItem, "libx265", "hvc1", "", "", "", ""},
    {kVp9EncoderItem, "libvpx-vp9", "", "", "", "", ""},
    {kSvtAv1EncoderItem, "libsvtav1", "", "", "", "", ""},
    {kAomAv1EncoderItem, "libaom-av1", "", "", "", "", ""},
    {kCopyVideoItem, "copy", "", "", "", "", ""},
};

// Speed and constant-quality settings of the encoders of today's formats, as
// option-list lines. Speeds are chosen for a machine of two cores; their
// comparison with other converters belongs to bench/ and is still to be run:
//  - libx264: the library's own preset (medium);
//  - libx265 "fast", one step quicker than its default "medium";
//  - libvpx-vp9 cpu-used 4 with row threads, so both cores work even on a
//    picture of one tile column;
//  - libsvtav1 preset 8, the slowest of the quick presets 8..10;
//  - libaom-av1 cpu-used 6 with row threads: the slower second choice.
// Measured so far only on the tests' 2 s 320x240 clip: its six conversions
// of profiles 39..44 took 3.6 s with these lines, 44 s without them.
// H.264 is kept at 8-bit 4:2:0, what every player decodes; the others keep
// a deep source's depth (the engine keeps the source's pixel format where
// the encoder lists it, else takes the listed one nearest it) and its HDR
// description; an HDR source going into 8 bits is tone-mapped when the job
// is added (jobs/hdr_tone_map.h).
// Quality columns follow kQualityItems: 高画质, 标准画质, 节省空间; with no bit
// rate given each runs its constant-quality mode.
struct TEncoderTuning {
  std::string_view Codec;
  std::string_view Always;  // lines given whenever the encoder is chosen
  std::array<std::string_view, std::size(kQualityItems)> Quality;
};
constexpr TEncoderTuning kEncoderTunings[] = {
    {"libx264", "pix_fmt=yuv420p", {"crf=18", "crf=23", "crf=28"}},
    {"libx265", "preset=fast", {"crf=22", "crf=26", "crf=30"}},
    {"libvpx-vp9", "cpu-used=4\nrow-mt=1", {"crf=24", "crf=31", "crf=38"}},
    {"libsvtav1", "preset=8", {"crf=28", "crf=35", "crf=42"}},
    {"libaom-av1", "cpu-used=6\nrow-mt=1", {"crf=28", "crf=35", "crf=42"}},
};

// Lines a profile of today's formats always gives: MP4 with its index (moov)
// in front, so that playback over the network starts before the download
// ends; re-wrapping copies the subtitles too (the engine would otherwise
// convert text subtitles to the container's default format).
struct TProfileOptions {
  int Profile;
  std::string_view Lines;
};
constexpr TProfileOptions kProfileOptions[] = {
    {39, "movflags=+faststart"},
    {42, "movflags=+faststart"},
    {43, "scodec=copy"},
};

constexpr TVideoFilterMapping kVideoFilterMappings[] = {
    {vfHorizontalFlip, "视频图像水平翻转", "hflip"},
    {vfVerticalFlip, "视频图像垂直翻转", "vflip"},
    {vfNegative, "视频显示底片效果", "negate"},
};
static_assert(std::size(kVideoFilterMappings) == kVideoFilterCount);

constexpr TTextMapping kAudioEncoderMappings[] = {
    {"MP3音频编码器", "libmp3lame"},
    {"Flac音频编码器", "flac"},
    {"AAC音频编码器", "libfaac"},
    {"AC3音频编码器", "ac3"},
    {"自动音频编码器", "AUTO"},
    {"WMV音频编码器", "wmav2"},
    {"WMA音频编码器", "wmav2"},
    {"OGG音频编码器", "libvorbis"},
    {"AMR音频编码器", "libamr_nb"},
    {"WAVE音频编码器", ""},
    {"RM音频编码器", ""},
    {"MP2音频编码器", ""},
    // No encoder named for them elsewhere: the two ASF items stand
    // for the two Windows Media Audio encoders.
    {"ASF音频编码器1", "wmav2"},
    {"ASF音频编码器2", "wmav1"},
    {"Opus音频编码器", "libopus"},
    {kCopyAudioItem, "copy"},
};

// 256 × the factor the item names, rounded to the nearest integer.
constexpr TTextMapping kVolumeMappings[] = {
    {"无声音", "0"},          {"音量降低90%", "26"},   {"音量降低80%", "51"},
    {"音量降低70%", "77"},    {"音量降低60%", "102"},  {"音量降低50%", "128"},
    {"音量降低40%", "154"},   {"音量降低30%", "179"},  {"音量降低20%", "205"},
    {"音量降低10%", "230"},   {"音量保持不变", "256"}, {"音量增加10%", "282"},
    {"音量增加20%", "307"},   {"音量增加30%", "333"},  {"音量增加40%", "358"},
    {"音量增加50%", "384"},   {"音量增加60%", "410"},  {"音量增加70%", "435"},
    {"音量增加80%", "461"},   {"音量增加90%", "486"},  {"音量增加1倍", "512"},
    {"音量增加1.5倍", "640"}, {"音量增加2倍", "768"},  {"音量增加3倍", "1024"},
    {"音量增加4倍", "1280"},  {"音量增加5倍", "1536"}, {"音量增加6倍", "1792"},
    {"音量增加7倍", "2048"},
};

constexpr std::string_view kNoneItem = "无";
constexpr std::string_view kAutoAudioBitRateItem = "自动音频比特率";
constexpr std::int64_t kFieldMax = 999999999;
constexpr std::int64_t kMaxMs = std::numeric_limits<std::int32_t>::max();

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A run of digits as a saturating non-negative number.
std::int64_t DigitsValue(std::string_view digits, std::int64_t cap) {
  std::int64_t v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    if (v > cap) return cap;
  }
  return v;
}

// kbit/s × 1000 as an int, or nullopt when out of range.
std::optional<int> KbpsToBps(std::int64_t kbps_times_1000) {
  if (kbps_times_1000 > std::numeric_limits<int>::max() ||
      kbps_times_1000 < std::numeric_limits<int>::min())
    return std::nullopt;
  return static_cast<int>(kbps_times_1000);
}

std::optional<int> IntegerKbps(std::string_view text) {
  text = Trim(text, IsSpaceOrTab);
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (v > kMaxMs || v < -kMaxMs) return std::nullopt;
  return KbpsToBps(static_cast<std::int64_t>(v) * 1000);
}

std::string TwoDigits(std::int64_t v) {
  std::string s = std::to_string(v);
  return s.size() == 1 ? "0" + s : s;
}

}  // namespace

std::optional<std::string_view> LookUp(std::span<const TTextMapping> table, std::string_view item) {
  for (const auto& row : table)
    if (row.Item == item) return row.Value;
  return std::nullopt;
}

std::span<const TTextMapping> ChannelMappings() { return kChannelMappings; }
std::span<const TTextMapping> SampleRateMappings() { return kSampleRateMappings; }
std::span<const TTextMapping> ResolutionMappings() { return kResolutionMappings; }
std::span<const TTextMapping> ResolutionLimitMappings() { return kResolutionLimitMappings; }
std::span<const TTextMapping> FrameRateMappings() { return kFrameRateMappings; }
std::span<const TTextMapping> AspectMappings() { return kAspectMappings; }
std::span<const TTextMapping> AudioEncoderMappings() { return kAudioEncoderMappings; }
std::span<const TTextMapping> VolumeMappings() { return kVolumeMappings; }
std::span<const TVideoEncoderMapping> VideoEncoderMappings() { return kVideoEncoderMappings; }
std::span<const TVideoFilterMapping> VideoFilterMappings() { return kVideoFilterMappings; }

const TVideoEncoderMapping* FindVideoEncoderMapping(std::string_view item) {
  for (const auto& row : kVideoEncoderMappings)
    if (row.Item == item) return &row;
  return nullptr;
}

std::string VideoFilterChain(const std::array<bool, kVideoFilterCount>& ticked) {
  std::string chain;
  for (const auto& f : kVideoFilterMappings) {
    if (!ticked[f.Filter]) continue;
    if (!chain.empty()) chain += ',';
    chain += f.Name;
  }
  return chain;
}

std::optional<int> VideoBitRateOf(std::string_view item) {
  if (item == kNoneItem || item == kKeepBitRateItem || QualityLevelOf(item)) return kBitRateNotSet;
  const std::size_t kbps = item.find("kbps");
  if (kbps == std::string_view::npos) return std::nullopt;
  return IntegerKbps(item.substr(0, kbps));
}

std::optional<int> AudioBitRateOf(std::string_view item) {
  if (item == kAutoAudioBitRateItem || item == kKeepBitRateItem) return kBitRateNotSet;
  const std::size_t dot = item.find('.');
  if (dot == std::string_view::npos) return IntegerKbps(item);
  // Decimal: digits "." digits, × 1000, rounded half up.
  const std::string_view whole = Trim(item.substr(0, dot), IsSpaceOrTab);
  const std::string_view frac = Trim(item.substr(dot + 1), IsSpaceOrTab);
  if (!(AllDigits(whole) || (whole.empty() && !frac.empty()))) return std::nullopt;
  if (!frac.empty() && !AllDigits(frac)) return std::nullopt;
  if (whole.size() > 6) return std::nullopt;
  std::int64_t value = DigitsValue(whole, kFieldMax) * 1000;
  std::int64_t scale = 100;
  for (std::size_t i = 0; i < frac.size() && i < 3; ++i, scale /= 10)
    value += (frac[i] - '0') * scale;
  if (frac.size() > 3 && frac[3] >= '5') ++value;
  return KbpsToBps(value);
}

std::optional<std::size_t> QualityLevelOf(std::string_view item) {
  for (std::size_t i = 0; i < std::size(kQualityItems); ++i)
    if (kQualityItems[i] == item) return i;
  return std::nullopt;
}

std::string EncoderOptionLines(int profile, std::string_view codec,
                               std::string_view videoBitRateItem) {
  std::string lines;
  auto add = [&](std::string_view text) {
    if (text.empty()) return;
    if (!lines.empty()) lines += '\n';
    lines += text;
  };
  for (const TEncoderTuning& t : kEncoderTunings) {
    if (t.Codec != codec) continue;
    add(t.Always);
    if (auto level = QualityLevelOf(videoBitRateItem)) add(t.Quality[*level]);
  }
  for (const TProfileOptions& m : kProfileOptions)
    if (m.Profile == profile) add(m.Lines);
  return lines;
}

std::string DiscOutputFileName(std::string_view fillOutputFileName, std::string_view suffix) {
  const std::string_view name = FileNamePart(fillOutputFileName);
  std::string result(fillOutputFileName.substr(0, fillOutputFileName.size() - name.size()));
  result += ReplaceExtension(name, suffix);
  return result;
}

bool TimeFieldAcceptsKey(char32_t key) {
  return key == 8 || key == 13 || (key >= U'0' && key <= U'9');
}

void NormalizeCutFields(TCutFields& fields) {
  for (auto& f : fields)
    if (f.empty()) f = "00";
}

std::optional<std::int64_t> ReadTimeMs(std::string_view hours, std::string_view minutes,
                                       std::string_view seconds) {
  std::int64_t parts[3];
  const std::string_view texts[3] = {hours, minutes, seconds};
  for (int i = 0; i < 3; ++i) {
    const std::string_view t = Trim(texts[i], IsSpaceOrTab);
    if (t.empty()) {
      parts[i] = 0;
    } else if (AllDigits(t)) {
      parts[i] = DigitsValue(t, kFieldMax);
    } else {
      return std::nullopt;
    }
  }
  return (parts[0] * 3600 + parts[1] * 60 + parts[2]) * 1000;
}

std::optional<std::string> ApplyCutWindow(const TCutWindow& cut, std::string_view sourceDuration,
                                          TOptionSettings& settings) {
  if (!cut.Enabled) {
    settings.StartTime = 0;
    settings.CutMode = kCutModeNoSelect;
    return std::nullopt;
  }
  const auto& f = cut.Fields;
  const auto start = ReadTimeMs(f[cfStartHours], f[cfStartMinutes], f[cfStartSeconds]);
  const auto stop = ReadTimeMs(f[cfStopHours], f[cfStopMinutes], f[cfStopSeconds]);
  if (!start || !stop) return std::string(kTimeFieldDigitsOnlyMessage);

  const std::string_view duration = Trim(sourceDuration, IsSpaceOrTab);
  const bool durationKnown = AllDigits(duration);
  if (*stop > kMaxMs || (durationKnown && *stop > DigitsValue(duration, kFieldMax) * 1000))
    return std::string(kCutStopAfterDurationMessage);
  if (*stop <= *start) return std::string(kCutStopNotAfterStartMessage);

  settings.StartTime = static_cast<int>(*start);
  settings.RecordTime = static_cast<int>(*stop - *start);
  settings.CutMode = kCutModeSelect;
  return std::nullopt;
}

std::optional<TDurationPrefill> DurationPrefill(std::int64_t durationUs) {
  if (durationUs < 0) return std::nullopt;
  const std::int64_t duration = durationUs / 1000000;
  const std::int64_t hours = duration / 3600;
  const std::int64_t minutes = (duration - hours * 3600) / 60;
  const std::int64_t seconds = duration - hours * 3600 - minutes * 60;
  return TDurationPrefill{
      std::to_string(duration),
      {"00", "00", "00", TwoDigits(hours), TwoDigits(minutes), TwoDigits(seconds)}};
}

TCutFields FailedOpenCutFields() { return {"00", "00", "00", "", "", ""}; }

TSelection PreselectedSelection(int profile) {
  TSelection selection;
  selection.ProfileIndex = profile;
  if (FindProfile(profile))
    for (TOptionList list : kAllOptionLists)
      selection.Items[list] = std::string(PreselectedItem(profile, list));
  return selection;
}

std::optional<std::string> ApplySelection(const TSelection& selection, TOptionSettings& s) {
  const TProfile* profile = FindProfile(selection.ProfileIndex);
  if (!profile) return std::string(kNoProfileMessage);

  // The selected item of a list; nullopt when nothing is selected.
  auto selected = [&](TOptionList list) -> std::optional<std::string_view> {
    const std::string& text = selection.Items[list];
    if (text.empty()) return std::nullopt;
    return std::string_view(text);
  };
  // A field set from a table whose unlisted items are copied as they read.
  auto mapOrCopy = [&](TOptionList list, std::span<const TTextMapping> table, std::string& field) {
    if (auto item = selected(list)) field = LookUp(table, *item).value_or(*item);
  };
  // A field set from a table; unlisted items leave it as it was.
  auto mapOnly = [&](TOptionList list, std::span<const TTextMapping> table, std::string& field) {
    if (auto item = selected(list))
      if (auto value = LookUp(table, *item)) field = *value;
  };

  mapOrCopy(olSampleRate, SampleRateMappings(), s.SampleRate);
  if (auto item = selected(olAudioBitRate))
    if (auto v = AudioBitRateOf(*item)) s.AudioBitRate = *v;
  mapOrCopy(olResolution, ResolutionMappings(), s.FrameSize);
  std::string_view sizeLimit;
  if (auto item = selected(olResolution))
    sizeLimit = LookUp(ResolutionLimitMappings(), *item).value_or("");
  mapOrCopy(olFrameRate, FrameRateMappings(), s.FrameRate);
  mapOnly(olAspect, AspectMappings(), s.Aspect);
  if (auto item = selected(olVideoBitRate))
    if (auto v = VideoBitRateOf(*item)) s.VideoBitRate = *v;

  // Video encoder; the video tag starts empty on every press.
  s.VideoTag.clear();
  const TVideoEncoderMapping* encoder = nullptr;
  if (auto item = selected(olVideoEncoder)) encoder = FindVideoEncoderMapping(*item);
  if (encoder) {
    s.VideoCodec = encoder->VideoCodec;
    s.VideoTag = encoder->VideoTag;
    if (!encoder->Format.empty()) s.Format = encoder->Format;
  }
  // Disc items: the target preset supplies what the record leaves unset.
  if (encoder && encoder->IsDisc()) {
    s.Target = encoder->Target;
    s.Norm = encoder->Norm;
    s.Channels.clear();
    s.SampleRate.clear();
    s.FrameSize.clear();
    s.FrameRate.clear();
    s.Aspect.clear();
    s.Format.clear();
    s.VideoTag.clear();
    s.VideoCodec.clear();
    s.VideoBitRate = kBitRateNotSet;
    s.AudioBitRate = kBitRateNotSet;
    if (!selection.FillOutputFileName.empty())
      s.OutputFileName = DiscOutputFileName(selection.FillOutputFileName, encoder->FileNameSuffix);
  }
  // The channel item holds under a disc target too: the disc's audio
  // encoders take no more than stereo, whatever the source has.
  mapOnly(olChannels, ChannelMappings(), s.Channels);
  // A height limit scales first, so the ticked filters see the final size.
  s.VideoFilters = std::string(sizeLimit);
  if (const std::string chain = VideoFilterChain(selection.Filters); !chain.empty())
    s.VideoFilters += (s.VideoFilters.empty() ? "" : ",") + chain;
  s.EncoderOptions = profile->AudioOnly ? EncoderOptionLines(profile->Index, "", "")
                                        : EncoderOptionLines(profile->Index, s.VideoCodec,
                                                             selection.Items[olVideoBitRate]);
  mapOnly(olAudioEncoder, AudioEncoderMappings(), s.AudioCodec);
  s.Target = profile->DiscTarget;
  s.AudioOnly = profile->AudioOnly;
  mapOnly(olVolume, VolumeMappings(), s.Volume);
  if (s.VideoCodec == "copy" && !s.AudioOnly && !s.VideoFilters.empty())
    return std::string(kCopyWithFiltersMessage);
  return ApplyCutWindow(selection.Cut, selection.SourceDuration, s);
}

void ApplyStripTags(bool strip, TOptionSettings& s) {
  if (!strip) return;
  std::string_view rest = s.EncoderOptions;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (rest.substr(0, end) == kStripTagsLine) return;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  if (!s.EncoderOptions.empty() && s.EncoderOptions.back() != '\n') s.EncoderOptions += '\n';
  s.EncoderOptions += kStripTagsLine;
}
