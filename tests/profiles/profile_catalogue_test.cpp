// Profile catalogue and the option lists per profile.
#include "profiles/profile_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// Copies any list of items into a vector so that EXPECT_EQ can compare lists of different
// container types element by element. This overload takes brace lists of literals.
std::vector<std::string_view> V(std::initializer_list<std::string_view> items) { return items; }
// Takes the item lists of sets and cells as a span and copies them into a vector, keeping their
// order.
std::vector<std::string_view> V(std::span<const std::string_view> items) {
  return {items.begin(), items.end()};
}

// ---- Item sets ------------------------------------------------------------

TEST(ItemSets, CountsAsSpecified) {
  // Gives the expected item count for each set. The size assertion below makes a set added to
  // kAllItemSets fail until it also gets a count here.
  const std::pair<const TItemSet*, std::size_t> counts[] = {
      {&kVE1, 7},  {&kVE2, 5},  {&kVE3, 5}, {&kVE4, 5}, {&kVE5, 5},   {&kVE6, 2},  {&kVE7, 2},
      {&kVE8, 2},  {&kVE9, 2},  {&kB1, 8},  {&kB2, 5},  {&kB3, 12},   {&kB4, 9},   {&kB5, 15},
      {&kB6, 17},  {&kB7, 11},  {&kB8, 15}, {&kR1, 16}, {&kR2, 4},    {&kR3, 7},   {&kR4, 7},
      {&kR5, 11},  {&kR6, 17},  {&kF1, 12}, {&kF2, 3},  {&kF3, 7},    {&kF4, 9},   {&kF5, 7},
      {&kF6, 8},   {&kF7, 10},  {&kF8, 11}, {&kA1, 4},  {&kA2, 2},    {&kA3, 4},   {&kA4, 5},
      {&kA5, 2},   {&kAB1, 17}, {&kAB2, 3}, {&kAB3, 6}, {&kAB4, 8},   {&kAB5, 6},  {&kAB6, 7},
      {&kAB7, 9},  {&kAB8, 8},  {&kS1, 6},  {&kS2, 4},  {&kS3, 7},    {&kS4, 2},   {&kS5, 3},
      {&kS6, 4},   {&kS7, 5},   {&kX1, 2},  {&kC1, 2},  {&kVOL1, 28}, {&kVE10, 2}, {&kVE11, 2},
      {&kVE12, 2}, {&kB9, 9},   {&kR7, 5},  {&kF9, 9},  {&kAB9, 7},   {&kS8, 2},   {&kX2, 3},
      {&kC2, 2},
  };
  ASSERT_EQ(std::size(counts), std::size(kAllItemSets));
  // The set's Name is streamed into the failure message, so a wrong count names the set that has
  // it.
  for (const auto& [set, count] : counts) EXPECT_EQ(set->Items.size(), count) << set->Name;
}

// Checks three things: names are unique across all sets, no set repeats an item, and no item is an
// empty string.
TEST(ItemSets, NamesUniqueAndItemsDistinctWithinASet) {
  std::set<std::string_view> names;
  for (const TItemSet* set : kAllItemSets) {
    // insert().second is false when the name is already in the std::set, so a second set with the
    // same name fails here.
    EXPECT_TRUE(names.insert(set->Name).second) << set->Name;
    // Building a std::set drops duplicates. A set with a repeated item therefore yields fewer
    // entries than its list, and the equality below fails.
    std::set<std::string_view> items(set->Items.begin(), set->Items.end());
    EXPECT_EQ(items.size(), set->Items.size()) << set->Name;
    for (std::string_view item : set->Items) EXPECT_FALSE(item.empty()) << set->Name;
  }
}

// Rebuilds each derived set from its base set and compares the two in full, so order matters as
// well as content. Editing a base set without its derived set fails here.
TEST(ItemSets, DerivedSetsFollowTheirDefinitions) {
  // B6: B5 followed by "512 kbps", "600 kbps".
  auto b6 = V(kB5.Items);
  // The two new items go after every item of B5, so kB6 must hold B5's 15 items in the same order,
  // then these two, 17 in all.
  b6.insert(b6.end(), {"512 kbps", "600 kbps"});
  EXPECT_EQ(V(kB6.Items), b6);
  // R6: "保持原分辨率", "128*96", then R1 from "176*144" to "1280*720".
  auto r6 = V({"保持原分辨率", "128*96"});
  // Skips R1's first item. The check below pins R1[1] to "176*144", so R6 holds its own two
  // leading items followed by R1[1..end].
  r6.insert(r6.end(), kR1.Items.begin() + 1, kR1.Items.end());
  EXPECT_EQ(V(kR6.Items), r6);
  EXPECT_EQ(kR1.Items[1], "176*144");
  EXPECT_EQ(kR1.Items.back(), "1280*720");
  // F6: F5 followed by "25". F7: "保持原帧速率" followed by F4. F8: F1 without "29.97".
  auto f6 = V(kF5.Items);
  f6.push_back("25");
  EXPECT_EQ(V(kF6.Items), f6);
  auto f7 = V({"保持原帧速率"});
  f7.insert(f7.end(), kF4.Items.begin(), kF4.Items.end());
  EXPECT_EQ(V(kF7.Items), f7);
  auto f8 = V(kF1.Items);
  // std::erase removes every item equal to "29.97" and keeps the others in order. F8 must be F1
  // with exactly that text gone.
  std::erase(f8, "29.97");
  EXPECT_EQ(V(kF8.Items), f8);
  // AB6: "32" followed by AB5. S3: "8000" followed by S1.
  auto ab6 = V({"32"});
  ab6.insert(ab6.end(), kAB5.Items.begin(), kAB5.Items.end());
  EXPECT_EQ(V(kAB6.Items), ab6);
  auto s3 = V({"8000"});
  s3.insert(s3.end(), kS1.Items.begin(), kS1.Items.end());
  EXPECT_EQ(V(kS3.Items), s3);
}

