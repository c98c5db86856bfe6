// Option settings to engine values and the record TOptionSettings.
#include "profiles/option_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

// ---- The record -----------------------------------------------------------

TEST(OptionSettings, NotSetDefaults) {
  // A default record uses -1000 as the not-set value for both bit rates. Volume starts at "256",
  // the level the volume table gives for factor 1. Cut mode starts at "NoSelect". Every other
  // string field starts empty, and the index, times and audio-only flag start at zero or false.
  const TOptionSettings s;
  EXPECT_EQ(s.ProfileIndex, 0);
  EXPECT_EQ(s.SourceFileName, "");
  EXPECT_EQ(s.OutputFileName, "");
  EXPECT_EQ(s.VideoCodec, "");
  EXPECT_EQ(s.VideoTag, "");
  EXPECT_EQ(s.VideoBitRate, -1000);
  EXPECT_EQ(s.FrameSize, "");
  EXPECT_EQ(s.FrameRate, "");
  EXPECT_EQ(s.Aspect, "");
  EXPECT_EQ(s.VideoFilters, "");
  EXPECT_EQ(s.AudioCodec, "");
  EXPECT_EQ(s.AudioBitRate, -1000);
  EXPECT_EQ(s.SampleRate, "");
  EXPECT_EQ(s.Channels, "");
  EXPECT_EQ(s.Volume, "256");
  EXPECT_EQ(s.Target, "");
  EXPECT_EQ(s.Norm, "");
  EXPECT_EQ(s.Format, "");
  EXPECT_FALSE(s.AudioOnly);
  EXPECT_EQ(s.CutMode, "NoSelect");
  EXPECT_EQ(s.StartTime, 0);
  EXPECT_EQ(s.RecordTime, 0);
}

// ---- Tables cover every item a list can show --------------------------------

std::set<std::string_view> AllItems(TOptionList list) {
  // Collects every item the given list can show: each profile's own items plus the items that
  // encoder-change refills put into lists. The set drops items shared between profiles, so each
  // one is checked once.
  std::set<std::string_view> items;
  for (const TProfile& p : Profiles())
    for (std::string_view item : p.List(list).Items) items.insert(item);
  // The refill is always requested, but only the video bit-rate list takes its items, so they join
  // only when list is olVideoBitRate.
  for (const TListCell* cell : {VideoEncoderChangeRefill(1, "Mjpeg 视频压缩器")})
    if (list == olVideoBitRate)
      for (std::string_view item : cell->Items) items.insert(item);
  // Profiles 10 to 13 crossed with the two audio encoders give eight refills. Each refill carries
  // three lists, and the conditional below picks the one matching list, or none.
  for (int profile : {10, 11, 12, 13})
    for (std::string_view encoder : {"AAC音频编码器", "AMR音频编码器"}) {
      const TAudioEncoderRefill* r = AudioEncoderChangeRefill(profile, encoder);
      // For any list other than these three the pointer stays null and nothing is added. Each of
      // the eight pairs must yield a refill, since r is used directly.
      const TListCell* cell = list == olAudioBitRate ? &r->AudioBitRate
                              : list == olSampleRate ? &r->SampleRate
                              : list == olChannels   ? &r->Channels
                                                     : nullptr;
      if (cell)
        for (std::string_view item : cell->Items) items.insert(item);
    }
  return items;
}

// Checks both directions. Each shown item must map: encoders by row search, most lists by LookUp
// returning a value, bit rates by parsing. Then each encoder row must be offered by some list. The
// volume table is also pinned at 28 rows.
TEST(MappingTables, EveryListItemIsMapped) {
  for (std::string_view item : AllItems(olVideoEncoder))
    EXPECT_NE(FindVideoEncoderMapping(item), nullptr) << item;
  for (std::string_view item : AllItems(olAudioEncoder))
    EXPECT_TRUE(LookUp(AudioEncoderMappings(), item)) << item;
  for (std::string_view item : AllItems(olChannels))
    EXPECT_TRUE(LookUp(ChannelMappings(), item)) << item;
  for (std::string_view item : AllItems(olAspect))
    EXPECT_TRUE(LookUp(AspectMappings(), item)) << item;
  for (std::string_view item : AllItems(olVolume))
    EXPECT_TRUE(LookUp(VolumeMappings(), item)) << item;
  for (std::string_view item : AllItems(olVideoBitRate)) EXPECT_TRUE(VideoBitRateOf(item)) << item;
  for (std::string_view item : AllItems(olAudioBitRate)) EXPECT_TRUE(AudioBitRateOf(item)) << item;
  // Sample rates, resolutions and frame rates not in their tables are copied: they
  // must then be the engine's values (digits; width*height; a rate).
  for (std::string_view item : AllItems(olSampleRate)) {
    // LookUp gives an empty optional for an item with no row. Such an item is copied as the engine
    // value, so it must be all digits, e.g. "44100".
    if (!LookUp(SampleRateMappings(), item)) {
      EXPECT_EQ(item.find_first_not_of("0123456789"), std::string_view::npos) << item;
    }
  }
  for (std::string_view item : AllItems(olResolution)) {
    if (!LookUp(ResolutionMappings(), item)) {
      // Only the star is checked, so an item like "320*240" followed by a note also passes and is
      // copied whole.
      EXPECT_NE(item.find('*'), std::string_view::npos) << item;
    }
  }
  for (std::string_view item : AllItems(olFrameRate)) {
    if (!LookUp(FrameRateMappings(), item)) {
      // A copied frame rate may hold only digits and dots, e.g. "29.97".
      EXPECT_EQ(item.find_first_not_of("0123456789."), std::string_view::npos) << item;
    }
  }
  // No table row is dead: every video and audio encoder row is offered somewhere.
  const auto ve = AllItems(olVideoEncoder);
  // A row whose Item no list offers could never be chosen, so each row's Item must be in the
  // gathered set.
  for (const auto& row : VideoEncoderMappings()) EXPECT_TRUE(ve.contains(row.Item)) << row.Item;
  const auto ae = AllItems(olAudioEncoder);
  for (const auto& row : AudioEncoderMappings()) EXPECT_TRUE(ae.contains(row.Item)) << row.Item;
  // Pinning the count means adding or dropping a volume row fails here as well as in the formula
  // test below.
  EXPECT_EQ(VolumeMappings().size(), 28u);
}

