// Texts of the progress display and of the result table.
#include <gtest/gtest.h>

#include "cli/display_format.h"

namespace {

// Widths are counted in terminal columns: 完成 and the fullwidth Ｘ take two columns per character, é
// takes one, a tab takes none ("a\tb" is 2), and a lone byte that is not valid UTF-8 takes one.
TEST(DisplayFormat, WidthCountsWideCharactersTwice) {
  struct Case {
    const char* text;
    int width;
  } cases[] = {{"", 0},     {"clip.avi", 8}, {"完成", 4}, {"转换中...", 9},
               {"a\tb", 2}, {"Ｘ", 2},       {"é", 1},    {"\xff", 1}};
  for (const Case& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

// Whole characters are kept and "..." is appended within the width: at 9 columns, 视频文 uses 6 and
// the dots use 3. A width of 2, narrower than the dots, gives only "..".
TEST(DisplayFormat, FittingNeverSplitsACharacter) {
  EXPECT_EQ(FitToWidth("clip.avi", 8), "clip.avi");
  EXPECT_EQ(FitToWidth("clip.avi", 7), "clip...");
  EXPECT_EQ(FitToWidth("视频文件名称", 8), "视频...");  // a third character would need 10 columns
  EXPECT_EQ(FitToWidth("视频文件名称", 9), "视频文...");
  EXPECT_EQ(FitToWidth("abcdef", 2), "..");
  // Padding is also counted in columns: 完成 is 4 wide, so two spaces make 6.
  EXPECT_EQ(PadToWidth("完成", 6), "完成  ");
}

// ClockText takes milliseconds and drops fractions, so 61500 gives one minute and one second.
// Hours are not wrapped, and a negative value means unknown. SizeText uses 1024-based units: 1536
// is 1.5 KB.
TEST(DisplayFormat, ClockSizeAndPercent) {
  EXPECT_EQ(ClockText(0), "00:00:00");
  EXPECT_EQ(ClockText(61500), "00:01:01");
  EXPECT_EQ(ClockText(3600000LL * 123 + 59000), "123:00:59");
  EXPECT_EQ(ClockText(-1), "--:--:--");
  EXPECT_EQ(SizeText(512), "512 B");
  EXPECT_EQ(SizeText(1536), "1.5 KB");
  EXPECT_EQ(SizeText(5LL * 1024 * 1024 * 1024), "5.0 GB");
  struct Case {
    std::int64_t current, total;
    std::optional<int> percent;
  } cases[] = {{30000, 120000, 25},
               {119999, 120000, 99},
               {130000, 120000, 100},
               {-5, 1000, 0},
               {5, 0, std::nullopt},
               {5, -1, std::nullopt},
               // Beyond 32-bit products: ten hours of output.
               {36000000, 72000000, 50}};
  for (const Case& c : cases) EXPECT_EQ(Percent(c.current, c.total), c.percent) << c.current;
}

TEST(DisplayFormat, SpeedAndRemainingTime) {
  // The snapshot's fields are the name, converted time, total time and elapsed time. Speed is
  // 20000 / 10000 = 2.0, and the time left is (60000 − 20000) / 2 = 20000 ms.
  const TProgressSnapshot p{"clip.avi", 20000, 60000, 10000};
  EXPECT_DOUBLE_EQ(*Speed(p), 2.0);
  EXPECT_EQ(RemainingMs(p), 20000);
  // Zero elapsed time gives no speed. An unknown total, or nothing converted yet, gives no
  // remaining time.
  EXPECT_EQ(Speed({"x", 100, 1000, 0}), std::nullopt);
  EXPECT_EQ(RemainingMs({"x", 100, -1, 1000}), std::nullopt);
  EXPECT_EQ(RemainingMs({"x", 0, 1000, 1000}), std::nullopt);
}

TEST(DisplayFormat, ProgressLines) {
  // 12000 of 30000 is 40%, or 8 of the 20 bar cells. The speed is 12000 / 4800 = 2.5x, and the ETA
  // is 18000 / 2.5 = 7200 ms, shown as 00:00:07.
  const TProgressSnapshot p{"clip.avi", 12000, 30000, 4800};
  EXPECT_EQ(ProgressLine(p, 200),
            "clip.avi [########------------]  40%  00:00:12 / 00:00:30  2.5x  ETA 00:00:07");
  EXPECT_EQ(PlainProgressLine(p), "clip.avi: 40% 00:00:12 / 00:00:30 2.5x ETA 00:00:07");
  const TProgressSnapshot unknown{"live.ts", 5000, -1, 0};
  EXPECT_EQ(PlainProgressLine(unknown), "live.ts: ?% 00:00:05 / --:--:-- -x ETA --:--:--");
  // A narrow terminal shortens the name first, and never exceeds its width.
  const TProgressSnapshot longName{"一个很长很长的视频文件名称.avi", 12000, 30000, 4800};
  for (int width : {40, 60, 80, 120}) {
    const std::string line = ProgressLine(longName, width);
    EXPECT_LE(DisplayWidth(line), width) << line;
    EXPECT_NE(line.find("40%"), std::string::npos) << line;
  }
}

TEST(DisplayFormat, TableAlignsByDisplayWidth) {
  const std::string table =
      ResultTable({{"a.avi", "完成", "/out/a.flac", 1536}, {"视频.avi", "失败", "", std::nullopt}});
  EXPECT_EQ(table,
            "文件      状态  输出         大小\n"
            "-----------------------------------\n"
            "a.avi     完成  /out/a.flac  1.5 KB\n"
            "视频.avi  失败  -            -\n");
}

}  // namespace
