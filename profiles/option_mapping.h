// From the option settings dialog's selections to TOptionSettings:
// the mapping tables, the bit-rate readings, the filter chain, the disc targets
// with their file-name suffix, the cut window with its time reading and its two
// refusals, and the prefill of the cut window from the source duration.
// Plain C++, no Qt; messages are returned, never shown.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "profiles/option_settings.h"
#include "profiles/profile_catalogue.h"

// ---- Mapping tables -------------------------------------------------------

// One row "item text → value" of a mapping table.
struct TTextMapping {
  std::string_view Item;
  std::string_view Value;
};
// The value of `item` in `table`; nullopt when no row names it.
std::optional<std::string_view> LookUp(std::span<const TTextMapping> table, std::string_view item);

std::span<const TTextMapping> ChannelMappings();  // "立体声" → "2", "单声道" → "1"
std::span<const TTextMapping>
SampleRateMappings();  // "自动音频采样率" → "AUTO"; other items copied
std::span<const TTextMapping>
ResolutionMappings();  // "保持原分辨率", "无" → ""; other items copied
// Items of R7 to the scale filter that limits the height without enlarging.
std::span<const TTextMapping> ResolutionLimitMappings();
std::span<const TTextMapping> FrameRateMappings();  // "保持原帧速率", "无" → ""; other items copied
std::span<const TTextMapping> AspectMappings();        // display aspect items
std::span<const TTextMapping> AudioEncoderMappings();  // audio encoder items to encoder names
std::span<const TTextMapping> VolumeMappings();        // the 28 items of VOL1 to 1/256 factors

// The video encoder table. A row with a Target is a disc item.
struct TVideoEncoderMapping {
  std::string_view Item;
  std::string_view VideoCodec;      // empty: the container's default
  std::string_view VideoTag;        // "DX50", "XVID" or empty
  std::string_view Format;          // "asf" or empty (empty: Format untouched)
  std::string_view Target;          // "dvd", "svcd", "vcd" for disc items
  std::string_view Norm;            // "PAL", "NTSC" for disc items
  std::string_view FileNameSuffix;  // "_PAL.mpg", "_NTSC.mpg" for disc items
  bool IsDisc() const { return !Target.empty(); }
};
std::span<const TVideoEncoderMapping> VideoEncoderMappings();
const TVideoEncoderMapping* FindVideoEncoderMapping(std::string_view item);

// The three filter boxes, in chain order.
enum TVideoFilter : int { vfHorizontalFlip, vfVerticalFlip, vfNegative };
inline constexpr int kVideoFilterCount = 3;
struct TVideoFilterMapping {
  TVideoFilter Filter;
  std::string_view Label;  // check box caption, e.g. "视频图像水平翻转"
  std::string_view Name;   // "hflip", "vflip", "negate"
};
std::span<const TVideoFilterMapping> VideoFilterMappings();
// The ticked filters joined by "," in the order hflip, vflip, negate.
std::string VideoFilterChain(const std::array<bool, kVideoFilterCount>& ticked);

// 0-based position of a quality item ("高画质", "标准画质", "节省空间") in
// kQualityItems; nullopt for any other item.
std::optional<std::size_t> QualityLevelOf(std::string_view item);
// The option-list lines of TOptionSettings::EncoderOptions: the chosen
// encoder's speed settings, its constant-quality setting when the video
// bit-rate item is a quality item, and the profile's own lines (muxer
// settings, subtitle copy).
std::string EncoderOptionLines(int profile, std::string_view codec,
                               std::string_view videoBitRateItem);

// A video bit-rate item in bit/s: "无", "保持原比特率" and the quality items give
// -1000 (no bit rate: the encoder's constant-quality mode); otherwise the text
// before the first "kbps", trimmed of blanks, as an integer × 1000. nullopt when
// the item cannot be read so (the field is then left as it was).
std::optional<int> VideoBitRateOf(std::string_view item);
// An audio bit-rate item in bit/s: "自动音频比特率" gives -1000; an item with
// "." is a decimal number × 1000, rounded ("4.75" → 4750); any other item an
// integer × 1000. nullopt when the item is not a number.
std::optional<int> AudioBitRateOf(std::string_view item);

// A disc item's output name: the list fill's output name with the
// extension of its file-name part replaced by the suffix
// ("/out/clip.mpg" + "_PAL.mpg" → "/out/clip_PAL.mpg").
std::string DiscOutputFileName(std::string_view fillOutputFileName, std::string_view suffix);

// ---- Cut window -----------------------------------------------------------

inline constexpr std::string_view kMessageTitle = "提示";
inline constexpr std::string_view kCutStopAfterDurationMessage =
    "截取时间设置错误，不允许停止时间大于时间长度！";
inline constexpr std::string_view kCutStopNotAfterStartMessage =
    "截取时间设置错误，不允许起始时间大于等于停止时间！";