// Compares raw bytes, so a single blank more or less, or a half-width versus full-width character,
// makes two items different.
TEST(ItemSets, ExactTextsWithTheirBlanks) {
  // "MPEG4 视频压缩器" (VE1) and "MPEG4视频压缩器" (VE2..VE5) are distinct items.
  EXPECT_EQ(kVE1.Items[1], "MPEG4 视频压缩器");
  for (const TItemSet* set : {&kVE2, &kVE3, &kVE4, &kVE5})
    EXPECT_EQ(set->Items[0], "MPEG4视频压缩器");
  // Double blanks before some resolution notes.
  EXPECT_EQ(kR2.Items[2], "480*272  (PSP 3.03或更高固件版本适用)");
  EXPECT_EQ(kR2.Items[0], "320*240 (PSP所有固件版本适用)");
  EXPECT_EQ(kR3.Items[6], "1920*1080  (高清晰HD格式)");
  // Bit-rate items with and without a blank before the parenthesis.
  EXPECT_EQ(kB4.Items[0], "192 kbps (超低质量)");
  EXPECT_EQ(kB4.Items[7], "1800 kbps(极高质量)");
  EXPECT_EQ(kB7.Items[5], "816 kbps (高质量)");
  // Checks the whole list, matching the count of 8 given for AB8 above. These texts are also the
  // ones the AMR refill preselects from.
  EXPECT_EQ(V(kAB8.Items), V({"4.75", "5.15", "5.9", "6.7", "7.4", "7.95", "10.2", "12.2"}));
  // The unchanged-volume item sits at index 10, which is position 11 when counted from 1. The
  // resolve cases below rely on this.
  EXPECT_EQ(kVOL1.Items[10], "音量保持不变");
  EXPECT_EQ(kVOL1.Items[0], "无声音");
  EXPECT_EQ(kVOL1.Items[27], "音量增加7倍");
  EXPECT_EQ(V(kX1.Items), V({"普通视频4:3模式", "宽屏视频16:9模式"}));
  EXPECT_EQ(V(kC1.Items), V({"立体声", "单声道"}));
}

// ---- Catalogue ------------------------------------------------------------

struct TCatalogueRow {
  // Profile number counted from 1, as passed to Profile(), not an array index.
  int Index;
  std::string_view Caption;
  // Icon number. Another test requires the 44 icons to cover 0..43 exactly once.
  int Icon;
  std::string_view Extension;
  // Set name or "=" + single item, per list in TOptionList order, joined by "|".
  std::string_view Lists;
};

