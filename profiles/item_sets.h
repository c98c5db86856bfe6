// The fixed item sets of the option settings dialog, items in the
// order given there, texts in UTF-8 exactly as listed (blanks included). Sets
// derived from others (B6, R6, F6, F7, F8, AB6, S3) are written out here;
// the tests check them against their definitions. The sets from VE10 on serve
// the profiles of today's formats (39..44).
#pragma once

#include <span>
#include <string_view>

// A named list whose Items span views a constexpr array of static storage. A set owns nothing,
// copying it copies only the views, and its length comes from the array itself.
struct TItemSet {
  std::string_view Name;                    // "VE1", "B1", ... "VOL1"
  std::span<const std::string_view> Items;  // in list order
};

// Video encoders VE1..VE9, video bit rates B1..B8, resolutions R1..R6, frame rates
// F1..F8, audio encoders A1..A5, audio bit rates AB1..AB8 (kbit/s), sample rates
// S1..S7 (Hz), aspect X1, channels C1, volume VOL1; for today's formats video
// encoders VE10..VE12, quality-or-bit-rate B9, resolutions R7, frame rates F9,
// audio bit rates AB9, sample rates S8, aspect X2, channels C2.
inline constexpr std::string_view kVE1Items[] = {
    "Divx 5 视频压缩器", "MPEG4 视频压缩器", "XviD 视频压缩器1",       "XviD 视频压缩器2",
    "Divx 视频压缩器",   "Mjpeg 视频压缩器", "H264/AVC高清视频压缩器",
};
// The span takes its length from the array, so VE1 has seven items. Its last text is identical to
// kH264EncoderItem, so a text comparison with that constant matches it.
inline constexpr TItemSet kVE1{"VE1", kVE1Items};

// Unlike VE1's second item, this MPEG4 text has no blank before 视频, so the two are different items
// to any exact comparison.
inline constexpr std::string_view kVE2Items[] = {
    "MPEG4视频压缩器",  "Divx 5 视频压缩器",      "XviD 视频压缩器1",
    "XviD 视频压缩器2", "H264/AVC高清视频压缩器",
};
inline constexpr TItemSet kVE2{"VE2", kVE2Items};

// VE3 has the same five texts as VE2 and VE4 in a different order, so an item's index is not
// interchangeable between these three sets.
inline constexpr std::string_view kVE3Items[] = {
    "MPEG4视频压缩器",        "XviD 视频压缩器1",  "XviD 视频压缩器2",
    "H264/AVC高清视频压缩器", "Divx 5 视频压缩器",
};
inline constexpr TItemSet kVE3{"VE3", kVE3Items};

inline constexpr std::string_view kVE4Items[] = {
    "MPEG4视频压缩器",   "XviD 视频压缩器1",       "XviD 视频压缩器2",
    "Divx 5 视频压缩器", "H264/AVC高清视频压缩器",
};
inline constexpr TItemSet kVE4{"VE4", kVE4Items};

// VE5 follows VE4's order but ends with an H263 item where VE4 has the H264 one.
inline constexpr std::string_view kVE5Items[] = {
    "MPEG4视频压缩器",   "XviD 视频压缩器1",   "XviD 视频压缩器2",
    "Divx 5 视频压缩器", "H263高清视频压缩器",
};
inline constexpr TItemSet kVE5{"VE5", kVE5Items};

inline constexpr std::string_view kVE6Items[] = {
    "RM视频压缩器1",
    "RM视频压缩器2",
};
inline constexpr TItemSet kVE6{"VE6", kVE6Items};

// VE7, VE8 and VE9 each hold two items, always given as PAL first, then NTSC.
inline constexpr std::string_view kVE7Items[] = {
    "PAL_DVD视频压缩器",
    "NTSC_DVD视频压缩器",
};
inline constexpr TItemSet kVE7{"VE7", kVE7Items};

inline constexpr std::string_view kVE8Items[] = {
    "PAL_SVCD视频压缩器",
    "NTSC_SVCD视频压缩器",
};
inline constexpr TItemSet kVE8{"VE8", kVE8Items};

inline constexpr std::string_view kVE9Items[] = {
    "PAL_VCD视频压缩器",
    "NTSC_VCD视频压缩器",
};
inline constexpr TItemSet kVE9{"VE9", kVE9Items};