TEST(MappingTables, VolumeIs256TimesTheFactorRounded) {
  // 降低 p% → 1 − p/100, 增加 p% → 1 + p/100, 增加 N倍 → N + 1, 无声音 → 0.
  for (const auto& row : VolumeMappings()) {
    const std::string item(row.Item);
    double factor = 1.0;
    // The two items with no number: silence gives factor 0 and so "0", and the unchanged item
    // keeps factor 1 and so "256".
    if (item == "无声音") {
      factor = 0;
    } else if (item != "音量保持不变") {
      const bool down = item.find("降低") != std::string::npos;
      // Both keywords are two characters of equal UTF-8 byte length, so adding the size of one
      // skips whichever keyword was found, leaving at the number.
      const std::size_t at = item.find(down ? "降低" : "增加") + std::string("降低").size();
      // stod reads the leading number and stops at the first character that is not part of it, so
      // "1.5倍" gives 1.5 and "90%" gives 90.
      const double n = std::stod(item.substr(at));
      if (item.find("倍") != std::string::npos)
        factor = n + 1;
      else
        factor = down ? 1 - n / 100 : 1 + n / 100;
    }
    // lround rounds half away from zero. For example, 降低90% gives 256 × 0.1 = 25.6, which rounds
    // to 26. 增加1.5倍 gives 256 × 2.5 = 640, and 增加7倍 gives 256 × 8 = 2048.
    EXPECT_EQ(row.Value, std::to_string(std::lround(256 * factor))) << item;
  }
  EXPECT_EQ(LookUp(VolumeMappings(), "音量增加1.5倍"), "640");
  EXPECT_EQ(LookUp(VolumeMappings(), "音量降低90%"), "26");
  EXPECT_EQ(LookUp(VolumeMappings(), "音量增加7倍"), "2048");
}

// A disc item names its target and norm and nothing of an encoder; its output
// name ends in the norm. Every other item is no disc and keeps its name.
TEST(MappingTables, DiscItemsCarryTargetNormAndSuffix) {
  int discs = 0;
  for (const TVideoEncoderMapping& row : VideoEncoderMappings()) {
    SCOPED_TRACE(row.Item);
    // IsDisc splits the rows. A disc row's suffix is "_" plus its norm, e.g. norm "PAL" gives
    // "_PAL.mpg". Its item text contains the norm, as "PAL_DVD视频压缩器" does.
    if (row.IsDisc()) {
      ++discs;
      EXPECT_TRUE(row.Target == "dvd" || row.Target == "svcd" || row.Target == "vcd");
      EXPECT_TRUE(row.Norm == "PAL" || row.Norm == "NTSC");
      EXPECT_EQ(row.FileNameSuffix, "_" + std::string(row.Norm) + ".mpg");
      EXPECT_TRUE(row.VideoCodec.empty());
      EXPECT_NE(row.Item.find(row.Norm), std::string_view::npos);
    } else {
      EXPECT_TRUE(row.Norm.empty());
      EXPECT_TRUE(row.FileNameSuffix.empty());
    }
  }
  // Guards against the loop passing on a table with no disc rows at all.
  EXPECT_GT(discs, 0);
  // The search is by dialog item, not by codec value. "mpeg4" is a codec that profile 1 produces,
  // yet no item reads that way, so the search returns null.
  EXPECT_EQ(FindVideoEncoderMapping("mpeg4"), nullptr);
}

// An empty string means the field is set to empty: the 无 and keep-original items map to "". LookUp
// returns nullopt when there is no row, as for "44100", and such an item is copied instead.
TEST(MappingTables, ChannelsAspectRatesAndClears) {
  EXPECT_EQ(LookUp(ChannelMappings(), "立体声"), "2");
  EXPECT_EQ(LookUp(ChannelMappings(), "单声道"), "1");
  EXPECT_EQ(LookUp(AspectMappings(), "普通视频4:3模式"), "4:3");
  EXPECT_EQ(LookUp(AspectMappings(), "宽屏视频16:9模式"), "16:9");
  EXPECT_EQ(LookUp(AspectMappings(), "无"), "");
  EXPECT_EQ(LookUp(SampleRateMappings(), "自动音频采样率"), "AUTO");
  EXPECT_EQ(LookUp(SampleRateMappings(), "44100"), std::nullopt);
  EXPECT_EQ(LookUp(ResolutionMappings(), "保持原分辨率"), "");
  EXPECT_EQ(LookUp(ResolutionMappings(), "无"), "");
  EXPECT_EQ(LookUp(FrameRateMappings(), "保持原帧速率"), "");
  EXPECT_EQ(LookUp(FrameRateMappings(), "无"), "");
}

// ---- Bit rates ------------------------------------------------------------

TEST(BitRates, Audio) {
  // Audio items are kilobits per second and may be fractional. The value is bits per second as an
  // integer: "4.75" gives 4750, "0.0005" gives 1, "1.2344" gives 1234. The automatic item gives
  // -1000. Empty, letters, or a malformed decimal like "1..2" give nullopt.
  const std::pair<std::string_view, std::optional<int>> cases[] = {
      {"4.75", 4750},
      {"7.95", 7950},
      {"5.15", 5150},
      {"5.9", 5900},
      {"6.7", 6700},
      {"7.4", 7400},
      {"10.2", 10200},
      {"12.2", 12200},
      {"12", 12000},
      {"5", 5000},
      {"128", 128000},
      {"320", 320000},
      {"自动音频比特率", -1000},
      {"0.0005", 1},
      {"1.2344", 1234},
      {"1.2345", 1235},  // rounded to an integer
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"1.x", std::nullopt},
      {"1..2", std::nullopt},
  };
  for (const auto& [item, value] : cases) EXPECT_EQ(AudioBitRateOf(item), value) << item;
}