// Captions and icons, extension and list sources.
constexpr TCatalogueRow kExpected[] = {
    {1, "电脑上使用的AVI/MPEG视频", 0, ".avi", "VE1|B1|R1|F1|A1|AB1|S1|X1|VOL1|C1"},
    {2, "MP4机上使用的AVI/MPEG视频", 1, ".avi", "VE1|B1|R1|F1|A1|AB1|S1|X1|VOL1|C1"},
    {3, "支持MPEG4的DVD影碟机使用的AVI/MPEG视频", 2, ".avi", "VE1|B1|R1|F1|A1|AB1|S1|X1|VOL1|C1"},
    {4, "Sony(索尼) PSP MP4视频", 3, ".mp4", "VE2|B2|R2|F2|=AAC音频编码器|AB2|=24000|X1|VOL1|C1"},
    {5, "Sony(索尼) PS3 MP4视频", 4, ".mp4", "VE3|B3|R3|F3|=AAC音频编码器|AB2|S2|X1|VOL1|C1"},
    {6, "Apple(苹果) ipod video MP4视频", 5, ".mp4",
     "VE4|B4|R4|F4|=AAC音频编码器|AB2|S2|X1|VOL1|C1"},
    {7, "Apple(苹果) iPod Touch/Classic/Nano MP4视频", 6, ".mp4",
     "VE4|B4|R4|F4|=AAC音频编码器|AB2|S2|X1|VOL1|C1"},
    {8, "Apple(苹果) iPhone MP4视频", 7, ".mp4", "VE4|B4|R4|F4|=AAC音频编码器|AB2|S2|X1|VOL1|C1"},
    {9, "Apple(苹果) TV MP4视频", 8, ".mp4", "VE4|B4|R4|F4|=AAC音频编码器|AB2|S2|X1|VOL1|C1"},
    {10, "普通手机通用3gp/3GPP视频", 9, ".3gp", "VE5|B5|R5|F5|A2|AB3|=8000|X1|VOL1|=单声道"},
    {11, "3G2手机视频格式", 25, ".3g2", "VE5|B5|R5|F5|A2|AB4|S3|X1|VOL1|C1"},
    {12, "Symbian智能平台手机专用MP4视频(如诺基亚等)", 10, ".mp4",
     "VE5|B6|R5|F6|A2|AB5|S3|X1|VOL1|C1"},
    {13, "手机常用MP4视频(如索爱/三星/摩托罗拉等)", 11, ".mp4",
     "VE5|B6|R5|F6|A2|AB6|S3|X1|VOL1|C1"},
    {14, "SONY(索尼)M70/U50系列普通MPEG4视频", 12, ".mp4", "VE4|B7|R4|F4|A1|AB1|S1|X1|VOL1|C1"},
    {15, "SONY(索尼)A800/M70/U50系列高清MPEG4视频", 13, ".mp4",
     "VE4|B4|R4|F4|A1|AB7|S4|X1|VOL1|C1"},
    {16, "电脑上使用的MP4视频", 14, ".mp4", "VE4|B7|R6|F7|A1|AB1|S1|X1|VOL1|C1"},
    {17, "SWF视频格式(Flash视频文件)", 15, ".swf",
     "=FLASH格式视频压缩器|B1|R1|F1|A1|AB1|S5|X1|VOL1|C1"},
    {18, "FLV视频格式(视频网站专用的FLV文件)(如土豆网)", 16, ".flv",
     "=FLV格式视频压缩器|B1|R1|F1|A1|AB1|S5|X1|VOL1|C1"},
    {19, "RM/RMVB视频格式", 17, ".rm",
     "VE6|B1|R1|F1|=自动音频编码器|=自动音频比特率|=自动音频采样率|X1|VOL1|C1"},
    {20, "MKV网络视频格式", 18, ".mkv", "VE4|B1|R1|F1|A1|AB1|S5|X1|VOL1|C1"},
    {21, "MOV视频格式", 19, ".mov", "=QuickTime视频压缩器|B1|R1|F1|A3|AB1|S6|X1|VOL1|C1"},
    {22, "MPEG/MPG视频格式", 20, ".mpg", "=MPEG视频压缩器|B1|R1|F8|A4|AB1|S7|X1|VOL1|C1"},
    {23, "DVD影碟视频格式", 21, ".mpg", "VE7|B1|R1|F1|A1|AB1|S7|X1|VOL1|C1"},
    {24, "SVCD影碟视频格式", 22, ".mpg", "VE8|B1|R1|F1|A1|AB1|S6|X1|VOL1|C1"},
    {25, "VCD影碟视频格式", 23, ".mpg", "VE9|B1|R1|F1|A1|AB1|S6|X1|VOL1|C1"},
    {26, "WMV微软视频格式", 24, ".wmv", "=WMV视频压缩器|B1|R1|F1|=WMV音频编码器|AB1|S6|X1|VOL1|C1"},
    {27, "ASF视频格式", 37, ".asf", "=ASF视频压缩器|B1|R1|F1|A5|AB1|S6|X1|VOL1|C1"},
    {28, "Motion Jpeg(MJpeg)视频格式", 36, ".avi",
     "=Mjpeg 视频压缩器|B8|R1|F1|=MP3音频编码器|AB1|S1|X1|VOL1|C1"},
    {29, "MP3音频格式", 26, ".mp3", "=该格式无视频|=无|=无|=无|=MP3音频编码器|AB1|S6|=无|VOL1|C1"},
    {30, "WMA音频格式", 27, ".wma", "=该格式无视频|=无|=无|=无|=WMA音频编码器|AB1|S6|=无|VOL1|C1"},
    {31, "CD/WAV音频格式", 32, ".wav",
     "=该格式无视频|=无|=无|=无|=WAVE音频编码器|AB1|S6|=无|VOL1|C1"},
    {32, "AAC音频格式", 28, ".m4a", "=该格式无视频|=无|=无|=无|=AAC音频编码器|AB1|S6|=无|VOL1|C1"},
    {33, "AC3音频格式", 29, ".ac3", "=该格式无视频|=无|=无|=无|=AC3音频编码器|AB1|S6|=无|VOL1|C1"},
    {34, "OGG音频格式", 30, ".ogg", "=该格式无视频|=无|=无|=无|=OGG音频编码器|AB1|S6|=无|VOL1|C1"},
    {35, "MP2音频格式", 31, ".mp2", "=该格式无视频|=无|=无|=无|=MP2音频编码器|AB1|S7|=无|VOL1|C1"},
    {36, "FLAC音频格式", 33, ".flac",
     "=该格式无视频|=无|=无|=无|=Flac音频编码器|AB1|S6|=无|VOL1|C1"},
    {37, "RM音频格式", 34, ".rm", "=该格式无视频|=无|=无|=无|=RM音频编码器|AB1|S6|=无|VOL1|C1"},
    {38, "AMR（手机）音频格式", 35, ".amr",
     "=该格式无视频|=无|=无|=无|=AMR音频编码器|AB8|=8000|=无|VOL1|=单声道"},
    {39, "H.265/HEVC高压缩MP4视频", 38, ".mp4", "VE10|B9|R7|F9|=AAC音频编码器|AB9|S8|X2|VOL1|C2"},
    {40, "WebM网页视频（VP9 + Opus）", 39, ".webm",
     "VE11|B9|R7|F9|=Opus音频编码器|AB9|=48000|X2|VOL1|C2"},
    {41, "AV1新一代视频（AV1 + Opus）", 40, ".mkv",
     "VE12|B9|R7|F9|=Opus音频编码器|AB9|=48000|X2|VOL1|C2"},
    {42, "通用H.264 MP4视频（手机/电脑/网页）", 41, ".mp4",
     "=H264/AVC高清视频压缩器|B9|R7|F9|=AAC音频编码器|AB9|S8|X2|VOL1|C2"},
    {43, "快速转换封装（不重新编码）", 42, ".mkv",
     "=直接复制视频流(不重新编码)|=保持原比特率|=保持原分辨率|=保持原帧率|=直接复制音频流("
     "不重新编码)|=保持原比特率|=保持原采样率|=保持原比例|=音量保持不变|=保持原声道"},
    {44, "Opus音频格式", 43, ".opus",
     "=该格式无视频|=无|=无|=无|=Opus音频编码器|AB9|=48000|=无|VOL1|C2"},
};