// Each text is the number, kbps, then a label in parentheses with no blank before it; the last
// three items share one label.
inline constexpr std::string_view kB1Items[] = {
    "128 kbps(超低质量)",  "288 kbps(低质量)",    "528 kbps(中等质量)",  "816 kbps(高质量)",
    "1200 kbps(很高质量)", "1600 kbps(极高质量)", "1800 kbps(极高质量)", "2000 kbps(极高质量)",
};
inline constexpr TItemSet kB1{"B1", kB1Items};

inline constexpr std::string_view kB2Items[] = {
    "216 kbps(超低质量)", "384 kbps(低质量)",    "512 kbps(中等质量)",
    "768 kbps(高质量)",   "1500 kbps(很高质量)",
};
inline constexpr TItemSet kB2{"B2", kB2Items};

inline constexpr std::string_view kB3Items[] = {
    "216 kbps(超低质量)",  "384 kbps(低质量)",    "512 kbps(中等质量)",  "768 kbps(高质量)",
    "1000 kbps(很高质量)", "1200 kbps(很高质量)", "1400 kbps(很高质量)", "1500 kbps(很高质量)",
    "1600 kbps(极高质量)", "1800 kbps(极高质量)", "2000 kbps(极高质量)", "2500 kbps(极高质量)",
};
inline constexpr TItemSet kB3{"B3", kB3Items};

// The first seven texts have a blank before the parenthesis and the last two do not. Keep them as
// written, because a preselected item is looked up by its text.
inline constexpr std::string_view kB4Items[] = {
    "192 kbps (超低质量)",  "384 kbps (低质量)",    "600 kbps (中等质量)",
    "768 kbps (高质量)",    "1000 kbps (很高质量)", "1200 kbps (很高质量)",
    "1500 kbps (很高质量)", "1800 kbps(极高质量)",  "2000 kbps(极高质量)",
};
inline constexpr TItemSet kB4{"B4", kB4Items};

inline constexpr std::string_view kB5Items[] = {
    "8 kbps",  "16 kbps",  "24 kbps",  "32 kbps",  "48 kbps",  "56 kbps",  "64 kbps",  "80 kbps",
    "96 kbps", "128 kbps", "160 kbps", "192 kbps", "256 kbps", "320 kbps", "384 kbps",
};
inline constexpr TItemSet kB5{"B5", kB5Items};

// B6 is B5's fifteen items with "512 kbps" and "600 kbps" appended, seventeen in all.
inline constexpr std::string_view kB6Items[] = {
    "8 kbps",   "16 kbps",  "24 kbps",  "32 kbps",  "48 kbps",  "56 kbps",
    "64 kbps",  "80 kbps",  "96 kbps",  "128 kbps", "160 kbps", "192 kbps",
    "256 kbps", "320 kbps", "384 kbps", "512 kbps", "600 kbps",
};
inline constexpr TItemSet kB6{"B6", kB6Items};

// B7 holds B4's nine texts, spacing included, with a 528 and an 816 item inserted in value order,
// eleven in all.
inline constexpr std::string_view kB7Items[] = {
    "192 kbps (超低质量)",  "384 kbps (低质量)",   "528 kbps (中等质量)",  "600 kbps (中等质量)",
    "768 kbps (高质量)",    "816 kbps (高质量)",   "1000 kbps (很高质量)", "1200 kbps (很高质量)",
    "1500 kbps (很高质量)", "1800 kbps(极高质量)", "2000 kbps(极高质量)",
};
inline constexpr TItemSet kB7{"B7", kB7Items};

// B8 has fifteen items up to 9000 kbps. Its 528 and 816 items carry different labels than in B1,
// so equal numbers do not mean equal texts.
inline constexpr std::string_view kB8Items[] = {
    "128 kbps(超低质量)",  "288 kbps(低质量)",    "528 kbps(低质量)",    "816 kbps(低质量)",
    "1200 kbps(一般质量)", "1600 kbps(一般质量)", "1800 kbps(一般质量)", "2000 kbps(中等质量)",
    "3000 kbps(高质量)",   "4000 kbps(高质量)",   "5000 kbps(极高质量)", "6000 kbps(极高质量)",
    "7000 kbps(极高质量)", "8000 kbps(极高质量)", "9000 kbps(极高质量)",
};
inline constexpr TItemSet kB8{"B8", kB8Items};

