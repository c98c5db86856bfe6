/*
 * Builds the command line's display texts from plain values. A UTF-8 text is measured in terminal
 * columns by decoding it character by character and looking each one up in a range table;
 * FitToWidth and PadToWidth cut and pad by that measure. Percent, Speed and RemainingMs derive the
 * progress numbers, using the snapshot's smoothed estimate whenever Estimated is set. Facts joins
 * those numbers into one string, and ProgressLine and PlainProgressLine put a bar or just the name
 * in front of it. ResultTable measures every cell to align its columns.
 */
#include "cli/display_format.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/printf.h"

namespace {

// Decodes one UTF-8 character at text[i]; advances i. Invalid bytes count as
// one character each.
char32_t NextChar(std::string_view text, std::size_t& i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  // The lead byte's high bits give the length under UTF-8: 110xxxxx means 2 bytes, 1110xxxx means
  // 3 and 11110xxxx means 4. A stray continuation byte or any other byte counts as 1.
  int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  // A sequence cut short by the end of the text counts as a single byte.
  if (i + length > text.size()) length = 1;
  // The mask keeps the lead byte's payload bits; for length 2 that is 0x7f >> 2 = 0x1f.
  char32_t code = length == 1 ? c : c & (0x7f >> length);
  for (int k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    // A byte that is not a continuation byte drops the sequence back to one byte, so the next call
    // resumes right after the lead byte.
    if ((next & 0xc0) != 0x80) {
      length = 1;
      code = c;
      break;
    }
    code = (code << 6) | (next & 0x3f);
  }
  i += length;
  return code;
}

struct TRange {
  char32_t First, Last;
};
// East Asian wide and full-width ranges.
constexpr TRange kWide[] = {
    {0x1100, 0x115f}, {0x2e80, 0x303e}, {0x3041, 0x33ff}, {0x3400, 0x4dbf},
    {0x4e00, 0x9fff}, {0xa000, 0xa4cf}, {0xac00, 0xd7a3}, {0xf900, 0xfaff},
    {0xfe30, 0xfe4f}, {0xff00, 0xff60}, {0xffe0, 0xffe6}, {0x20000, 0x3fffd},
};

int CharWidth(char32_t c) {
  // C0 controls, DEL and C1 controls take no column.
  if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return 0;
  for (const TRange& r : kWide)
    if (c >= r.First && c <= r.Last) return 2;
  return 1;
}

}  // namespace

int DisplayWidth(std::string_view text) {
  int width = 0;
  for (std::size_t i = 0; i < text.size();) width += CharWidth(NextChar(text, i));
  return width;
}

std::string FitToWidth(std::string_view text, int width) {
  if (DisplayWidth(text) <= width) return std::string(text);
  const std::string_view ellipsis = "...";
  // This is the room left for text in front of "...": width 10 leaves 7 columns.
  const int room = width - int(ellipsis.size());
  // Widths below 3 give that many dots, and a negative width gives "".
  if (room < 0) return std::string(ellipsis.substr(0, std::max(width, 0)));
  int used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    const int w = CharWidth(NextChar(text, next));
    // The loop stops before a character that would overflow, so a wide character is never split.
    // With room 7, "ab中文字" keeps "ab中文" (6 columns), because 字 would make 8.
    if (used + w > room) break;
    used += w;
    i = next;
  }
  return std::string(text.substr(0, i)) + std::string(ellipsis);
}

std::string PadToWidth(std::string_view text, int width) {
  std::string result(text);
  // A text already wider than `width` is returned unchanged.
  result.append(std::max(0, width - DisplayWidth(text)), ' ');
  return result;
}

std::string ClockText(std::int64_t ms) {
  if (ms < 0) return "--:--:--";
  // Milliseconds are truncated to whole seconds and hours are not capped: 3725500 ms gives
  // "01:02:05".
  const std::int64_t seconds = ms / 1000;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld",
                static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                static_cast<long long>(seconds % 60));
  return buffer;
}

std::string SizeText(std::int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  const char* units[] = {"KB", "MB", "GB", "TB"};
  double value = double(bytes) / 1024;
  int unit = 0;
  // The value is divided until it falls below 1024 or reaches TB. For 1572864 bytes, 1536 KB
  // becomes 1.5, printed as "1.5 MB".
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  return Printf("%.1f ", value) + units[unit];
}