TEST(BitRates, Video) {
  // The leading integer before "kbps" is taken times 1000, and any text after it, spaced or not,
  // is ignored: "192 kbps (超低质量)" gives 192000. 无 gives -1000. A missing or non-numeric number
  // gives nullopt, as does "fast".
  const std::pair<std::string_view, std::optional<int>> cases[] = {
      {"1200 kbps(很高质量)", 1200000},
      {"8 kbps", 8000},
      {"无", -1000},
      {"816 kbps(高质量)", 816000},
      {"192 kbps (超低质量)", 192000},
      {"9000 kbps(极高质量)", 9000000},
      {"600 kbps", 600000},
      {"kbps", std::nullopt},
      {"fast", std::nullopt},
      {"x kbps", std::nullopt},
  };
  for (const auto& [item, value] : cases) EXPECT_EQ(VideoBitRateOf(item), value) << item;
}

// ---- Filters and disc names --------------------------------------------------

TEST(Filters, ChainInFixedOrder) {
  // The three ticks stand for horizontal flip, vertical flip and negative. The chain joins the
  // ticked ones with commas, always in that order, and is empty when none is ticked; all eight
  // combinations are listed.
  const std::pair<std::array<bool, 3>, std::string_view> cases[] = {
      {{false, false, false}, ""},           {{true, false, false}, "hflip"},
      {{false, true, false}, "vflip"},       {{false, false, true}, "negate"},
      {{true, true, false}, "hflip,vflip"},  {{true, false, true}, "hflip,negate"},
      {{false, true, true}, "vflip,negate"}, {{true, true, true}, "hflip,vflip,negate"},
  };
  for (const auto& [ticked, chain] : cases) EXPECT_EQ(VideoFilterChain(ticked), chain);
  // The label table is indexed by the same enumerators as the tick array, so tick i and label i
  // describe the same filter.
  EXPECT_EQ(VideoFilterMappings()[vfHorizontalFlip].Label, "视频图像水平翻转");
  EXPECT_EQ(VideoFilterMappings()[vfVerticalFlip].Label, "视频图像垂直翻转");
  EXPECT_EQ(VideoFilterMappings()[vfNegative].Label, "视频显示底片效果");
}

TEST(DiscName, SuffixReplacesTheExtension) {
  // The suffix replaces only the file name's last extension, so "a.b.mpg" keeps "a.b". A dot in a
  // directory name is not taken as an extension, so "/o.d/clip" simply gains the suffix. Doubled
  // slashes are kept as given.
  EXPECT_EQ(DiscOutputFileName("/out/clip.mpg", "_PAL.mpg"), "/out/clip_PAL.mpg");
  EXPECT_EQ(DiscOutputFileName("/out/clip.mpg", "_NTSC.mpg"), "/out/clip_NTSC.mpg");
  EXPECT_EQ(DiscOutputFileName("/o.d/clip", "_PAL.mpg"), "/o.d/clip_PAL.mpg");
  EXPECT_EQ(DiscOutputFileName("/out//a.b.mpg", "_PAL.mpg"), "/out//a.b_PAL.mpg");
}

// ---- Cut window -----------------------------------------------------------

TEST(CutWindow, KeyFilter) {
  // Accepts ASCII digits plus the control codes 8 (backspace) and 13 (carriage return). Letters,
  // space, minus, dot, colon, a fullwidth digit, 127 and tab are rejected.
  for (char32_t k = U'0'; k <= U'9'; ++k) EXPECT_TRUE(TimeFieldAcceptsKey(k));
  EXPECT_TRUE(TimeFieldAcceptsKey(8));
  EXPECT_TRUE(TimeFieldAcceptsKey(13));
  for (char32_t k : {U'a', U' ', U'-', U'.', U':', U'０', char32_t{127}, char32_t{9}})
    EXPECT_FALSE(TimeFieldAcceptsKey(k));
}

TEST(CutWindow, TimeReading) {
  // Fields are hours, minutes and seconds giving milliseconds: "1","2","5" gives (3600 + 120 + 5)
  // × 1000 = 3725000. Empty fields count as 0. Surrounding spaces pass, other non-digits including
  // a minus sign give nullopt. The 20-digit hours value is clamped to 999999999 hours in 64-bit
  // arithmetic.
  EXPECT_EQ(ReadTimeMs("00", "00", "10"), 10000);
  EXPECT_EQ(ReadTimeMs("0", "75", "0"), 4500000);  // minutes not limited to 59
  EXPECT_EQ(ReadTimeMs("1", "2", "5"), 3725000);
  EXPECT_EQ(ReadTimeMs("", "", ""), 0);
  EXPECT_EQ(ReadTimeMs(" 1", "0 ", "0"), 3600000);
  EXPECT_EQ(ReadTimeMs("1a", "0", "0"), std::nullopt);
  EXPECT_EQ(ReadTimeMs("-1", "0", "0"), std::nullopt);
  EXPECT_EQ(ReadTimeMs("99999999999999999999", "0", "0"), 999999999LL * 3600 * 1000);
}

TEST(CutWindow, NormalizeEmptyFields) {
  // Only empty fields become "00". Filled ones such as "5" and "1" are kept as written, not
  // padded.
  TCutFields f{"", "5", "", "1", "", ""};
  NormalizeCutFields(f);
  EXPECT_EQ(f, (TCutFields{"00", "5", "00", "1", "00", "00"}));
}

// One table row. Fields hold start hours, minutes, seconds, then stop hours, minutes, seconds.
// Duration is the source length in seconds as text. Refusal is the expected message, or none.
struct TCutCase {
  std::string_view Name;
  bool Enabled;
  TCutFields Fields;
  std::string_view Duration;
  std::optional<std::string_view> Refusal;
  std::string_view CutMode;  // expected after (on refusal: unchanged "Prev")
  int StartTime;
  int RecordTime;
};

