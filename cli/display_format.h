// Texts of the command line's progress display and result table. Pure
// functions: the board (progress_board.h) decides when and where they go.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Terminal columns a UTF-8 text takes: two for East Asian wide characters
// (the Chinese status texts), none for control characters, one otherwise.
int DisplayWidth(std::string_view text);
// The text cut to at most `width` columns, never inside a character; a cut
// text ends in "...".
std::string FitToWidth(std::string_view text, int width);
// The text followed by blanks up to `width` columns.
std::string PadToWidth(std::string_view text, int width);

// "HH:MM:SS" of milliseconds (hours grow beyond two digits); "--:--:--" for a
// negative time.
std::string ClockText(std::int64_t ms);
// "512 B", "1.5 KB", "12.3 MB", "1.2 GB".
std::string SizeText(std::int64_t bytes);
// current × 100 / total in whole percent, kept within 0..100; nullopt when the
// total is unknown (0 or negative).
std::optional<int> Percent(std::int64_t currentMs, std::int64_t totalMs);

// One file's progress as the board knows it.
struct TProgressSnapshot {
  std::string Name;            // the file's name as shown
  std::int64_t CurrentMs = 0;  // output converted so far
  std::int64_t TotalMs = -1;   // output expected; <= 0 unknown
  std::int64_t ElapsedMs = 0;  // wall time since the file started
  // Speed and remaining time from a smoothed estimate (jobs/time_estimate.h)
  // instead of the average since the start; unset while it does not know.
  bool Estimated = false;
  std::optional<double> EstimatedSpeed{};
  std::optional<std::int64_t> EstimatedRemainingMs{};
};
// Media time converted per wall time; nullopt before any time has passed.
std::optional<double> Speed(const TProgressSnapshot& p);
// Wall time still needed at the present speed; nullopt when unknown.
std::optional<std::int64_t> RemainingMs(const TProgressSnapshot& p);

// "name [########------------]  40%  00:00:12 / 00:00:30  2.5x  ETA 00:00:07",
// fitted to `width` columns (the name is shortened first).
std::string ProgressLine(const TProgressSnapshot& p, int width);
// The same facts without a bar, for output that is not a terminal:
// "name: 40% 00:00:12 / 00:00:30 2.5x ETA 00:00:07".
std::string PlainProgressLine(const TProgressSnapshot& p);

// One row of the final table.
struct TResultRow {
  std::string File;
  std::string Status;                // "完成", "失败", "停止"
  std::string Output;                // empty: none
  std::optional<std::int64_t> Size;  // nullopt: no output file
};
// Header "文件 状态 输出 大小", a rule, one line per row; columns aligned by
// display width. Every line ends in "\n".
std::string ResultTable(const std::vector<TResultRow>& rows);