// Splits at every '|', keeping empty pieces: "VE1|B1" gives {"VE1", "B1"}, "a||b" gives three
// tokens, and "" gives one empty token. Each loop pass takes the text between `from` and the next
// bar, then moves `from` just past that bar.
std::vector<std::string> Split(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t from = 0;
  for (std::size_t bar; (bar = text.find('|', from)) != std::string_view::npos; from = bar + 1)
    tokens.emplace_back(text.substr(from, bar - from));
  // Adds the piece after the last bar, or the whole text when there is no bar.
  tokens.emplace_back(text.substr(from));
  return tokens;
}

// Checks every profile against its kExpected row: number, caption, icon, extension, and the source
// of each of its ten lists.
TEST(Catalogue, FortyFourProfilesInListOrder) {
  ASSERT_EQ(ProfileCount(), 44);
  // Counts are asserted first because the loop below calls Profile() with every row number and
  // would throw on a shorter catalogue.
  ASSERT_EQ(Profiles().size(), 44u);
  ASSERT_EQ(std::size(kExpected), 44u);
  for (const auto& row : kExpected) {
    SCOPED_TRACE(row.Index);
    const TProfile& p = Profile(row.Index);
    EXPECT_EQ(p.Index, row.Index);
    EXPECT_EQ(p.Caption, row.Caption);
    EXPECT_EQ(p.Icon, row.Icon);
    EXPECT_EQ(p.Extension, row.Extension);
    const auto tokens = Split(row.Lists);
    // Tokens are indexed by TOptionList value below. This holds only if the list enum runs
    // 0..kOptionListCount-1 in the order the Lists strings use.
    ASSERT_EQ(tokens.size(), static_cast<std::size_t>(kOptionListCount));
    for (TOptionList list : kAllOptionLists) {
      const TListCell& cell = p.List(list);
      const std::string& token = tokens[list];
      SCOPED_TRACE(ListName(list));
      // A leading '=' marks a cell filled with one fixed item instead of a named set. Example:
      // "=24000" means no set name and the single item "24000".
      if (token[0] == '=') {
        EXPECT_TRUE(cell.SetName.empty());
        // substr(1) drops the '=' before comparing.
        EXPECT_EQ(V(cell.Items), V({std::string_view(token).substr(1)}));
      } else {
        // Only the set name is checked here. That the cell's items equal that set's items is
        // checked in ConsistentData.
        EXPECT_EQ(cell.SetName, token);
      }
    }
  }
}

// 44 distinct values whose smallest is 0 and largest is 43 must be exactly 0..43, so no icon is
// shared or skipped.
TEST(Catalogue, IconsUsedOnceEach) {
  std::set<int> icons;
  for (const TProfile& p : Profiles()) icons.insert(p.Icon);
  EXPECT_EQ(icons.size(), 44u);
  EXPECT_EQ(*icons.begin(), 0);
  EXPECT_EQ(*icons.rbegin(), 43);
}

TEST(Catalogue, FullWidthParenthesesOnlyInRows38And40To43) {
  for (const TProfile& p : Profiles()) {
    // Searches for the UTF-8 bytes of the full-width "（". The ASCII "(" in other captions does not
    // match.
    const bool full_width = p.Caption.find("（") != std::string_view::npos;
    EXPECT_EQ(full_width, p.Index == 38 || (p.Index >= 40 && p.Index <= 43)) << p.Index;
  }
}