// Record time is stop minus start: 10 s to 1 min gives 10000 and 60000 − 10000 = 50000. Stop may
// equal the duration but must be strictly after start, and six empty fields read as 0 to 0 and are
// refused. With the box clear the fields are not read, CutMode and StartTime reset, and RecordTime
// keeps 8. An empty duration skips its check, yet 600 h (2160000000 ms) is still refused as past
// 2147483647, while 596 h (2145600000) fits.
const TCutCase kCutCases[] = {
    {"10s to 1min of 120s",
     true,
     {"00", "00", "10", "00", "01", "00"},
     "120",
     std::nullopt,
     "Select",
     10000,
     50000},
    {"stop equal to duration",
     true,
     {"00", "00", "00", "00", "02", "00"},
     "120",
     std::nullopt,
     "Select",
     0,
     120000},
    {"one second more",
     true,
     {"00", "00", "00", "00", "02", "01"},
     "120",
     kCutStopAfterDurationMessage,
     "Prev",
     7,
     8},
    {"equal start and stop",
     true,
     {"00", "00", "30", "00", "00", "30"},
     "120",
     kCutStopNotAfterStartMessage,
     "Prev",
     7,
     8},
    {"start after stop",
     true,
     {"00", "01", "00", "00", "00", "30"},
     "120",
     kCutStopNotAfterStartMessage,
     "Prev",
     7,
     8},
    {"six empty fields",
     true,
     {"", "", "", "", "", ""},
     "120",
     kCutStopNotAfterStartMessage,
     "Prev",
     7,
     8},
    {"75 minutes",
     true,
     {"00", "00", "00", "0", "75", "0"},
     "4500",
     std::nullopt,
     "Select",
     0,
     4500000},
    {"75 minutes is past 4499 s",
     true,
     {"00", "00", "00", "0", "75", "0"},
     "4499",
     kCutStopAfterDurationMessage,
     "Prev",
     7,
     8},
    {"1min to 2min30",
     true,
     {"00", "01", "00", "00", "02", "30"},
     "3600",
     std::nullopt,
     "Select",
     60000,
     90000},
    {"box clear",
     false,
     {"00", "01", "00", "00", "00", "00"},
     "120",
     std::nullopt,
     "NoSelect",
     0,
     8},
    {"box clear, junk fields",
     false,
     {"x", "y", "", "", "", ""},
     "",
     std::nullopt,
     "NoSelect",
     0,
     8},
    {"no duration read: check skipped",
     true,
     {"00", "00", "00", "10", "00", "00"},
     "",
     std::nullopt,
     "Select",
     0,
     36000000},
    {"not a number",
     true,
     {"00", "0x", "00", "00", "01", "00"},
     "120",
     kTimeFieldDigitsOnlyMessage,
     "Prev",
     7,
     8},
    {"beyond 32-bit ms",
     true,
     {"00", "00", "00", "600", "00", "00"},
     "",
     kCutStopAfterDurationMessage,
     "Prev",
     7,
     8},
    {"just within 32-bit ms",
     true,
     {"00", "00", "00", "596", "00", "00"},
     "",
     std::nullopt,
     "Select",
     0,
     2145600000},
};

// Each case starts from the sentinels "Prev", 7 and 8, so a refusal can be seen to leave all three
// fields untouched.
TEST(CutWindow, Cases) {
  for (const auto& c : kCutCases) {
    SCOPED_TRACE(c.Name);
    TOptionSettings s;
    s.CutMode = "Prev";
    s.StartTime = 7;
    s.RecordTime = 8;
    // Returns the refusal text, or nullopt once the record has been updated.
    const auto refusal = ApplyCutWindow(TCutWindow{c.Enabled, c.Fields}, c.Duration, s);
    if (c.Refusal)
      EXPECT_EQ(refusal, std::string(*c.Refusal));
    else
      EXPECT_EQ(refusal, std::nullopt);
    EXPECT_EQ(s.CutMode, c.CutMode);
    EXPECT_EQ(s.StartTime, c.StartTime);
    EXPECT_EQ(s.RecordTime, c.RecordTime);
  }
}

TEST(CutWindow, DurationPrefill) {
  // The source length in microseconds becomes whole seconds with the fraction dropped, so 59999999
  // gives "59". It also fills the stop fields as two-digit hours, minutes and seconds, with wider
  // hours allowed, while the start fields stay "00". A negative length gives nothing.
  const struct {
    std::int64_t Us;
    std::string_view Duration, H, M, S;
  } cases[] = {
      {3725LL * 1000000, "3725", "01", "02", "05"},
      {36000LL * 1000000, "36000", "10", "00", "00"},
      {360000LL * 1000000, "360000", "100", "00", "00"},  // hours may have more digits
      {59999999, "59", "00", "00", "59"},                 // fractions dropped
      {0, "0", "00", "00", "00"},
  };
  for (const auto& c : cases) {
    const auto p = DurationPrefill(c.Us);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->SourceDuration, c.Duration);
    EXPECT_EQ(p->Fields,
              (TCutFields{"00", "00", "00", std::string(c.H), std::string(c.M), std::string(c.S)}));
  }
  EXPECT_EQ(DurationPrefill(-1), std::nullopt);
  // When the source could not be opened the stop fields stay empty while start still reads zero.
  EXPECT_EQ(FailedOpenCutFields(), (TCutFields{"00", "00", "00", "", "", ""}));
}

// ---- Assembly -------------------------------------------------------------

TSelection Preselected(int profile, std::string fill = "") {
  // Builds the dialog state a profile starts with and sets the output name the selection carries.
  // The empty default serves tests that ignore the output name.
  TSelection sel = PreselectedSelection(profile);
  sel.FillOutputFileName = std::move(fill);
  return sel;
}