// The first item is the keep-size text; the other fifteen are width*height joined by an asterisk.
inline constexpr std::string_view kR1Items[] = {
    "保持原分辨率", "176*144", "240*176", "320*240", "352*240", "352*288", "384*288", "480*480",
    "480*576",      "640*368", "640*480", "704*480", "704*576", "720*480", "720*576", "1280*720",
};
inline constexpr TItemSet kR1{"R1", kR1Items};

// The last two texts have two blanks before the parenthesis and the first two have one. R3 repeats
// the first three texts exactly.
inline constexpr std::string_view kR2Items[] = {
    "320*240 (PSP所有固件版本适用)",
    "368*208 (PSP 2.0或更高固件版本适用)",
    "480*272  (PSP 3.03或更高固件版本适用)",
    "720*480  (PSP 3.4或更高固件版本适用)",
};
inline constexpr TItemSet kR2{"R2", kR2Items};

inline constexpr std::string_view kR3Items[] = {
    "320*240 (PSP所有固件版本适用)",
    "368*208 (PSP 2.0或更高固件版本适用)",
    "480*272  (PSP 3.03或更高固件版本适用)",
    "640*480  (PSP 3.03或更高固件版本适用)",
    "720*480  (标清SD格式)",
    "1280*720  (高清晰HD格式)",
    "1920*1080  (高清晰HD格式)",
};
inline constexpr TItemSet kR3{"R3", kR3Items};

inline constexpr std::string_view kR4Items[] = {
    "128*96", "176*144", "160*120", "320*240", "352*288", "368*208", "640*480",
};
inline constexpr TItemSet kR4{"R4", kR4Items};

inline constexpr std::string_view kR5Items[] = {
    "112*96",  "128*96",  "160*112", "160*120", "176*144", "192*144",
    "208*176", "220*176", "320*208", "320*224", "320*240",
};
inline constexpr TItemSet kR5{"R5", kR5Items};

// R6 is R1 with "128*96" inserted as the second item, seventeen in all, with the keep item still
// first.
inline constexpr std::string_view kR6Items[] = {
    "保持原分辨率", "128*96",  "176*144", "240*176", "320*240",  "352*240",
    "352*288",      "384*288", "480*480", "480*576", "640*368",  "640*480",
    "704*480",      "704*576", "720*480", "720*576", "1280*720",
};
inline constexpr TItemSet kR6{"R6", kR6Items};

// F1 spells 23.97 where F2 spells 23.98, while F3 carries both as separate items.
inline constexpr std::string_view kF1Items[] = {
    "保持原帧速率", "10.00", "13.00", "15.00", "18.00", "20.00",
    "23.00",        "23.97", "24.00", "25.00", "29.97", "30.00",
};
inline constexpr TItemSet kF1{"F1", kF1Items};

inline constexpr std::string_view kF2Items[] = {
    "15.00",
    "23.98",
    "29.97",
};
inline constexpr TItemSet kF2{"F2", kF2Items};

inline constexpr std::string_view kF3Items[] = {
    "20.00", "23.97", "23.98", "24.00", "25.00", "29.97", "30.00",
};
inline constexpr TItemSet kF3{"F3", kF3Items};

// The rates carry no padded decimals, so "24" here and "24.00" in F1 are different texts.
inline constexpr std::string_view kF4Items[] = {
    "10", "12", "15", "20", "23.98", "24", "25", "29.97", "30",
};
inline constexpr TItemSet kF4{"F4", kF4Items};

inline constexpr std::string_view kF5Items[] = {
    "1", "2", "3", "5", "10", "12", "15",
};
inline constexpr TItemSet kF5{"F5", kF5Items};

// F6 is F5 with "25" appended.
inline constexpr std::string_view kF6Items[] = {
    "1", "2", "3", "5", "10", "12", "15", "25",
};
inline constexpr TItemSet kF6{"F6", kF6Items};