// Valid profile numbers are 1..44. Outside that range, FindProfile returns nullptr, Profile throws
// std::out_of_range, and the list lookups return empty results instead of failing.
TEST(Catalogue, InvalidIndex) {
  EXPECT_EQ(FindProfile(0), nullptr);
  EXPECT_EQ(FindProfile(45), nullptr);
  EXPECT_NE(FindProfile(1), nullptr);
  EXPECT_NE(FindProfile(44), nullptr);
  EXPECT_THROW(Profile(0), std::out_of_range);
  EXPECT_THROW(Profile(45), std::out_of_range);
  EXPECT_TRUE(ListItems(0, olVolume).empty());
  EXPECT_TRUE(PreselectedItem(45, olVolume).empty());
}

// Every profile's data is consistent: the preselected item is in its list, a set
// cell shows its set, a single cell one item, the modes follow the rows.
TEST(Catalogue, ConsistentData) {
  // Checks every list cell of every profile. It then checks the per-profile rules that depend on
  // the profile number ranges.
  for (const TProfile& p : Profiles()) {
    SCOPED_TRACE(p.Index);
    for (TOptionList list : kAllOptionLists) {
      const TListCell& cell = p.List(list);
      SCOPED_TRACE(ListName(list));
      ASSERT_FALSE(cell.Items.empty());
      // FindItem is an exact text match, so a preselection that differs from its item by a blank
      // fails here.
      EXPECT_TRUE(FindItem(cell.Items, cell.Preselected).has_value()) << cell.Preselected;
      // An empty SetName marks a fixed single-item cell, such as one written "=..." in kExpected.
      if (cell.SetName.empty()) {
        EXPECT_EQ(cell.Items.size(), 1u);
      } else {
        // find_if over the array of set pointers yields a pointer into kAllItemSets, or its end
        // when no set has the cell's name.
        const auto* set = std::ranges::find_if(
            kAllItemSets, [&](const TItemSet* s) { return s->Name == cell.SetName; });
        ASSERT_NE(set, std::end(kAllItemSets));
        EXPECT_EQ(V(cell.Items), V((*set)->Items));
      }
      // Comparing data() pointers shows that ListItems hands out a view of the cell's own storage,
      // not a copy.
      EXPECT_EQ(ListItems(p.Index, list).data(), cell.Items.data());
      EXPECT_EQ(PreselectedItem(p.Index, list), cell.Preselected);
    }
    // Re-wrapping (43) copies the sound as it is: its volume cannot change.
    const bool rewrap = p.Index == 43;
    // Profile 43 fills volume with the single item "音量保持不变" instead of VOL1. Every other profile
    // uses VOL1.
    EXPECT_EQ(p.List(olVolume).SetName, rewrap ? "" : "VOL1");
    EXPECT_EQ(p.List(olVolume).Preselected, "音量保持不变");
    // Index 10 in VOL1, matching the texts test, so the default volume is the same position in
    // every profile that shows the full list.
    if (!rewrap) EXPECT_EQ(FindItem(p.List(olVolume).Items, "音量保持不变"), 10u);
    // Audio-only profiles are 29..38 and 44. This is the same range whose video lists are fixed to
    // "该格式无视频" and "无" in kExpected.
    EXPECT_EQ(p.AudioOnly, (p.Index >= 29 && p.Index <= 38) || p.Index == 44);
    if (p.AudioOnly) {
      EXPECT_EQ(p.List(olVideoEncoder).Preselected, "该格式无视频");
      for (TOptionList list : {olVideoBitRate, olResolution, olFrameRate, olAspect})
        EXPECT_EQ(p.List(list).Preselected, "无");
    } else if (p.Index <= 28) {
      EXPECT_EQ(p.List(olAspect).SetName, "X1");
      EXPECT_EQ(p.List(olAspect).Preselected, "普通视频4:3模式");
    } else {
      // Today's video profiles keep the source's shape, size and rate.
      EXPECT_EQ(p.List(olAspect).Preselected, "保持原比例");
      EXPECT_EQ(p.List(olResolution).Preselected, "保持原分辨率");
      EXPECT_EQ(p.List(olFrameRate).Preselected, "保持原帧率");
    }
    // Only the three disc profiles 23, 24 and 25 carry a disc target. Every other profile has an
    // empty one.
    const std::string_view disc = p.Index == 23   ? "dvd"
                                  : p.Index == 24 ? "svcd"
                                  : p.Index == 25 ? "vcd"
                                                  : "";
    EXPECT_EQ(p.DiscTarget, disc);
    // Profile 21 is the only one with a Format, "mov". The fill test relies on this when it
    // switches between 21 and 1.
    EXPECT_EQ(p.Format, p.Index == 21 ? "mov" : "");
  }
}