TEST(Assembly, Profile1Preselected) {
  TOptionSettings s;
  // The preselected items of profile 1 map to mpeg4 with tag DX50 at 816 kbps, 4:3, MP3 at 128
  // kbps, 44100 Hz and stereo. Its keep items leave frame size and rate empty.
  ASSERT_EQ(ApplySelection(Preselected(1), s), std::nullopt);
  EXPECT_EQ(s.VideoCodec, "mpeg4");
  EXPECT_EQ(s.VideoTag, "DX50");
  EXPECT_EQ(s.VideoBitRate, 816000);
  EXPECT_EQ(s.FrameSize, "");
  EXPECT_EQ(s.FrameRate, "");
  EXPECT_EQ(s.Aspect, "4:3");
  EXPECT_EQ(s.VideoFilters, "");
  EXPECT_EQ(s.AudioCodec, "libmp3lame");
  EXPECT_EQ(s.AudioBitRate, 128000);
  EXPECT_EQ(s.SampleRate, "44100");
  EXPECT_EQ(s.Channels, "2");
  EXPECT_EQ(s.Volume, "256");
  EXPECT_EQ(s.Target, "");
  EXPECT_EQ(s.Format, "");
  EXPECT_FALSE(s.AudioOnly);
  EXPECT_EQ(s.CutMode, "NoSelect");
  EXPECT_EQ(s.StartTime, 0);
}

TEST(Assembly, ItemsCopiedAsTheyRead) {
  TOptionSettings s;
  ASSERT_EQ(ApplySelection(Preselected(4), s), std::nullopt);
  // No row matches this item, so it is copied whole, note included, rather than trimmed to the
  // size.
  EXPECT_EQ(s.FrameSize, "320*240 (PSP所有固件版本适用)");
  EXPECT_EQ(s.FrameRate, "29.97");
  EXPECT_EQ(s.VideoBitRate, 512000);
  EXPECT_EQ(s.VideoCodec, "mpeg4");
  EXPECT_EQ(s.VideoTag, "");
  EXPECT_EQ(s.AudioCodec, "libfaac");
  EXPECT_EQ(s.SampleRate, "24000");
  // The same record is reused with table items: 16:9 maps to "16:9", the 1.5-times volume to 640,
  // mono to "1", and this XviD item to tag XVID.
  TSelection sel = Preselected(2);
  sel.Items[olResolution] = "1280*720";
  sel.Items[olFrameRate] = "23.97";
  sel.Items[olAspect] = "宽屏视频16:9模式";
  sel.Items[olVolume] = "音量增加1.5倍";
  sel.Items[olChannels] = "单声道";
  sel.Items[olVideoEncoder] = "XviD 视频压缩器1";
  ASSERT_EQ(ApplySelection(sel, s), std::nullopt);
  EXPECT_EQ(s.FrameSize, "1280*720");
  EXPECT_EQ(s.FrameRate, "23.97");
  EXPECT_EQ(s.Aspect, "16:9");
  EXPECT_EQ(s.Volume, "640");
  EXPECT_EQ(s.Channels, "1");
  EXPECT_EQ(s.VideoTag, "XVID");
}

TEST(Assembly, AutomaticAudioOfProfile19) {
  TOptionSettings s;
  ASSERT_EQ(ApplySelection(Preselected(19), s), std::nullopt);
  // The automatic audio items give the engine's "AUTO" codec and sample rate and the not-set bit
  // rate -1000.
  EXPECT_EQ(s.AudioCodec, "AUTO");
  EXPECT_EQ(s.SampleRate, "AUTO");
  EXPECT_EQ(s.AudioBitRate, -1000);
  EXPECT_EQ(s.VideoCodec, "rv10");
}

TEST(Assembly, AmrProfile38) {
  TOptionSettings s;
  ASSERT_EQ(ApplySelection(Preselected(38), s), std::nullopt);
  EXPECT_EQ(s.AudioCodec, "libamr_nb");
  // The AMR item "7.4" is kilobits and becomes 7400 bits per second.
  EXPECT_EQ(s.AudioBitRate, 7400);
  EXPECT_EQ(s.SampleRate, "8000");
  EXPECT_EQ(s.Channels, "1");
  EXPECT_TRUE(s.AudioOnly);
}

struct TDiscCase {
  int Profile;
  std::string_view Encoder, Target, Norm, Output;
};
// Each disc profile offers a PAL and an NTSC encoder. The norm decides the suffix that replaces
// ".mpg".
constexpr TDiscCase kDiscCases[] = {
    {23, "PAL_DVD视频压缩器", "dvd", "PAL", "/out/clip_PAL.mpg"},
    {23, "NTSC_DVD视频压缩器", "dvd", "NTSC", "/out/clip_NTSC.mpg"},
    {24, "PAL_SVCD视频压缩器", "svcd", "PAL", "/out/clip_PAL.mpg"},
    {24, "NTSC_SVCD视频压缩器", "svcd", "NTSC", "/out/clip_NTSC.mpg"},
    {25, "PAL_VCD视频压缩器", "vcd", "PAL", "/out/clip_PAL.mpg"},
    {25, "NTSC_VCD视频压缩器", "vcd", "NTSC", "/out/clip_NTSC.mpg"},
};

