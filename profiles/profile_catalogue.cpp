// Profile catalogue data and its lookups.
#include "profiles/profile_catalogue.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "common/text.h"

namespace {

// A list that shows one item alone: One<"text">() gives a cell whose Items span
// points to a static one-element array, so cells can be copied freely.
template <std::size_t N>
struct TFixedText {
  // Carries a string literal as a structural value so it can be a template argument; N counts the
  // terminating null, so "8000" gives N = 5 and Text holds all five bytes.
  char Text[N];
  constexpr TFixedText(const char (&s)[N]) { std::copy_n(s, N, Text); }
};
// Each distinct text gives one instantiation, so every One<"无">() in the table refers to the same
// static one-element array; its view drops the null, e.g. sizeof 5 minus 1 gives the 4 characters
// of "8000".
template <TFixedText S>
struct TSingleItem {
  static constexpr std::string_view Items[1] = {std::string_view(S.Text, sizeof(S.Text) - 1)};
};
template <TFixedText S>
constexpr TListCell One() {
  // An empty SetName marks a single item, and Preselected views Items[0] itself, so the only item
  // is also the selected one.
  return TListCell{"", TSingleItem<S>::Items, TSingleItem<S>::Items[0]};
}
// Takes the set's name and items as they are; preselected views the text given here rather than an
// element of set.Items, so it matches an item only by equal text.
constexpr TListCell Set(const TItemSet& set, std::string_view preselected) {
  return TListCell{set.Name, set.Items, preselected};
}

// Caption and icon joined with extension, lists and modes. List
// cells in TOptionList order: video encoder, video bit rate, resolution, frame
// rate, audio encoder, audio bit rate, sample rate, aspect, volume, channels.
// Then: audio-only mode, DiscTarget, Format.
constexpr TProfile kProfiles[] = {
    {1,
     "电脑上使用的AVI/MPEG视频",
     0,
     ".avi",
     {Set(kVE1, "Divx 5 视频压缩器"), Set(kB1, "816 kbps(高质量)"), Set(kR1, "保持原分辨率"),
      Set(kF1, "保持原帧速率"), Set(kA1, "MP3音频编码器"), Set(kAB1, "128"), Set(kS1, "44100"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {2,
     "MP4机上使用的AVI/MPEG视频",
     1,
     ".avi",
     {Set(kVE1, "Divx 5 视频压缩器"), Set(kB1, "528 kbps(中等质量)"), Set(kR1, "320*240"),
      Set(kF1, "25.00"), Set(kA1, "MP3音频编码器"), Set(kAB1, "128"), Set(kS1, "44100"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {3,
     "支持MPEG4的DVD影碟机使用的AVI/MPEG视频",
     2,
     ".avi",
     {Set(kVE1, "Divx 视频压缩器"), Set(kB1, "816 kbps(高质量)"), Set(kR1, "640*480"),
      Set(kF1, "25.00"), Set(kA1, "MP3音频编码器"), Set(kAB1, "128"), Set(kS1, "44100"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {4,
     "Sony(索尼) PSP MP4视频",
     3,
     ".mp4",
     {Set(kVE2, "MPEG4视频压缩器"), Set(kB2, "512 kbps(中等质量)"),
      Set(kR2, "320*240 (PSP所有固件版本适用)"), Set(kF2, "29.97"), One<"AAC音频编码器">(),
      Set(kAB2, "128"), One<"24000">(), Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"),
      Set(kC1, "立体声")},
     false,
     "",
     ""},
    {5,
     "Sony(索尼) PS3 MP4视频",
     4,
     ".mp4",
     {Set(kVE3, "MPEG4视频压缩器"), Set(kB3, "768 kbps(高质量)"), Set(kR3, "720*480  (标清SD格式)"),
      Set(kF3, "29.97"), One<"AAC音频编码器">(), Set(kAB2, "128"), Set(kS2, "48000"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {6,
     "Apple(苹果) ipod video MP4视频",
     5,
     ".mp4",
     {Set(kVE4, "MPEG4视频压缩器"), Set(kB4, "600 kbps (中等质量)"), Set(kR4, "320*240"),
      Set(kF4, "25"), One<"AAC音频编码器">(), Set(kAB2, "128"), Set(kS2, "48000"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {7,
     "Apple(苹果) iPod Touch/Classic/Nano MP4视频",
     6,
     ".mp4",
     {Set(kVE4, "MPEG4视频压缩器"), Set(kB4, "600 kbps (中等质量)"), Set(kR4, "320*240"),
      Set(kF4, "25"), One<"AAC音频编码器">(), Set(kAB2, "128"), Set(kS2, "48000"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {8,
     "Apple(苹果) iPhone MP4视频",
     7,
     ".mp4",
     {Set(kVE4, "MPEG4视频压缩器"), Set(kB4, "600 kbps (中等质量)"), Set(kR4, "320*240"),
      Set(kF4, "25"), One<"AAC音频编码器">(), Set(kAB2, "128"), Set(kS2, "48000"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {9,
     "Apple(苹果) TV MP4视频",
     8,
     ".mp4",
     {Set(kVE4, "MPEG4视频压缩器"), Set(kB4, "600 kbps (中等质量)"), Set(kR4, "320*240"),
      Set(kF4, "25"), One<"AAC音频编码器">(), Set(kAB2, "128"), Set(kS2, "48000"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {10,
     "普通手机通用3gp/3GPP视频",
     9,
     ".3gp",
     {Set(kVE5, "MPEG4视频压缩器"), Set(kB5, "128 kbps"), Set(kR5, "176*144"), Set(kF5, "12"),
      Set(kA2, "AAC音频编码器"), Set(kAB3, "12"), One<"8000">(), Set(kX1, "普通视频4:3模式"),
      Set(kVOL1, "音量保持不变"), One<"单声道">()},
     false,
     "",
     ""},
    {11,
     "3G2手机视频格式",
     25,
     ".3g2",
     {Set(kVE5, "MPEG4视频压缩器"), Set(kB5, "128 kbps"), Set(kR5, "176*144"), Set(kF5, "12"),
      Set(kA2, "AAC音频编码器"), Set(kAB4, "48"), Set(kS3, "32000"), Set(kX1, "普通视频4:3模式"),
      Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {12,
     "Symbian智能平台手机专用MP4视频(如诺基亚等)",
     10,
     ".mp4",
     {Set(kVE5, "MPEG4视频压缩器"), Set(kB6, "160 kbps"), Set(kR5, "176*144"), Set(kF6, "15"),
      Set(kA2, "AAC音频编码器"), Set(kAB5, "64"), Set(kS3, "44100"), Set(kX1, "普通视频4:3模式"),
      Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {13,
     "手机常用MP4视频(如索爱/三星/摩托罗拉等)",
     11,
     ".mp4",
     {Set(kVE5, "MPEG4视频压缩器"), Set(kB6, "128 kbps"), Set(kR5, "176*144"), Set(kF6, "12"),
      Set(kA2, "AAC音频编码器"), Set(kAB6, "32"), Set(kS3, "32000"), Set(kX1, "普通视频4:3模式"),
      Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {14,
     "SONY(索尼)M70/U50系列普通MPEG4视频",
     12,
     ".mp4",
     {Set(kVE4, "MPEG4视频压缩器"), Set(kB7, "600 kbps (中等质量)"), Set(kR4, "320*240"),
      Set(kF4, "25"), Set(kA1, "MP3音频编码器"), Set(kAB1, "128"), Set(kS1, "44100"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {15,
     "SONY(索尼)A800/M70/U50系列高清MPEG4视频",
     13,
     ".mp4",
     {Set(kVE4, "H264/AVC高清视频压缩器"), Set(kB4, "600 kbps (中等质量)"), Set(kR4, "320*240"),
      Set(kF4, "25"), Set(kA1, "MP3音频编码器"), Set(kAB7, "128"), Set(kS4, "48000"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {16,
     "电脑上使用的MP4视频",
     14,
     ".mp4",
     {Set(kVE4, "MPEG4视频压缩器"), Set(kB7, "816 kbps (高质量)"), Set(kR6, "保持原分辨率"),
      Set(kF7, "24"), Set(kA1, "MP3音频编码器"), Set(kAB1, "128"), Set(kS1, "44100"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {17,
     "SWF视频格式(Flash视频文件)",
     15,
     ".swf",
     {One<"FLASH格式视频压缩器">(), Set(kB1, "528 kbps(中等质量)"), Set(kR1, "保持原分辨率"),
      Set(kF1, "25.00"), Set(kA1, "MP3音频编码器"), Set(kAB1, "128"), Set(kS5, "22050"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {18,
     "FLV视频格式(视频网站专用的FLV文件)(如土豆网)",
     16,
     ".flv",
     {One<"FLV格式视频压缩器">(), Set(kB1, "528 kbps(中等质量)"), Set(kR1, "保持原分辨率"),
      Set(kF1, "25.00"), Set(kA1, "MP3音频编码器"), Set(kAB1, "128"), Set(kS5, "22050"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {19,
     "RM/RMVB视频格式",
     17,
     ".rm",
     {Set(kVE6, "RM视频压缩器1"), Set(kB1, "528 kbps(中等质量)"), Set(kR1, "保持原分辨率"),
      Set(kF1, "保持原帧速率"), One<"自动音频编码器">(), One<"自动音频比特率">(),
      One<"自动音频采样率">(), Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"),
      Set(kC1, "立体声")},
     false,
     "",
     ""},
    {20,
     "MKV网络视频格式",
     18,
     ".mkv",
     {Set(kVE4, "MPEG4视频压缩器"), Set(kB1, "816 kbps(高质量)"), Set(kR1, "保持原分辨率"),
      Set(kF1, "25.00"), Set(kA1, "MP3音频编码器"), Set(kAB1, "128"), Set(kS5, "22050"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {21,
     "MOV视频格式",
     19,
     ".mov",
     {One<"QuickTime视频压缩器">(), Set(kB1, "816 kbps(高质量)"), Set(kR1, "保持原分辨率"),
      Set(kF1, "25.00"), Set(kA3, "AAC音频编码器"), Set(kAB1, "128"), Set(kS6, "22050"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     "mov"},
    {22,
     "MPEG/MPG视频格式",
     20,
     ".mpg",
     {One<"MPEG视频压缩器">(), Set(kB1, "816 kbps(高质量)"), Set(kR1, "保持原分辨率"),
      Set(kF8, "25.00"), Set(kA4, "MP2音频编码器"), Set(kAB1, "128"), Set(kS7, "44100"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {23,
     "DVD影碟视频格式",
     21,
     ".mpg",
     {Set(kVE7, "PAL_DVD视频压缩器"), Set(kB1, "1200 kbps(很高质量)"), Set(kR1, "720*480"),
      Set(kF1, "25.00"), Set(kA1, "MP3音频编码器"), Set(kAB1, "128"), Set(kS7, "44100"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "dvd",
     ""},
    {24,
     "SVCD影碟视频格式",
     22,
     ".mpg",
     {Set(kVE8, "PAL_SVCD视频压缩器"), Set(kB1, "816 kbps(高质量)"), Set(kR1, "480*480"),
      Set(kF1, "25.00"), Set(kA1, "MP3音频编码器"), Set(kAB1, "128"), Set(kS6, "48000"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "svcd",
     ""},
    {25,
     "VCD影碟视频格式",
     23,
     ".mpg",
     {Set(kVE9, "PAL_VCD视频压缩器"), Set(kB1, "528 kbps(中等质量)"), Set(kR1, "320*240"),
      Set(kF1, "25.00"), Set(kA1, "MP3音频编码器"), Set(kAB1, "128"), Set(kS6, "48000"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "vcd",
     ""},
    {26,
     "WMV微软视频格式",
     24,
     ".wmv",
     {One<"WMV视频压缩器">(), Set(kB1, "1200 kbps(很高质量)"), Set(kR1, "保持原分辨率"),
      Set(kF1, "25.00"), One<"WMV音频编码器">(), Set(kAB1, "128"), Set(kS6, "48000"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {27,
     "ASF视频格式",
     37,
     ".asf",
     {One<"ASF视频压缩器">(), Set(kB1, "816 kbps(高质量)"), Set(kR1, "保持原分辨率"),
      Set(kF1, "25.00"), Set(kA5, "ASF音频编码器1"), Set(kAB1, "128"), Set(kS6, "48000"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {28,
     "Motion Jpeg(MJpeg)视频格式",
     36,
     ".avi",
     {One<"Mjpeg 视频压缩器">(), Set(kB8, "3000 kbps(高质量)"), Set(kR1, "保持原分辨率"),
      Set(kF1, "保持原帧速率"), One<"MP3音频编码器">(), Set(kAB1, "128"), Set(kS1, "44100"),
      Set(kX1, "普通视频4:3模式"), Set(kVOL1, "音量保持不变"), Set(kC1, "立体声")},
     false,
     "",
     ""},
    {29,
     "MP3音频格式",
     26,
     ".mp3",
     {One<"该格式无视频">(), One<"无">(), One<"无">(), One<"无">(), One<"MP3音频编码器">(),
      Set(kAB1, "128"), Set(kS6, "48000"), One<"无">(), Set(kVOL1, "音量保持不变"),
      Set(kC1, "立体声")},
     true,
     "",
     ""},
    {30,
     "WMA音频格式",
     27,
     ".wma",
     {One<"该格式无视频">(), One<"无">(), One<"无">(), One<"无">(), One<"WMA音频编码器">(),
      Set(kAB1, "128"), Set(kS6, "48000"), One<"无">(), Set(kVOL1, "音量保持不变"),
      Set(kC1, "立体声")},
     true,
     "",
     ""},
    {31,
     "CD/WAV音频格式",
     32,
     ".wav",
     {One<"该格式无视频">(), One<"无">(), One<"无">(), One<"无">(), One<"WAVE音频编码器">(),
      Set(kAB1, "128"), Set(kS6, "48000"), One<"无">(), Set(kVOL1, "音量保持不变"),
      Set(kC1, "立体声")},
     true,
     "",
     ""},
    {32,
     "AAC音频格式",
     28,
     ".m4a",
     {One<"该格式无视频">(), One<"无">(), One<"无">(), One<"无">(), One<"AAC音频编码器">(),
      Set(kAB1, "128"), Set(kS6, "48000"), One<"无">(), Set(kVOL1, "音量保持不变"),
      Set(kC1, "立体声")},
     true,
     "",
     ""},
    {33,
     "AC3音频格式",
     29,
     ".ac3",
     {One<"该格式无视频">(), One<"无">(), One<"无">(), One<"无">(), One<"AC3音频编码器">(),
      Set(kAB1, "128"), Set(kS6, "48000"), One<"无">(), Set(kVOL1, "音量保持不变"),
      Set(kC1, "立体声")},
     true,
     "",
     ""},
    {34,
     "OGG音频格式",
     30,
     ".ogg",
     {One<"该格式无视频">(), One<"无">(), One<"无">(), One<"无">(), One<"OGG音频编码器">(),
      Set(kAB1, "128"), Set(kS6, "48000"), One<"无">(), Set(kVOL1, "音量保持不变"),
      Set(kC1, "立体声")},
     true,
     "",
     ""},
    {35,
     "MP2音频格式",
     31,
     ".mp2",
     {One<"该格式无视频">(), One<"无">(), One<"无">(), One<"无">(), One<"MP2音频编码器">(),
      Set(kAB1, "128"), Set(kS7, "44100"), One<"无">(), Set(kVOL1, "音量保持不变"),
      Set(kC1, "立体声")},
     true,
     "",
     ""},
    {36,
     "FLAC音频格式",
     33,
     ".flac",
     {One<"该格式无视频">(), One<"无">(), One<"无">(), One<"无">(), One<"Flac音频编码器">(),
      Set(kAB1, "128"), Set(kS6, "48000"), One<"无">(), Set(kVOL1, "音量保持不变"),
      Set(kC1, "立体声")},
     true,
     "",
     ""},
    {37,
     "RM音频格式",
     34,
     ".rm",
     {One<"该格式无视频">(), One<"无">(), One<"无">(), One<"无">(), One<"RM音频编码器">(),
      Set(kAB1, "128"), Set(kS6, "48000"), One<"无">(), Set(kVOL1, "音量保持不变"),
      Set(kC1, "立体声")},
     true,
     "",
     ""},
    {38,
     "AMR（手机）音频格式",
     35,
     ".amr",
     {One<"该格式无视频">(), One<"无">(), One<"无">(), One<"无">(), One<"AMR音频编码器">(),
      Set(kAB8, "7.4"), One<"8000">(), One<"无">(), Set(kVOL1, "音量保持不变"), One<"单声道">()},
     true,
     "",
     ""},
    // Today's formats. Video profiles keep the source's size, rate, shape
    // and sound unless the user chooses otherwise.
    {39,
     "H.265/HEVC高压缩MP4视频",
     38,
     ".mp4",
     {Set(kVE10, kHevcEncoderItem), Set(kB9, "标准画质"), Set(kR7, "保持原分辨率"),
      Set(kF9, kKeepFrameRateItem), One<"AAC音频编码器">(), Set(kAB9, "128"),
      Set(kS8, kKeepSampleRateItem), Set(kX2, kKeepAspectItem), Set(kVOL1, "音量保持不变"),
      Set(kC2, kKeepChannelsItem)},
     false,
     "",
     ""},
    {40,
     "WebM网页视频（VP9 + Opus）",
     39,
     ".webm",
     {Set(kVE11, kVp9EncoderItem), Set(kB9, "标准画质"), Set(kR7, "保持原分辨率"),
      Set(kF9, kKeepFrameRateItem), One<"Opus音频编码器">(), Set(kAB9, "96"), One<"48000">(),
      Set(kX2, kKeepAspectItem), Set(kVOL1, "音量保持不变"), Set(kC2, kKeepChannelsItem)},
     false,
     "",
     ""},
    {41,
     "AV1新一代视频（AV1 + Opus）",
     40,
     ".mkv",
     {Set(kVE12, kSvtAv1EncoderItem), Set(kB9, "标准画质"), Set(kR7, "保持原分辨率"),
      Set(kF9, kKeepFrameRateItem), One<"Opus音频编码器">(), Set(kAB9, "96"), One<"48000">(),
      Set(kX2, kKeepAspectItem), Set(kVOL1, "音量保持不变"), Set(kC2, kKeepChannelsItem)},
     false,
     "",
     ""},
    {42,
     "通用H.264 MP4视频（手机/电脑/网页）",
     41,
     ".mp4",
     {One<"H264/AVC高清视频压缩器">(), Set(kB9, "标准画质"), Set(kR7, "保持原分辨率"),
      Set(kF9, kKeepFrameRateItem), One<"AAC音频编码器">(), Set(kAB9, "128"),
      Set(kS8, kKeepSampleRateItem), Set(kX2, kKeepAspectItem), Set(kVOL1, "音量保持不变"),
      Set(kC2, kKeepChannelsItem)},
     false,
     "",
     ""},
    // Every stream copied as it is: nothing of the picture or the sound can
    // be changed, so every list shows its one item.
    {43,
     "快速转换封装（不重新编码）",
     42,
     ".mkv",
     {One<"直接复制视频流(不重新编码)">(), One<"保持原比特率">(), One<"保持原分辨率">(),
      One<"保持原帧率">(), One<"直接复制音频流(不重新编码)">(), One<"保持原比特率">(),
      One<"保持原采样率">(), One<"保持原比例">(), One<"音量保持不变">(), One<"保持原声道">()},
     false,
     "",
     ""},
    {44,
     "Opus音频格式",
     43,
     ".opus",
     {One<"该格式无视频">(), One<"无">(), One<"无">(), One<"无">(), One<"Opus音频编码器">(),
      Set(kAB9, "96"), One<"48000">(), One<"无">(), Set(kVOL1, "音量保持不变"),
      Set(kC2, kKeepChannelsItem)},
     true,
     "",
     ""},
};
// FindProfile maps index N to kProfiles[N - 1], so each row's Index must equal its position plus
// one; the rows run 1 to 44 in order. The audio-only rows (29 to 38 and 44) fill all five lists
// IsVideoList names with single placeholder items. Only row 21 sets Format and only rows 23 to 25
// set DiscTarget. Icon values do not follow row order.
static_assert(std::size(kProfiles) == 44);

// Pairs a list with its command-line name and dialog label; ListName and ListLabel read
// kListNames[list], so the rows must stay in enum order.
struct TListNames {
  // Read only by ListFromName for the reverse lookup; the forward lookups go by row position
  // instead.
  TOptionList List;
  std::string_view Name;
  std::string_view Label;
};
constexpr TListNames kListNames[] = {
    {olVideoEncoder, "video-encoder", "视频编码器："},
    {olVideoBitRate, "video-bitrate", "视频比特率："},
    {olResolution, "resolution", "视频分辨率："},
    {olFrameRate, "frame-rate", "视频帧率："},
    {olAudioEncoder, "audio-encoder", "音频编码器："},
    {olAudioBitRate, "audio-bitrate", "音频比特率："},
    {olSampleRate, "sample-rate", "音频采样率："},
    {olAspect, "aspect", "视频缩放模式："},
    {olVolume, "volume", "音量调节："},
    {olChannels, "channels", "声道设置："},
};
// Only the count is checked here; the order of the rows against the enum is kept by hand.
static_assert(std::size(kListNames) == kOptionListCount);

// Refill on a video encoder change, profiles 1 to 3.
constexpr int kVideoRefillProfiles[] = {1, 2, 3};
// One row of the video refill: when the new encoder's text equals Encoder exactly, the video
// bit-rate list becomes VideoBitRate.
struct TVideoEncoderRefill {
  std::string_view Encoder;
  TListCell VideoBitRate;
};
// The Mjpeg row switches to the kB8 set with the same preselection as the Motion Jpeg profile.
// Every other named encoder returns to kB1 at the 528 kbps item, even where the profile had
// preselected 816 kbps.
constexpr TVideoEncoderRefill kVideoEncoderRefills[] = {
    {"Mjpeg 视频压缩器", Set(kB8, "3000 kbps(高质量)")},
    {"MPEG4 视频压缩器", Set(kB1, "528 kbps(中等质量)")},
    {"XviD 视频压缩器1", Set(kB1, "528 kbps(中等质量)")},
    {"XviD 视频压缩器2", Set(kB1, "528 kbps(中等质量)")},
    {"Divx 视频压缩器", Set(kB1, "528 kbps(中等质量)")},
    {"Divx 5 视频压缩器", Set(kB1, "528 kbps(中等质量)")},
    {"H264/AVC高清视频压缩器", Set(kB1, "528 kbps(中等质量)")},
};

// Refill on an audio encoder change, profiles 10 to 13.
constexpr TAudioEncoderRefill kAudioEncoderRefills[] = {
    {10, "AAC音频编码器", Set(kAB3, "12"), One<"8000">(), One<"单声道">()},
    {11, "AAC音频编码器", Set(kAB4, "48"), Set(kS3, "32000"), Set(kC1, "立体声")},
    {12, "AAC音频编码器", Set(kAB5, "64"), Set(kS3, "44100"), Set(kC1, "立体声")},
    {13, "AAC音频编码器", Set(kAB6, "32"), Set(kS3, "32000"), Set(kC1, "立体声")},
    {10, "AMR音频编码器", Set(kAB8, "7.4"), One<"8000">(), One<"单声道">()},
    {11, "AMR音频编码器", Set(kAB8, "7.4"), One<"8000">(), One<"单声道">()},
    {12, "AMR音频编码器", Set(kAB8, "7.4"), One<"8000">(), One<"单声道">()},
    {13, "AMR音频编码器", Set(kAB8, "7.4"), One<"8000">(), One<"单声道">()},
};

// Parses the whole string as a decimal int. At most nine characters are allowed, so the value
// always fits in an int and from_chars cannot overflow. "12" gives 12, while "12a", "" and " 3"
// give nullopt. A leading minus and zero do parse; every caller passes the result to
// ItemAtPosition, which turns anything below 1 into nullopt.
std::optional<int> ParsePositive(std::string_view s) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // end must reach the last character, so "3x" is refused rather than read as 3.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string_view ListName(TOptionList list) { return kListNames[list].Name; }

// Linear search over the ten names with an exact, case-sensitive match: "frame-rate" gives
// olFrameRate, "Frame-Rate" gives nullopt.
std::optional<TOptionList> ListFromName(std::string_view name) {
  for (const auto& n : kListNames)
    if (n.Name == name) return n.List;
  return std::nullopt;
}

std::string_view ListLabel(TOptionList list) { return kListNames[list].Label; }

// olVolume and all the audio lists stay out, so in the audio-only rows the volume and audio lists
// keep real item sets.
bool IsVideoList(TOptionList list) {
  return list == olVideoEncoder || list == olVideoBitRate || list == olResolution ||
         list == olFrameRate || list == olAspect;
}

// Derived from the table size, so it follows the static_assert count of 44.
int ProfileCount() { return static_cast<int>(std::size(kProfiles)); }

std::span<const TProfile> Profiles() { return kProfiles; }

// The bounds are checked against ProfileCount, then a valid index maps to kProfiles[index - 1];
// e.g. 21 gives the row whose Format is "mov", and 0 or 45 gives nullptr.
const TProfile* FindProfile(int index1based) {
  if (index1based < 1 || index1based > ProfileCount()) return nullptr;
  return &kProfiles[index1based - 1];
}

// Throwing form of FindProfile for callers that treat a bad index as an error; the message carries
// the rejected index.
const TProfile& Profile(int index1based) {
  const TProfile* p = FindProfile(index1based);
  if (!p) throw std::out_of_range("profile index out of range: " + std::to_string(index1based));
  return *p;
}

// An invalid profile gives an empty span, so a loop over the items does nothing instead of needing
// a separate check.
std::span<const std::string_view> ListItems(int profile, TOptionList list) {
  const TProfile* p = FindProfile(profile);
  return p ? p->List(list).Items : std::span<const std::string_view>{};
}

// Empty for an invalid profile; otherwise the cell's Preselected text, which may be the literal
// written in the table rather than an element of the list.
std::string_view PreselectedItem(int profile, TOptionList list) {
  const TProfile* p = FindProfile(profile);
  return p ? p->List(list).Preselected : std::string_view{};
}

// Returns the first index with byte-equal text, so a duplicate item resolves to the earlier one;
// no trimming or case folding is done.
std::optional<std::size_t> FindItem(std::span<const std::string_view> items,
                                    std::string_view text) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return i;
  return std::nullopt;
}

// Converts a 1-based position to a 0-based index: position 3 in a five-item list gives 2, while 0,
// negatives and 6 give nullopt. The cast to size_t happens only after position >= 1 is known, so a
// negative never wraps to a huge value.
std::optional<std::size_t> ItemAtPosition(std::span<const std::string_view> items, int position) {
  if (position < 1 || static_cast<std::size_t>(position) > items.size()) return std::nullopt;
  return static_cast<std::size_t>(position - 1);
}

std::optional<std::size_t> ResolveItem(std::span<const std::string_view> items,
                                       std::string_view query) {
  // The exact match uses the untrimmed query, so an item whose text has surrounding blanks can
  // still be chosen verbatim; the later steps use the trimmed form.
  if (auto exact = FindItem(items, query)) return exact;
  // " 816 " fails the exact match, becomes "816" here, and can then match by head.
  const std::string_view q = Trim(query, IsSpaceOrTab);
  // A query of only blanks matches nothing rather than falling through to the first item.
  if (q.empty()) return std::nullopt;
  // A leading '#' commits to the position rule: "#2" in a three-item list gives index 1, while
  // "#x" or "#9" gives nullopt without trying the head rule, and "# 2" fails because the rest is
  // not all digits.
  if (q.front() == '#') {
    auto n = ParsePositive(q.substr(1));
    return n ? ItemAtPosition(items, *n) : std::nullopt;
  }
  // head_match keeps the last item whose head equals q, but it is used only when head_matches
  // shows exactly one item matched.
  std::optional<std::size_t> head_match;
  int head_matches = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string_view item = items[i];
    // With neither a blank nor '(' in the item, cut is npos and substr keeps the whole text as the
    // head.
    const std::size_t cut = item.find_first_of(" (");
    if (item.substr(0, cut) == q) {
      head_match = i;
      ++head_matches;
    }
  }
  // Heads win over positions. With items {"8 kbps", "16 kbps"}, the query "8" gives index 0 by
  // head even though it is also a number, while "2" matches no head and falls to position 2, index
  // 1. Two items sharing one head also fall through to the number rule.
  if (head_matches == 1) return head_match;
  // A number out of range, or text that is neither a single head nor a number, ends in nullopt.
  if (auto n = ParsePositive(q)) return ItemAtPosition(items, *n);
  return std::nullopt;
}

// Profiles outside 1 to 3 never get a refill, even for an encoder the table names; within them,
// the first row whose Encoder equals encoder gives the replacement cell.
const TListCell* VideoEncoderChangeRefill(int profile, std::string_view encoder) {
  if (std::ranges::find(kVideoRefillProfiles, profile) == std::end(kVideoRefillProfiles))
    return nullptr;
  // The pointer addresses a row of the namespace-scope constant table, so it stays valid for the
  // whole run.
  for (const auto& r : kVideoEncoderRefills)
    if (r.Encoder == encoder) return &r.VideoBitRate;
  return nullptr;
}

// Keyed by both profile and encoder, so the rows alone decide coverage. Profiles 10 to 13 each
// have an AAC row that repeats that profile's own audio bit-rate, sample-rate and channel cells,
// so switching back to AAC restores the initial fill. Each also has an AMR row that switches to
// the 7.4 set and the single 8000 and mono items used by the AMR audio profile. Any other pair
// gives nullptr.
const TAudioEncoderRefill* AudioEncoderChangeRefill(int profile, std::string_view encoder) {
  for (const auto& r : kAudioEncoderRefills)
    if (r.Profile == profile && r.Encoder == encoder) return &r;
  return nullptr;
}

// Only '/' counts as a separator: "a/b/c.avi" gives "c.avi", a name without '/' comes back whole,
// and a path ending in '/' gives an empty name.
std::string_view FileNamePart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot anywhere in the name: "clip.part.avi" with ".mp4" gives "clip.part.mp4",
// and "clip" gives "clip.mp4".
std::string ReplaceExtension(std::string_view fileName, std::string_view newExtension) {
  const std::size_t dot = fileName.rfind('.');
  std::string result(fileName.substr(0, dot));  // npos keeps the whole name
  result += newExtension;
  return result;
}

// The source's directory is dropped before the extension is replaced: outputDir "/out", source
// "/in/a.rm" and ".mkv" give "/out/a.mkv".
std::string ComposeOutputFileName(std::string_view outputDir, std::string_view sourceFileName,
                                  std::string_view extension) {
  std::string result(outputDir);
  result += '/';
  result += ReplaceExtension(FileNamePart(sourceFileName), extension);
  return result;
}

// Returns before touching settings when the index is invalid, so a failed fill leaves every field
// as it was.
bool ApplyProfileFill(std::string_view outputDir, TOptionSettings& settings) {
  const TProfile* p = FindProfile(settings.ProfileIndex);
  if (!p) return false;
  settings.VideoFilters.clear();  // the dialog was cleared
  settings.VideoTag.clear();
  settings.Format.clear();  // video mode
  settings.Norm.clear();
  // Rebuilt from the source name on every fill, so any output name set earlier is replaced.
  settings.OutputFileName = ComposeOutputFileName(outputDir, settings.SourceFileName, p->Extension);
  // Format is cleared above and set again only here, so moving from row 21 to any other row drops
  // "mov" instead of carrying it over.
  if (!p->Format.empty()) settings.Format = p->Format;
  return true;
}