inline constexpr std::string_view kTimeFieldDigitsOnlyMessage = "对不起，这里只能输入数字！";
inline constexpr std::string_view kNoProfileMessage = "请选择一个要转换的类型！";
// A copied picture passes no filter: ticked filter boxes with the copy item
// are refused rather than left without effect.
inline constexpr std::string_view kCopyWithFiltersMessage =
    "不重新编码时无法使用视频滤镜，请取消视频滤镜的选择！";

// The six time fields, in this order.
enum TCutField : int {
  cfStartHours,
  cfStartMinutes,
  cfStartSeconds,
  cfStopHours,
  cfStopMinutes,
  cfStopSeconds
};
inline constexpr int kCutFieldCount = 6;
using TCutFields = std::array<std::string, kCutFieldCount>;

struct TCutWindow {
  bool Enabled = false;  // "允许截取视频" ticked
  TCutFields Fields;     // the six time fields' texts
};

// Key filter of the time fields: Backspace (8), Enter (13) and "0".."9" pass; any
// other key is discarded and kTimeFieldDigitsOnlyMessage is shown.
bool TimeFieldAcceptsKey(char32_t key);

// Every empty time field becomes "00".
void NormalizeCutFields(TCutFields& fields);

// Hours × 3600 + minutes × 60 + seconds, in milliseconds; minutes and
// seconds are not limited to 59. An empty field reads as 0; a field holding
// anything but the digits 0-9 (surrounding blanks aside) gives nullopt. Values of a
// field above 999999999 are read as 999999999.
std::optional<std::int64_t> ReadTimeMs(std::string_view hours, std::string_view minutes,
                                       std::string_view seconds);

// The cut window. With the box clear: StartTime 0, CutMode "NoSelect"
// (RecordTime untouched). Otherwise start and stop are read and checked; a refusal
// returns its message and leaves CutMode, StartTime and RecordTime unchanged:
//  - a field that is not a number: kTimeFieldDigitsOnlyMessage;
//  - stop > SourceDuration × 1000, or stop beyond 2147483647 ms: kCutStopAfterDurationMessage;
//  - stop <= start: kCutStopNotAfterStartMessage.
// An empty SourceDuration (no duration was ever read) skips the duration check.
std::optional<std::string> ApplyCutWindow(const TCutWindow& cut, std::string_view sourceDuration,
                                          TOptionSettings& settings);

// A source duration (µs, from the container) turned into the dialog's
// SourceDuration (whole seconds) and the six prefilled fields: start
// "00","00","00", stop hours, minutes, seconds with a leading "0" when single-digit.
// nullopt for a negative (unknown) duration: treat it as a failed open.
struct TDurationPrefill {
  std::string SourceDuration;
  TCutFields Fields;
};
std::optional<TDurationPrefill> DurationPrefill(std::int64_t durationUs);
// The fields after a failed open: start "00","00","00", stop empty.
TCutFields FailedOpenCutFields();

// ---- Assembly ("确定") --------------------------------------------------------

// The dialog's state when "确定" is pressed.
struct TSelection {
  int ProfileIndex = 0;  // 1..44; gives DialogMode (rows 29..38, 44 "Music") and DiscTarget
  // Selected item text of each list, indexed by TOptionList; an empty text means
  // "nothing selected" and leaves the list's fields as they were.
  std::array<std::string, kOptionListCount> Items;
  std::array<bool, kVideoFilterCount> Filters{};  // ticked filter boxes, by TVideoFilter
  TCutWindow Cut;
  std::string SourceDuration;      // whole seconds as text; empty when never read
  std::string FillOutputFileName;  // the OutputFileName the list fill composed
};

// The selection with every list's preselected item of `profile`, no filter and no
// cut window; FillOutputFileName and SourceDuration are left empty.
TSelection PreselectedSelection(int profile);

// Every list, the filters and then the cut window in this order, writing
// `settings`. Returns nullopt when accepted, or the refusal message (the
// lists and filters have then already been written; pressing "确定" again
// gives the same values): kCopyWithFiltersMessage for filters ticked with a
// copied picture, else the cut window's. An invalid ProfileIndex returns kNoProfileMessage
// and writes nothing.
std::optional<std::string> ApplySelection(const TSelection& selection, TOptionSettings& settings);

// ---- What the source says about itself ------------------------------------

// The option-list line that keeps the source's tags, stream titles, chapters
// and cover picture out of the output (the engine keeps them by default).
inline constexpr std::string_view kStripTagsLine = "map_metadata=-1";
// With `strip`, adds kStripTagsLine to settings.EncoderOptions (once); the
// dialog's "确定" writes EncoderOptions anew, so this follows it.
void ApplyStripTags(bool strip, TOptionSettings& settings);