TEST(Assembly, DiscTargets) {
  for (const auto& c : kDiscCases) {
    SCOPED_TRACE(c.Encoder);
    TOptionSettings s;
    // The record is seeded with an asf format and a DX50 tag so the test shows the disc selection
    // clears them.
    s.SourceFileName = "/v/clip.avi";
    s.ProfileIndex = c.Profile;
    s.Format = "asf";
    s.VideoTag = "DX50";
    // Builds the output name from the folder, the source's base name and the profile's extension:
    // "/v/clip.avi" under "/out" gives "/out/clip.mpg".
    ASSERT_TRUE(ApplyProfileFill("/out", s));
    EXPECT_EQ(s.OutputFileName, "/out/clip.mpg");
    // The filled name travels in the selection, and ApplySelection swaps its extension for the
    // encoder's norm suffix.
    TSelection sel = Preselected(c.Profile, s.OutputFileName);
    sel.Items[olVideoEncoder] = std::string(c.Encoder);
    // Vertical flip and negative are ticked, giving "vflip,negate".
    sel.Filters = {false, true, true};
    ASSERT_EQ(ApplySelection(sel, s), std::nullopt);
    EXPECT_EQ(s.Target, c.Target);
    EXPECT_EQ(s.Norm, c.Norm);
    EXPECT_EQ(s.OutputFileName, c.Output);
    EXPECT_EQ(s.VideoCodec, "");
    EXPECT_EQ(s.VideoTag, "");
    EXPECT_EQ(s.FrameSize, "");
    EXPECT_EQ(s.FrameRate, "");
    EXPECT_EQ(s.Aspect, "");
    // The profile's stereo item still applies: the disc's encoders take no more.
    EXPECT_EQ(s.Channels, "2");
    EXPECT_EQ(s.SampleRate, "");
    EXPECT_EQ(s.Format, "");
    EXPECT_EQ(s.VideoBitRate, -1000);
    EXPECT_EQ(s.AudioBitRate, -1000);
    // Audio encoder, filters and volume still come from the dialog.
    EXPECT_EQ(s.AudioCodec, "libmp3lame");
    EXPECT_EQ(s.VideoFilters, "vflip,negate");
    EXPECT_EQ(s.Volume, "256");
  }
}

TEST(Assembly, AudioOnlyProfile29) {
  TOptionSettings s;
  s.VideoCodec = "mpeg4";
  s.FrameSize = "640*480";
  s.FrameRate = "25.00";
  s.Aspect = "16:9";
  s.VideoBitRate = 816000;
  s.Target = "dvd";
  // The values seeded above stand for an earlier run. The audio-only profile clears codec, size,
  // rate, aspect and disc target, and returns the video bit rate to -1000.
  ASSERT_EQ(ApplySelection(Preselected(29), s), std::nullopt);
  EXPECT_EQ(s.VideoCodec, "");
  EXPECT_EQ(s.FrameSize, "");
  EXPECT_EQ(s.FrameRate, "");
  EXPECT_EQ(s.Aspect, "");
  EXPECT_EQ(s.VideoBitRate, -1000);
  EXPECT_TRUE(s.AudioOnly);
  EXPECT_EQ(s.Target, "");
  EXPECT_EQ(s.AudioCodec, "libmp3lame");
  EXPECT_EQ(s.SampleRate, "48000");
}

TEST(Assembly, FormatsMovAndAsf) {
  TOptionSettings s;
  s.SourceFileName = "/v/clip.avi";
  s.ProfileIndex = 21;
  // ApplyProfileFill runs before each profile so the output name carries that profile's extension.
  // Profile 21 gives mov with an empty video codec.
  ApplyProfileFill("/out", s);
  ASSERT_EQ(ApplySelection(Preselected(21, s.OutputFileName), s), std::nullopt);
  EXPECT_EQ(s.Format, "mov");
  EXPECT_EQ(s.VideoCodec, "");
  EXPECT_EQ(s.AudioCodec, "libfaac");

  // The record carries over from profile 21. Profile 27 gives asf with msmpeg4 and wmav2, and its
  // second audio item maps to wmav1.
  s.ProfileIndex = 27;
  ApplyProfileFill("/out", s);
  ASSERT_EQ(ApplySelection(Preselected(27, s.OutputFileName), s), std::nullopt);
  EXPECT_EQ(s.Format, "asf");
  EXPECT_EQ(s.VideoCodec, "msmpeg4");
  EXPECT_EQ(s.AudioCodec, "wmav2");
  TSelection sel = Preselected(27, s.OutputFileName);
  sel.Items[olAudioEncoder] = "ASF音频编码器2";
  ASSERT_EQ(ApplySelection(sel, s), std::nullopt);
  EXPECT_EQ(s.AudioCodec, "wmav1");
}

TEST(Assembly, UnmatchedOrUnselectedItemsLeaveFields) {
  TOptionSettings before;
  before.Channels = "6";
  before.AudioCodec = "dts";
  before.Volume = "300";
  before.Aspect = "2.35";
  before.VideoCodec = "vp8";
  before.VideoBitRate = 5;
  before.AudioBitRate = 6;
  before.FrameSize = "1*1";
  before.VideoTag = "ABCD";
  // Items with no row, or left empty, such as 5.1声道, VP8, "fast" or "", keep each seeded field as
  // it was instead of clearing it. VideoTag is the exception.
  TSelection sel = Preselected(1);
  sel.Items[olChannels] = "5.1声道";
  sel.Items[olAudioEncoder] = "";
  sel.Items[olVolume] = "更响";
  sel.Items[olAspect] = "";
  sel.Items[olVideoEncoder] = "VP8";
  sel.Items[olVideoBitRate] = "fast";
  sel.Items[olAudioBitRate] = "";
  sel.Items[olResolution] = "";
  TOptionSettings s = before;
  ASSERT_EQ(ApplySelection(sel, s), std::nullopt);
  EXPECT_EQ(s.Channels, "6");
  EXPECT_EQ(s.AudioCodec, "dts");
  EXPECT_EQ(s.Volume, "300");
  EXPECT_EQ(s.Aspect, "2.35");
  EXPECT_EQ(s.VideoCodec, "vp8");
  EXPECT_EQ(s.VideoBitRate, 5);
  EXPECT_EQ(s.AudioBitRate, 6);
  EXPECT_EQ(s.FrameSize, "1*1");
  EXPECT_EQ(s.VideoTag, "");  // the video tag starts empty on every press
}