// F7 is F4 behind a keep item. Its keep text differs from F9's kKeepFrameRateItem.
inline constexpr std::string_view kF7Items[] = {
    "保持原帧速率", "10", "12", "15", "20", "23.98", "24", "25", "29.97", "30",
};
inline constexpr TItemSet kF7{"F7", kF7Items};

// F8 is F1 with "29.97" taken out, eleven items.
inline constexpr std::string_view kF8Items[] = {
    "保持原帧速率", "10.00", "13.00", "15.00", "18.00", "20.00",
    "23.00",        "23.97", "24.00", "25.00", "30.00",
};
inline constexpr TItemSet kF8{"F8", kF8Items};

inline constexpr std::string_view kA1Items[] = {
    "MP3音频编码器",
    "Flac音频编码器",
    "AAC音频编码器",
    "AC3音频编码器",
};
inline constexpr TItemSet kA1{"A1", kA1Items};

inline constexpr std::string_view kA2Items[] = {
    "AAC音频编码器",
    "AMR音频编码器",
};
inline constexpr TItemSet kA2{"A2", kA2Items};

// A3 holds A1's four encoders with the AAC item moved to the front.
inline constexpr std::string_view kA3Items[] = {
    "AAC音频编码器",
    "MP3音频编码器",
    "Flac音频编码器",
    "AC3音频编码器",
};
inline constexpr TItemSet kA3{"A3", kA3Items};

// A4 puts an MP2 item before A1's four encoders, which stay in A1's order.
inline constexpr std::string_view kA4Items[] = {
    "MP2音频编码器", "MP3音频编码器", "Flac音频编码器", "AAC音频编码器", "AC3音频编码器",
};
inline constexpr TItemSet kA4{"A4", kA4Items};

inline constexpr std::string_view kA5Items[] = {
    "ASF音频编码器1",
    "ASF音频编码器2",
};
inline constexpr TItemSet kA5{"A5", kA5Items};

// Seventeen bare numbers in ascending order from 16 to 320, with no unit in the text.
inline constexpr std::string_view kAB1Items[] = {
    "16",  "24",  "32",  "40",  "48",  "56",  "64",  "80",  "96",
    "112", "128", "144", "160", "192", "224", "256", "320",
};
inline constexpr TItemSet kAB1{"AB1", kAB1Items};

inline constexpr std::string_view kAB2Items[] = {
    "64",
    "96",
    "128",
};
inline constexpr TItemSet kAB2{"AB2", kAB2Items};

inline constexpr std::string_view kAB3Items[] = {
    "5", "6", "7", "8", "10", "12",
};
inline constexpr TItemSet kAB3{"AB3", kAB3Items};

inline constexpr std::string_view kAB4Items[] = {
    "48", "56", "64", "80", "96", "112", "116", "128",
};
inline constexpr TItemSet kAB4{"AB4", kAB4Items};

inline constexpr std::string_view kAB5Items[] = {
    "64", "80", "96", "112", "116", "128",
};
inline constexpr TItemSet kAB5{"AB5", kAB5Items};

// AB6 is AB5 with "32" put in front.
inline constexpr std::string_view kAB6Items[] = {
    "32", "64", "80", "96", "112", "116", "128",
};
inline constexpr TItemSet kAB6{"AB6", kAB6Items};

inline constexpr std::string_view kAB7Items[] = {
    "64", "96", "128", "144", "160", "192", "224", "256", "320",
};
inline constexpr TItemSet kAB7{"AB7", kAB7Items};

// This is the only audio bit-rate set with fractional texts; the texts stay strings and nothing in
// this file parses them.
inline constexpr std::string_view kAB8Items[] = {
    "4.75", "5.15", "5.9", "6.7", "7.4", "7.95", "10.2", "12.2",
};
inline constexpr TItemSet kAB8{"AB8", kAB8Items};

inline constexpr std::string_view kS1Items[] = {
    "11025", "16000", "22050", "32000", "44100", "48000",
};
inline constexpr TItemSet kS1{"S1", kS1Items};

inline constexpr std::string_view kS2Items[] = {
    "24000",
    "32000",
    "44100",
    "48000",
};
inline constexpr TItemSet kS2{"S2", kS2Items};