std::optional<int> Percent(std::int64_t currentMs, std::int64_t totalMs) {
  if (totalMs <= 0) return std::nullopt;
  // A negative current counts as 0, overshoot is capped at 100, and integer division rounds down:
  // 299 of 1000 gives 29.
  const std::int64_t p = std::max<std::int64_t>(currentMs, 0) * 100 / totalMs;
  return int(std::min<std::int64_t>(p, 100));
}

std::optional<double> Speed(const TProgressSnapshot& p) {
  // With an estimate, its value is returned even when it is unset, with no fallback to the
  // average.
  if (p.Estimated) return p.EstimatedSpeed;
  if (p.ElapsedMs <= 0) return std::nullopt;
  // This is media milliseconds per wall millisecond: 30000 ms converted in 12000 ms gives 2.5.
  return double(std::max<std::int64_t>(p.CurrentMs, 0)) / double(p.ElapsedMs);
}

std::optional<std::int64_t> RemainingMs(const TProgressSnapshot& p) {
  if (p.Estimated) return p.EstimatedRemainingMs;
  const auto speed = Speed(p);
  if (p.TotalMs <= 0 || !speed || *speed <= 0) return std::nullopt;
  // The media time still left, divided by the speed: 18000 ms left at 2.5 gives 7200 ms.
  const std::int64_t left = std::max<std::int64_t>(p.TotalMs - p.CurrentMs, 0);
  return std::int64_t(double(left) / *speed);
}

namespace {

// "40%  00:00:12 / 00:00:30  2.5x  ETA 00:00:07" with `gap` between items.
// The bar's line pads the percentage so that the facts keep their columns.
std::string Facts(const TProgressSnapshot& p, const std::string& gap, bool padded) {
  const auto percent = Percent(p.CurrentMs, p.TotalMs);
  std::string text = percent ? Printf(padded ? "%3.0f%%" : "%.0f%%", double(*percent))
                             : std::string(padded ? "  ?%" : "?%");
  // An unknown total is shown as "--:--:--".
  text += gap + ClockText(p.CurrentMs) + " / " + ClockText(p.TotalMs > 0 ? p.TotalMs : -1);
  const auto speed = Speed(p);
  text += gap + (speed ? Printf("%.1fx", *speed) : std::string("-x"));
  const auto left = RemainingMs(p);
  text += gap + "ETA " + ClockText(left ? *left : -1);
  return text;
}

}  // namespace

std::string ProgressLine(const TProgressSnapshot& p, int width) {
  constexpr int kBarCells = 20;
  // The bar fills percent × 20 / 100 cells, so 40% gives 8 "#" and 12 "-".
  const int filled = Percent(p.CurrentMs, p.TotalMs).value_or(0) * kBarCells / 100;
  std::string bar = "[" + std::string(filled, '#') + std::string(kBarCells - filled, '-') + "]";
  const std::string tail = " " + bar + " " + Facts(p, "  ", true);
  // The name gets whatever columns the tail leaves, but at least 8. The whole line is fitted once
  // more, so on a narrow terminal the tail's end is what gets cut to "...".
  const int nameRoom = std::max(8, width - DisplayWidth(tail));
  return FitToWidth(FitToWidth(p.Name, nameRoom) + tail, width);
}

std::string PlainProgressLine(const TProgressSnapshot& p) {
  return p.Name + ": " + Facts(p, " ", false);
}

std::string ResultTable(const std::vector<TResultRow>& rows) {
  const std::string headers[4] = {"文件", "状态", "输出", "大小"};
  std::vector<std::array<std::string, 4>> cells;
  for (const TResultRow& r : rows)
    cells.push_back(
        {r.File, r.Status, r.Output.empty() ? "-" : r.Output, r.Size ? SizeText(*r.Size) : "-"});
  int widths[4];
  for (int c = 0; c < 4; ++c) {
    widths[c] = DisplayWidth(headers[c]);
    for (const auto& row : cells) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
  }
  const auto line = [&](const std::string* texts) {
    std::string text;
    for (int c = 0; c < 4; ++c)
      text += (c ? "  " : "") + (c < 3 ? PadToWidth(texts[c], widths[c]) : texts[c]);
    return text + "\n";
  };
  std::string table = line(headers);
  // The rule spans the four column widths plus the three two-space gaps, hence the 6.
  table += std::string(widths[0] + widths[1] + widths[2] + widths[3] + 6, '-') + "\n";
  for (const auto& row : cells) table += line(row.data());
  return table;
}