TEST(Assembly, RefusedThenCorrectedGivesTheSameAsOnePress) {
  TOptionSettings s;
  s.SourceFileName = "/v/clip.avi";
  s.ProfileIndex = 23;
  ApplyProfileFill("/out", s);
  // The box is ticked with start and stop both at 10 s, so the first call is refused. Changing
  // stop minutes to "01" makes stop 70 s and record time 70000 − 10000 = 60000.
  TSelection sel = Preselected(23, s.OutputFileName);
  sel.Filters = {true, true, true};
  sel.SourceDuration = "120";
  sel.Cut = {true, {"00", "00", "10", "00", "00", "10"}};
  TOptionSettings refused = s;
  EXPECT_EQ(ApplySelection(sel, refused), std::string(kCutStopNotAfterStartMessage));
  EXPECT_EQ(refused.CutMode, "NoSelect");
  sel.Cut.Fields[cfStopMinutes] = "01";
  ASSERT_EQ(ApplySelection(sel, refused), std::nullopt);
  TOptionSettings once = s;
  ASSERT_EQ(ApplySelection(sel, once), std::nullopt);
  // Applying to the refused record must give exactly what one call on the original gives. The
  // output name comes from the selection each time, so the "_PAL" suffix is not added twice.
  EXPECT_EQ(refused, once);
  EXPECT_EQ(once.VideoFilters, "hflip,vflip,negate");
  EXPECT_EQ(once.OutputFileName, "/out/clip_PAL.mpg");
  EXPECT_EQ(once.StartTime, 10000);
  EXPECT_EQ(once.RecordTime, 60000);
  EXPECT_EQ(once.CutMode, "Select");
}

TEST(Assembly, InvalidProfile) {
  TOptionSettings s;
  s.Channels = "6";
  // Profile 0 is refused with the no-profile message and the record is left untouched. A valid
  // profile applied afterwards works normally.
  EXPECT_EQ(ApplySelection(PreselectedSelection(0), s), std::string(kNoProfileMessage));
  EXPECT_EQ(s.Channels, "6");
  EXPECT_EQ(ApplySelection(Preselected(1), s), std::nullopt);
  EXPECT_EQ(s.Channels, "2");
}

// Today's formats: the quality items run each encoder's constant-quality
// mode (no bit rate), a bit-rate item gives a bit rate and no quality
// setting; the MP4 profiles put the index in front; H.264 stays 8-bit 4:2:0.
TEST(Assembly, TodaysProfilesGiveEncoderSettings) {
  // EncoderOptions holds newline-separated key=value lines. A quality item resets the bit rate to
  // kBitRateNotSet and adds crf: for profile 39, the default gives 26 and 高画质 gives 22. A kbps
  // item sets the bit rate with no crf. Profile 43 gives scodec=copy, and profile 44 sets no codec
  // or options.
  struct TCase {
    int Profile;
    std::string_view Encoder, BitRate;  // empty: the preselected item
    std::string_view Codec, Tag;
    int VideoBitRate;
    std::string_view Options;
  } const cases[] = {
      {39, "", "", "libx265", "hvc1", kBitRateNotSet, "preset=fast\ncrf=26\nmovflags=+faststart"},
      {39, "", "高画质", "libx265", "hvc1", kBitRateNotSet,
       "preset=fast\ncrf=22\nmovflags=+faststart"},
      {39, "", "2000 kbps", "libx265", "hvc1", 2000000, "preset=fast\nmovflags=+faststart"},
      {39, "H264/AVC高清视频压缩器", "节省空间", "libx264", "", kBitRateNotSet,
       "pix_fmt=yuv420p\ncrf=28\nmovflags=+faststart"},
      {40, "", "", "libvpx-vp9", "", kBitRateNotSet, "cpu-used=4\nrow-mt=1\ncrf=31"},
      {40, "AV1视频压缩器(SVT-AV1)", "", "libsvtav1", "", kBitRateNotSet, "preset=8\ncrf=35"},
      {41, "", "节省空间", "libsvtav1", "", kBitRateNotSet, "preset=8\ncrf=42"},
      {41, "AV1视频压缩器(libaom)", "", "libaom-av1", "", kBitRateNotSet,
       "cpu-used=6\nrow-mt=1\ncrf=35"},
      {42, "", "", "libx264", "", kBitRateNotSet, "pix_fmt=yuv420p\ncrf=23\nmovflags=+faststart"},
      {43, "", "", "copy", "", kBitRateNotSet, "scodec=copy"},
      {44, "", "", "", "", kBitRateNotSet, ""},
      // A device profile's H.264 gets the 8-bit format and nothing else.
      {15, "", "", "libx264", "", 600000, "pix_fmt=yuv420p"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Profile) + " " + std::string(c.Encoder) + " " +
                 std::string(c.BitRate));
    TSelection sel = Preselected(c.Profile);
    if (!c.Encoder.empty()) sel.Items[olVideoEncoder] = c.Encoder;
    if (!c.BitRate.empty()) sel.Items[olVideoBitRate] = c.BitRate;
    TOptionSettings s;
    // The seeded bit rate shows that the quality items clear an earlier value rather than keeping
    // it.
    s.VideoBitRate = 500000;  // left from an earlier choice
    ASSERT_EQ(ApplySelection(sel, s), std::nullopt);
    EXPECT_EQ(s.VideoCodec, c.Codec);
    EXPECT_EQ(s.VideoTag, c.Tag);
    EXPECT_EQ(s.VideoBitRate, c.VideoBitRate);
    EXPECT_EQ(s.EncoderOptions, c.Options);
  }
}

// The "keep" items leave the source's value: no field is set.
TEST(Assembly, TodaysKeepItemsSetNothing) {
  // The keep items of profile 39 set frame size, rate, sample rate, channels and aspect to empty,
  // so the engine keeps the source's values.
  TOptionSettings s;
  s.FrameSize = "640*480";
  s.FrameRate = "25";
  s.SampleRate = "22050";
  s.Channels = "1";
  s.Aspect = "4:3";
  ASSERT_EQ(ApplySelection(Preselected(39), s), std::nullopt);
  EXPECT_EQ(s.FrameSize, "");
  EXPECT_EQ(s.FrameRate, "");
  EXPECT_EQ(s.SampleRate, "");
  EXPECT_EQ(s.Channels, "");
  EXPECT_EQ(s.Aspect, "");
  EXPECT_EQ(s.VideoFilters, "");
  // Opus runs at 48 kHz; "立体声" still asks for stereo.
  TSelection sel = Preselected(40);
  sel.Items[olChannels] = "立体声";
  ASSERT_EQ(ApplySelection(sel, s), std::nullopt);
  EXPECT_EQ(s.SampleRate, "48000");
  EXPECT_EQ(s.Channels, "2");
  EXPECT_EQ(s.AudioCodec, "libopus");
}