struct TPreselectedCase {
  int Profile;
  TOptionList List;
  std::string_view Item;
};
// Spot checks of preselected items. Texts must match exactly: profile 6 preselects "600 kbps
// (中等质量)" with a blank, while profile 2 preselects "528 kbps(中等质量)" without one.
constexpr TPreselectedCase kPreselected[] = {
    {1, olVideoEncoder, "Divx 5 视频压缩器"},
    {1, olVideoBitRate, "816 kbps(高质量)"},
    {1, olResolution, "保持原分辨率"},
    {1, olFrameRate, "保持原帧速率"},
    {1, olAudioEncoder, "MP3音频编码器"},
    {1, olAudioBitRate, "128"},
    {1, olSampleRate, "44100"},
    {1, olChannels, "立体声"},
    {2, olVideoBitRate, "528 kbps(中等质量)"},
    {2, olResolution, "320*240"},
    {2, olFrameRate, "25.00"},
    {3, olVideoEncoder, "Divx 视频压缩器"},
    {3, olResolution, "640*480"},
    {4, olResolution, "320*240 (PSP所有固件版本适用)"},
    {4, olFrameRate, "29.97"},
    {4, olVideoBitRate, "512 kbps(中等质量)"},
    {4, olSampleRate, "24000"},
    {5, olResolution, "720*480  (标清SD格式)"},
    {5, olVideoBitRate, "768 kbps(高质量)"},
    {6, olVideoBitRate, "600 kbps (中等质量)"},
    {6, olFrameRate, "25"},
    {10, olFrameRate, "12"},
    {10, olAudioBitRate, "12"},
    {10, olChannels, "单声道"},
    {11, olAudioBitRate, "48"},
    {11, olSampleRate, "32000"},
    {12, olVideoBitRate, "160 kbps"},
    {12, olFrameRate, "15"},
    {13, olAudioBitRate, "32"},
    {15, olVideoEncoder, "H264/AVC高清视频压缩器"},
    {15, olSampleRate, "48000"},
    {16, olVideoBitRate, "816 kbps (高质量)"},
    {16, olFrameRate, "24"},
    {19, olVideoEncoder, "RM视频压缩器1"},
    {21, olSampleRate, "22050"},
    {22, olAudioEncoder, "MP2音频编码器"},
    {23, olVideoEncoder, "PAL_DVD视频压缩器"},
    {23, olVideoBitRate, "1200 kbps(很高质量)"},
    {23, olResolution, "720*480"},
    {24, olResolution, "480*480"},
    {25, olVideoEncoder, "PAL_VCD视频压缩器"},
    {27, olAudioEncoder, "ASF音频编码器1"},
    {28, olVideoBitRate, "3000 kbps(高质量)"},
    {29, olSampleRate, "48000"},
    {35, olSampleRate, "44100"},
    {38, olAudioBitRate, "7.4"},
    {38, olSampleRate, "8000"},
    {39, olVideoEncoder, "H.265/HEVC视频压缩器"},
    {39, olVideoBitRate, "标准画质"},
    {39, olSampleRate, "保持原采样率"},
    {39, olChannels, "保持原声道"},
    {40, olVideoEncoder, "VP9视频压缩器"},
    {40, olAudioBitRate, "96"},
    {41, olVideoEncoder, "AV1视频压缩器(SVT-AV1)"},
    {41, olSampleRate, "48000"},
    {42, olVideoBitRate, "标准画质"},
    {42, olAudioBitRate, "128"},
    {44, olAudioEncoder, "Opus音频编码器"},
    {44, olSampleRate, "48000"},
};

// Goes through PreselectedItem by profile number, the same route as ListItems, rather than reading
// the cells directly.
TEST(Catalogue, PreselectedItems) {
  for (const auto& c : kPreselected)
    EXPECT_EQ(PreselectedItem(c.Profile, c.List), c.Item) << c.Profile << " " << ListName(c.List);
}

// ---- List names and item lookup --------------------------------------------

TEST(Lists, NamesRoundTrip) {
  // Indexed by TOptionList value, in the same order as kAllOptionLists.
  const std::string_view names[] = {"video-encoder", "video-bitrate", "resolution",  "frame-rate",
                                    "audio-encoder", "audio-bitrate", "sample-rate", "aspect",
                                    "volume",        "channels"};
  for (TOptionList list : kAllOptionLists) {
    EXPECT_EQ(ListName(list), names[list]);
    // Every name must map back to its own list, so no two lists share a name.
    EXPECT_EQ(ListFromName(names[list]), list);
    EXPECT_FALSE(ListLabel(list).empty());
  }
  // The lookup is case-sensitive: only the exact lowercase name is found.
  EXPECT_EQ(ListFromName("Video-Encoder"), std::nullopt);
  EXPECT_EQ(ListLabel(olChannels), "声道设置：");
  EXPECT_EQ(ListLabel(olAspect), "视频缩放模式：");
}

// Exactly five lists count as video lists. They are the ones audio-only profiles fill with
// "该格式无视频" or "无".
TEST(Lists, VideoListsAreTheOnesDisabledForAudio) {
  std::set<TOptionList> video;
  for (TOptionList list : kAllOptionLists)
    if (IsVideoList(list)) video.insert(list);
  EXPECT_EQ(video, (std::set<TOptionList>{olVideoEncoder, olVideoBitRate, olResolution, olFrameRate,
                                          olAspect}));
}