// S3 is S1 with "8000" put in front, seven rates.
inline constexpr std::string_view kS3Items[] = {
    "8000", "11025", "16000", "22050", "32000", "44100", "48000",
};
inline constexpr TItemSet kS3{"S3", kS3Items};

inline constexpr std::string_view kS4Items[] = {
    "44100",
    "48000",
};
inline constexpr TItemSet kS4{"S4", kS4Items};

inline constexpr std::string_view kS5Items[] = {
    "11025",
    "22050",
    "44100",
};
inline constexpr TItemSet kS5{"S5", kS5Items};

inline constexpr std::string_view kS6Items[] = {
    "11025",
    "22050",
    "44100",
    "48000",
};
inline constexpr TItemSet kS6{"S6", kS6Items};

inline constexpr std::string_view kS7Items[] = {
    "11025", "22050", "32000", "44100", "48000",
};
inline constexpr TItemSet kS7{"S7", kS7Items};

inline constexpr std::string_view kX1Items[] = {
    "普通视频4:3模式",
    "宽屏视频16:9模式",
};
// kAspectShapes in option_dialog_model.cpp repeats these two texts to find them by text, so a
// change here must be made there too.
inline constexpr TItemSet kX1{"X1", kX1Items};
// X1 for a source whose shape is near neither of its items: the first item
// keeps the source's own shape.
inline constexpr std::string_view kKeepAspectItem = "保持原比例";
// These are the two X1 texts behind kKeepAspectItem. The array has a set of its own only as X2,
// and PreselectForSourceShape puts it into the aspect list under X1's name and selects index 0.
inline constexpr std::string_view kX1KeepItems[] = {
    kKeepAspectItem,
    "普通视频4:3模式",
    "宽屏视频16:9模式",
};

// Two items, stereo first.
inline constexpr std::string_view kC1Items[] = {
    "立体声",
    "单声道",
};
inline constexpr TItemSet kC1{"C1", kC1Items};

// There are twenty-eight items. Silence comes first and the unchanged volume sits at index 10,
// with nine ten-percent decreases below it; ten-percent increases and then multiple steps follow
// above it.
inline constexpr std::string_view kVOL1Items[] = {
    "无声音",      "音量降低90%", "音量降低80%", "音量降低70%",   "音量降低60%",  "音量降低50%",
    "音量降低40%", "音量降低30%", "音量降低20%", "音量降低10%",   "音量保持不变", "音量增加10%",
    "音量增加20%", "音量增加30%", "音量增加40%", "音量增加50%",   "音量增加60%",  "音量增加70%",
    "音量增加80%", "音量增加90%", "音量增加1倍", "音量增加1.5倍", "音量增加2倍",  "音量增加3倍",
    "音量增加4倍", "音量增加5倍", "音量增加6倍", "音量增加7倍",
};
inline constexpr TItemSet kVOL1{"VOL1", kVOL1Items};

// ---- Today's formats --------------------------------------------------------

// Encoder items of today's formats, shared with the mapping tables.
inline constexpr std::string_view kHevcEncoderItem = "H.265/HEVC视频压缩器";
// This is the same text as the last H264 item of VE1 to VE4, so each of those compares equal to
// this constant.
inline constexpr std::string_view kH264EncoderItem = "H264/AVC高清视频压缩器";
inline constexpr std::string_view kVp9EncoderItem = "VP9视频压缩器";
// The two AV1 items differ only in the parenthesised encoder name; VE11 and VE12 share this
// SVT-AV1 item.
inline constexpr std::string_view kSvtAv1EncoderItem = "AV1视频压缩器(SVT-AV1)";
inline constexpr std::string_view kAomAv1EncoderItem = "AV1视频压缩器(libaom)";

// From here on, the VE sets are built from the named constants, so their texts match the mapping
// tables' by construction.
inline constexpr std::string_view kVE10Items[] = {kHevcEncoderItem, kH264EncoderItem};
inline constexpr TItemSet kVE10{"VE10", kVE10Items};

inline constexpr std::string_view kVE11Items[] = {kVp9EncoderItem, kSvtAv1EncoderItem};
inline constexpr TItemSet kVE11{"VE11", kVE11Items};