// A copied picture passes no filter: ticking one is refused, not ignored.
TEST(Assembly, CopiedPictureRefusesFilters) {
  for (TVideoFilter f : {vfHorizontalFlip, vfVerticalFlip, vfNegative}) {
    // Profile 43 copies the picture. Each single ticked filter gets kCopyWithFiltersMessage, and
    // after unticking, the same record is accepted with an empty chain.
    TSelection sel = Preselected(43);
    sel.Filters[f] = true;
    TOptionSettings s;
    EXPECT_EQ(ApplySelection(sel, s), std::string(kCopyWithFiltersMessage));
    sel.Filters[f] = false;
    EXPECT_EQ(ApplySelection(sel, s), std::nullopt);
    EXPECT_EQ(s.VideoFilters, "");
  }
}

// A height item scales before the ticked filters and sets no frame size.
TEST(Assembly, HeightItemsScaleBeforeTheFilters) {
  // A height item prepends a scale filter. Width -2 keeps the aspect with an even width, and the
  // height is the smaller of the target and the source height rounded down to even. For example,
  // 1080p on a 721-line source gives min(1080, 720) = 720, so nothing is upscaled.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"保持原分辨率", "hflip"},
      {"2160p (不放大)", "scale=-2:'min(2160,trunc(ih/2)*2)',hflip"},
      {"1080p (不放大)", "scale=-2:'min(1080,trunc(ih/2)*2)',hflip"},
      {"720p (不放大)", "scale=-2:'min(720,trunc(ih/2)*2)',hflip"},
      {"480p (不放大)", "scale=-2:'min(480,trunc(ih/2)*2)',hflip"},
  };
  for (const auto& [item, filters] : cases) {
    SCOPED_TRACE(item);
    TSelection sel = Preselected(42);
    sel.Items[olResolution] = item;
    sel.Filters[vfHorizontalFlip] = true;
    TOptionSettings s;
    ASSERT_EQ(ApplySelection(sel, s), std::nullopt);
    EXPECT_EQ(s.FrameSize, "");
    EXPECT_EQ(s.VideoFilters, filters);
  }
  // With no filter ticked the chain is the scale filter alone, with no trailing comma.
  TSelection sel = Preselected(42);
  sel.Items[olResolution] = "720p (不放大)";
  TOptionSettings s;
  ASSERT_EQ(ApplySelection(sel, s), std::nullopt);
  EXPECT_EQ(s.VideoFilters, "scale=-2:'min(720,trunc(ih/2)*2)'");
}

// Every profile with its preselected items is accepted and gives values from the
// record's value sets.
TEST(Assembly, EveryProfilePreselectedGivesRecordValues) {
  // The allowed codec values. Empty means no video codec is set, and "copy" passes the stream
  // through.
  const std::set<std::string_view> codecs = {
      "",     "mpeg4", "msmpeg4",    "libxvid", "libx264",    "h263",      "mjpeg", "rv10",
      "rv20", "wmv2",  "mpeg1video", "libx265", "libvpx-vp9", "libsvtav1", "copy"};
  const std::set<std::string_view> audio = {"",          "libmp3lame", "flac",    "libfaac",
                                            "ac3",       "wmav2",      "wmav1",   "libvorbis",
                                            "libamr_nb", "AUTO",       "libopus", "copy"};
  for (const TProfile& p : Profiles()) {
    SCOPED_TRACE(p.Index);
    TOptionSettings s;
    s.SourceFileName = "/v/in.avi";
    s.ProfileIndex = p.Index;
    // Every profile must fill and accept its own preselected items. Disc profiles end in
    // "_PAL.mpg", so their preselected encoder carries the PAL norm.
    ASSERT_TRUE(ApplyProfileFill("/out", s));
    ASSERT_EQ(ApplySelection(Preselected(p.Index, s.OutputFileName), s), std::nullopt);
    EXPECT_TRUE(codecs.contains(s.VideoCodec)) << s.VideoCodec;
    EXPECT_TRUE(audio.contains(s.AudioCodec)) << s.AudioCodec;
    EXPECT_TRUE(s.Channels == "1" || s.Channels == "2" || s.Channels.empty());
    EXPECT_TRUE(s.Aspect == "4:3" || s.Aspect.empty());
    EXPECT_EQ(s.Volume, "256");
    EXPECT_EQ(s.AudioOnly, p.AudioOnly);
    EXPECT_EQ(s.Target, p.DiscTarget);
    EXPECT_EQ(s.CutMode, "NoSelect");
    const std::string ext = p.DiscTarget.empty() ? std::string(p.Extension) : "_PAL.mpg";
    EXPECT_EQ(s.OutputFileName, "/out/in" + ext);
  }
}

// The strip setting adds its line after the profile's own lines, once.
TEST(OptionMappingTest, StripTagsAddsItsLineOnce) {
  // The line map_metadata=-1 goes after the existing options on a new line, and a trailing newline
  // is not doubled. Nothing changes when strip is false or the line is already there, even at the
  // start.
  const struct {
    std::string before;
    bool strip;
    std::string after;
  } cases[] = {
      {"", false, ""},
      {"movflags=+faststart", false, "movflags=+faststart"},
      {"", true, "map_metadata=-1"},
      {"movflags=+faststart", true, "movflags=+faststart\nmap_metadata=-1"},
      {"preset=fast\n", true, "preset=fast\nmap_metadata=-1"},
      {"map_metadata=-1\npreset=fast", true, "map_metadata=-1\npreset=fast"},
  };
  for (const auto& c : cases) {
    TOptionSettings s;
    s.EncoderOptions = c.before;
    ApplyStripTags(c.strip, s);
    EXPECT_EQ(s.EncoderOptions, c.after) << c.before;
  }
}

}  // namespace