struct TResolveCase {
  const TItemSet* Set;
  std::string_view Query;
  std::optional<std::size_t> Index;
};
// The expected results spell out the lookup order. The query is trimmed of blanks. Exact item text
// comes first. Next comes a unique head, meaning the text up to the first blank. Then a number n
// picks position n counted from 1, at index n-1. "#n" always means a position, and no match gives
// nullopt.
const TResolveCase kResolveCases[] = {
    {&kVE1, "Mjpeg 视频压缩器", 5},
    {&kVE1, "#6", 5},
    {&kVE1, "6", 5},
    {&kVE1, "#0", std::nullopt},
    {&kVE1, "8", std::nullopt},
    {&kVE1, "Mjpeg", 5},            // head: up to the first blank
    {&kVE1, "Divx", std::nullopt},  // two heads "Divx": ambiguous, not a number
    {&kB1, "816", 3},               // "816 kbps(高质量)"
    {&kB1, " 816 ", 3},
    {&kB5, "8", 0},   // head "8" of "8 kbps" wins over position 8
    {&kB5, "#8", 7},  // "80 kbps"
    {&kB5, "128 kbps", 9},
    {&kR2, "480*272", 2},
    {&kR2, "480*272  (PSP 3.03或更高固件版本适用)", 2},
    {&kAB1, "128", 10},           // text before position
    {&kAB1, "3", 2},              // no item "3": position 3 = "32"
    {&kAB1, "18", std::nullopt},  // neither an item nor a position
    {&kAB8, "7.4", 4},
    {&kF4, "25", 6},
    {&kVOL1, "音量保持不变", 10},
    {&kVOL1, "11", 10},
    {&kVOL1, "", std::nullopt},
};

TEST(Lists, ResolveItemByTextOrPosition) {
  for (const auto& c : kResolveCases)
    EXPECT_EQ(ResolveItem(c.Set->Items, c.Query), c.Index) << c.Set->Name << " '" << c.Query << "'";
}

// FindItem needs the exact text: a trailing blank fails. ItemAtPosition counts from 1 and returns
// nullopt at or below 0 and past the last item.
TEST(Lists, FindAndPosition) {
  EXPECT_EQ(FindItem(kC1.Items, "单声道"), 1u);
  EXPECT_EQ(FindItem(kC1.Items, "单声道 "), std::nullopt);
  EXPECT_EQ(ItemAtPosition(kC1.Items, 1), 0u);
  EXPECT_EQ(ItemAtPosition(kC1.Items, 3), std::nullopt);
  EXPECT_EQ(ItemAtPosition(kC1.Items, -1), std::nullopt);
}

// ---- Refill rules ---------------------------------------------------------

TEST(Refill, VideoEncoderChangeForProfiles1To3) {
  for (int profile : {1, 2, 3}) {
    SCOPED_TRACE(profile);
    const TListCell* mjpeg = VideoEncoderChangeRefill(profile, "Mjpeg 视频压缩器");
    ASSERT_NE(mjpeg, nullptr);
    EXPECT_EQ(mjpeg->SetName, "B8");
    EXPECT_EQ(mjpeg->Preselected, "3000 kbps(高质量)");
    for (std::string_view encoder : kVE1.Items) {
      if (encoder == "Mjpeg 视频压缩器") continue;
      const TListCell* cell = VideoEncoderChangeRefill(profile, encoder);
      ASSERT_NE(cell, nullptr) << encoder;
      EXPECT_EQ(cell->SetName, "B1");
      EXPECT_EQ(V(cell->Items), V(kB1.Items));
      EXPECT_EQ(cell->Preselected, "528 kbps(中等质量)");
    }
  }
}

// Only profiles 1..3 have a video-encoder refill. Any other profile, and any encoder text that is
// not in VE1, yields nullptr, meaning the lists stay as they are.
TEST(Refill, VideoEncoderChangeLeavesOtherProfiles) {
  for (const TProfile& p : Profiles()) {
    if (p.Index <= 3) continue;
    for (std::string_view encoder : p.List(olVideoEncoder).Items)
      EXPECT_EQ(VideoEncoderChangeRefill(p.Index, encoder), nullptr) << p.Index << " " << encoder;
  }
  EXPECT_EQ(VideoEncoderChangeRefill(4, "Mjpeg 视频压缩器"), nullptr);
  EXPECT_EQ(VideoEncoderChangeRefill(1, "MPEG4视频压缩器"), nullptr);  // not a VE1 item
}

