// The 44 target profiles (1..38 of their time, 39..44 of today's formats)
// with the option lists each offers in the option settings dialog: item sets,
// preselected items, audio-only and disc rows, the two refill rules, and the
// output name the list fill composes.
// Plain data and functions, no Qt; used by the dialog and by the command line.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "profiles/item_sets.h"
#include "profiles/option_settings.h"

// The ten choice lists of the option settings dialog, in the order the list fill
// fills them.
enum TOptionList : int {
  olVideoEncoder,  // "视频编码器："
  olVideoBitRate,  // "视频比特率："
  olResolution,    // "视频分辨率："
  olFrameRate,     // "视频帧率："
  olAudioEncoder,  // "音频编码器："
  olAudioBitRate,  // "音频比特率："
  olSampleRate,    // "音频采样率："
  olAspect,        // "视频缩放模式："
  olVolume,        // "音量调节："
  olChannels,      // "声道设置："
};
inline constexpr int kOptionListCount = 10;
inline constexpr std::array<TOptionList, kOptionListCount> kAllOptionLists = {
    olVideoEncoder, olVideoBitRate, olResolution, olFrameRate, olAudioEncoder,
    olAudioBitRate, olSampleRate,   olAspect,     olVolume,    olChannels};

// Command-line name of a list: "video-encoder", "video-bitrate", "resolution",
// "frame-rate", "audio-encoder", "audio-bitrate", "sample-rate", "aspect",
// "volume", "channels".
std::string_view ListName(TOptionList list);
std::optional<TOptionList> ListFromName(std::string_view name);
// The dialog's label of a list, e.g. "视频编码器：".
std::string_view ListLabel(TOptionList list);
// Lists disabled in the audio-only mode: video encoder, video bit rate,
// resolution, frame rate, aspect. The audio lists and the volume stay enabled.
bool IsVideoList(TOptionList list);

// One list of one profile: an item set, or a single item that the list shows alone,
// and the item selected after filling. Items always points to static storage, so
// cells may be copied freely.
struct TListCell {
  std::string_view SetName;                 // "VE1", "B1", ...; empty for a single item
  std::span<const std::string_view> Items;  // the list's items in order
  std::string_view Preselected;             // always one of Items
};

struct TProfile {
  int Index;                                      // 1..44, the ProfileIndex of the option settings
  std::string_view Caption;                       // catalogue caption (UTF-8)
  int Icon;                                       // index in the catalogue's icon list (0..43)
  std::string_view Extension;                     // output extension with its dot, e.g. ".avi"
  std::array<TListCell, kOptionListCount> Lists;  // indexed by TOptionList
  bool AudioOnly;               // rows 29..38 and 44: the dialog enters the audio-only mode
  std::string_view DiscTarget;  // "dvd", "svcd", "vcd" for rows 23..25, else empty
  std::string_view Format;      // "mov" for row 21, else empty

  const TListCell& List(TOptionList list) const { return Lists[list]; }
};

int ProfileCount();  // 44
std::span<const TProfile> Profiles();
// nullptr when index1based is not 1..44.
const TProfile* FindProfile(int index1based);
// Throws std::out_of_range when index1based is not 1..44.
const TProfile& Profile(int index1based);

// The items of a list of a profile (empty for an invalid profile) and its
// preselected item (empty for an invalid profile).
std::span<const std::string_view> ListItems(int profile, TOptionList list);
std::string_view PreselectedItem(int profile, TOptionList list);

// 0-based position of the item that reads exactly `text`.
std::optional<std::size_t> FindItem(std::span<const std::string_view> items, std::string_view text);
// 1-based position `position` of items, if in range.
std::optional<std::size_t> ItemAtPosition(std::span<const std::string_view> items, int position);
// Lookup for a command line, giving the 0-based index. `query` is tried, in order:
//  1. the exact text of an item;
//  2. "#N": the item at 1-based position N;
//  3. the head of exactly one item, the head being the item's text up to its first
//     blank or "(" ("816" → "816 kbps(高质量)", "480*272" → "480*272  (PSP ...)",
//     "8" → "8 kbps"); surrounding blanks of the query are ignored;
//  4. a decimal number N: the item at 1-based position N.
// nullopt when none applies (or step 3 matches several items and step 4 fails).
std::optional<std::size_t> ResolveItem(std::span<const std::string_view> items,
                                       std::string_view query);

// Refill on a user's change of the video encoder:
// for profiles 1, 2 and 3 the new video bit-rate list; nullptr when the rule leaves
// the list unchanged (other profiles, or an encoder the rule does not name).
const TListCell* VideoEncoderChangeRefill(int profile, std::string_view encoder);

// Refill on a user's change of the audio encoder:
// for profiles 10 to 13 the new audio bit-rate, sample-rate and channel lists;
// nullptr when the rule leaves them unchanged.
struct TAudioEncoderRefill {
  int Profile;
  std::string_view Encoder;
  TListCell AudioBitRate;
  TListCell SampleRate;
  TListCell Channels;
};
const TAudioEncoderRefill* AudioEncoderChangeRefill(int profile, std::string_view encoder);

// Dialog modes (DialogMode, spelt as the dialog holds them).
inline constexpr std::string_view kDialogModeMusic = "Music";
inline constexpr std::string_view kDialogModeVideo = "Vedio";

// Output file names. The path separator is "/"; the file-name part is what
// follows the last "/".
std::string_view FileNamePart(std::string_view path);
// Replaces the extension of a file name (the text from its last "."; a name
// without "." gets `newExtension` appended).
std::string ReplaceExtension(std::string_view fileName, std::string_view newExtension);
// The list fill: outputDir, "/", the file-name part of the source
// with its extension replaced. The separator is added even when outputDir already
// ends in "/".
std::string ComposeOutputFileName(std::string_view outputDir, std::string_view sourceFileName,
                                  std::string_view extension);

// What the list fill (clearing the dialog, then filling its lists) writes into
// the main window's record: clears VideoFilters and VideoTag, clears Format and Norm (video
// mode), sets OutputFileName from outputDir and SourceFileName, and sets Format to
// the profile's format ("mov" for row 21). ProfileIndex and SourceFileName are
// read, not written. Returns false (and writes nothing) for an invalid ProfileIndex.
bool ApplyProfileFill(std::string_view outputDir, TOptionSettings& settings);