inline constexpr std::string_view kVE12Items[] = {kSvtAv1EncoderItem, kAomAv1EncoderItem};
inline constexpr TItemSet kVE12{"VE12", kVE12Items};

// Quality items first (each encoder's constant-quality mode), then bit rates.
inline constexpr std::string_view kQualityItems[] = {"高画质", "标准画质", "节省空间"};
// Indexes 0 to 2 are the quality items, taken element by element from kQualityItems, and indexes 3
// to 8 are the six bit rates.
inline constexpr std::string_view kB9Items[] = {
    kQualityItems[0], kQualityItems[1], kQualityItems[2], "500 kbps",   "1000 kbps",
    "2000 kbps",      "4000 kbps",      "8000 kbps",      "16000 kbps",
};
inline constexpr TItemSet kB9{"B9", kB9Items};

// Heights that are limits: a smaller source keeps its size.
inline constexpr std::string_view kR7Items[] = {
    "保持原分辨率", "2160p (不放大)", "1080p (不放大)", "720p (不放大)", "480p (不放大)",
};
inline constexpr TItemSet kR7{"R7", kR7Items};

// This text differs from the keep item of F1, F7 and F8, so the two keep items never compare
// equal.
inline constexpr std::string_view kKeepFrameRateItem = "保持原帧率";
inline constexpr std::string_view kF9Items[] = {
    kKeepFrameRateItem, "23.976", "24", "25", "29.97", "30", "50", "59.94", "60",
};
inline constexpr TItemSet kF9{"F9", kF9Items};

inline constexpr std::string_view kAB9Items[] = {
    "64", "96", "128", "160", "192", "256", "320",
};
inline constexpr TItemSet kAB9{"AB9", kAB9Items};

inline constexpr std::string_view kKeepSampleRateItem = "保持原采样率";
// Only two items: the keep item, or 48000.
inline constexpr std::string_view kS8Items[] = {kKeepSampleRateItem, "48000"};
inline constexpr TItemSet kS8{"S8", kS8Items};

// X2 shares kX1KeepItems' storage. Because that array is not kX1Items, PreselectForSourceShape
// leaves an X2 list alone.
inline constexpr TItemSet kX2{"X2", kX1KeepItems};

inline constexpr std::string_view kKeepChannelsItem = "保持原声道";
// Only two items: the keep item, or stereo, whose text equals C1's first item.
inline constexpr std::string_view kC2Items[] = {kKeepChannelsItem, "立体声"};
inline constexpr TItemSet kC2{"C2", kC2Items};

// The single items of the re-wrapping profile.
inline constexpr std::string_view kCopyVideoItem = "直接复制视频流(不重新编码)";
// Shown under the cut window while pictures are copied.
inline constexpr std::string_view kCopiedCutNote =
    "不重新编码：截取从起始时间之前最近的关键帧开始，可能比设定的起始时间略早。";
// The audio counterpart of kCopyVideoItem, also a single-item list in the re-wrapping profile.
inline constexpr std::string_view kCopyAudioItem = "直接复制音频流(不重新编码)";
inline constexpr std::string_view kKeepBitRateItem = "保持原比特率";

// Every set, in the dialog's order.
inline constexpr const TItemSet* kAllItemSets[] = {
    &kVE1, &kVE2,  &kVE3,  &kVE4,  &kVE5,  &kVE6, &kVE7, &kVE8, &kVE9, &kB1, &kB2,  &kB3,  &kB4,
    &kB5,  &kB6,   &kB7,   &kB8,   &kR1,   &kR2,  &kR3,  &kR4,  &kR5,  &kR6, &kF1,  &kF2,  &kF3,
    &kF4,  &kF5,   &kF6,   &kF7,   &kF8,   &kA1,  &kA2,  &kA3,  &kA4,  &kA5, &kAB1, &kAB2, &kAB3,
    &kAB4, &kAB5,  &kAB6,  &kAB7,  &kAB8,  &kS1,  &kS2,  &kS3,  &kS4,  &kS5, &kS6,  &kS7,  &kX1,
    &kC1,  &kVOL1, &kVE10, &kVE11, &kVE12, &kB9,  &kR7,  &kF9,  &kAB9, &kS8, &kX2,  &kC2,
};