// For profiles 10..13, choosing AMR switches three lists together: bit rate to AB8 with 7.4,
// sample rate to the single item 8000, and channels to the single item mono.
TEST(Refill, AudioEncoderChangeForProfiles10To13) {
  for (int profile : {10, 11, 12, 13}) {
    SCOPED_TRACE(profile);
    const TAudioEncoderRefill* amr = AudioEncoderChangeRefill(profile, "AMR音频编码器");
    ASSERT_NE(amr, nullptr);
    EXPECT_EQ(amr->AudioBitRate.SetName, "AB8");
    EXPECT_EQ(amr->AudioBitRate.Preselected, "7.4");
    EXPECT_EQ(V(amr->SampleRate.Items), V({"8000"}));
    EXPECT_EQ(V(amr->Channels.Items), V({"单声道"}));
    // The AAC refill restores the initial fill.
    const TAudioEncoderRefill* aac = AudioEncoderChangeRefill(profile, "AAC音频编码器");
    ASSERT_NE(aac, nullptr);
    const TProfile& p = Profile(profile);
    // Each pair holds the list to read from the profile and the refill cell that must match it in
    // items and preselection.
    for (auto [list, cell] :
         {std::pair{olAudioBitRate, &aac->AudioBitRate}, std::pair{olSampleRate, &aac->SampleRate},
          std::pair{olChannels, &aac->Channels}}) {
      EXPECT_EQ(V(cell->Items), V(p.List(list).Items)) << ListName(list);
      EXPECT_EQ(cell->Preselected, p.List(list).Preselected) << ListName(list);
    }
  }
  const TAudioEncoderRefill* aac10 = AudioEncoderChangeRefill(10, "AAC音频编码器");
  // Profile 10 uses AB3, its six items ending in 12, so restoring the fill brings back 12.
  EXPECT_EQ(V(aac10->AudioBitRate.Items), V({"5", "6", "7", "8", "10", "12"}));
  EXPECT_EQ(aac10->AudioBitRate.Preselected, "12");
}

// Every encoder a profile outside 10..13 offers, AMR and AAC among them, yields no audio refill.
TEST(Refill, AudioEncoderChangeLeavesOtherProfiles) {
  for (const TProfile& p : Profiles()) {
    if (p.Index >= 10 && p.Index <= 13) continue;
    for (std::string_view encoder : p.List(olAudioEncoder).Items)
      EXPECT_EQ(AudioEncoderChangeRefill(p.Index, encoder), nullptr) << p.Index << " " << encoder;
  }
}

// ---- Output names and the fill's writes -------------------------------------

struct TOutputNameCase {
  std::string_view Dir;
  std::string_view Source;
  int Profile;
  std::string_view Expected;
};
// The expected name is the folder, then "/", then the source's file name with its extension
// replaced by the profile's extension. Only a dot inside the file name part counts, and only the
// last one: "a.b.c.avi" becomes "a.b.c.flac". With no dot, the extension is appended.
constexpr TOutputNameCase kOutputNames[] = {
    {"/out", "/v/clip.rmvb", 1, "/out/clip.avi"},
    {"/out", "/v/clip.rmvb", 4, "/out/clip.mp4"},
    {"/out", "/v/clip", 29, "/out/clip.mp3"},         // no extension: appended
    {"/out", "/v.d/clip", 29, "/out/clip.mp3"},       // a dot in the folder is not an extension
    {"/out", "/v/a.b.c.avi", 36, "/out/a.b.c.flac"},  // the last dot
    {"/out/", "/v/clip.avi", 31, "/out//clip.wav"},   // the separator is always added
    {"/out", "clip.avi", 38, "/out/clip.amr"},
    {"/home/用户/视频", "/媒体/电影.mkv", 21, "/home/用户/视频/电影.mov"},
};

TEST(OutputName, ComposedFromFolderSourceAndExtension) {
  for (const auto& c : kOutputNames)
    EXPECT_EQ(ComposeOutputFileName(c.Dir, c.Source, Profile(c.Profile).Extension), c.Expected)
        << c.Source << " " << c.Profile;
  EXPECT_EQ(FileNamePart("/a/b/c.d"), "c.d");
  EXPECT_EQ(FileNamePart("c.d"), "c.d");
  // A name made only of a dot and text is treated as all extension, so the whole name is replaced.
  EXPECT_EQ(ReplaceExtension(".hidden", ".avi"), ".avi");
}

// The fill takes the output folder and the settings. It sets Format from the chosen profile,
// composes the output name from the source, and empties VideoFilters, VideoTag and Norm.
TEST(ProfileFill, WritesOutputNameFormatAndClears) {
  TOptionSettings s;
  s.SourceFileName = "/v/clip.avi";
  s.VideoFilters = "hflip";
  s.VideoTag = "DX50";
  s.Norm = "PAL";
  s.Format = "asf";
  s.ProfileIndex = 21;
  ASSERT_TRUE(ApplyProfileFill("/out", s));
  EXPECT_EQ(s.Format, "mov");
  EXPECT_EQ(s.OutputFileName, "/out/clip.mov");
  EXPECT_EQ(s.VideoFilters, "");
  EXPECT_EQ(s.VideoTag, "");
  EXPECT_EQ(s.Norm, "");
  // Switching to profile 1 must clear the "mov" that profile 21 wrote, since profile 1 has an
  // empty Format.
  s.ProfileIndex = 1;
  s.Norm = "NTSC";
  ASSERT_TRUE(ApplyProfileFill("/out", s));
  EXPECT_EQ(s.Format, "");
  EXPECT_EQ(s.Norm, "");
  EXPECT_EQ(s.OutputFileName, "/out/clip.avi");

  // Settings with no profile chosen make the fill return false and leave Format as it was.
  TOptionSettings untouched;
  untouched.Format = "asf";
  EXPECT_FALSE(ApplyProfileFill("/out", untouched));
  EXPECT_EQ(untouched.Format, "asf");
}

}  // namespace
