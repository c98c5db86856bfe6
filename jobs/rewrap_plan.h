// Re-wrapping without re-encoding: which container the source's streams go
// into and the option lines that copy every one of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct AVFormatContext;

struct TRewrapPlan {
  // ".mp4" when every stream is of a codec MP4 players take, else ".mkv".
  std::string Extension;
  // Map lines in the output's stream order, then one new-stream line per
  // stream past the first of its kind; the MP4 index in front for MP4.
  std::string OptionLines;
  // A stream neither container can carry: its kind, number and codec. The
  // job is refused with it rather than writing a file without the stream.
  std::string Refusal;
  // Streams that are not pictures, sound or captions (fonts, data), which
  // no output stream can take: one line each for the log.
  std::vector<std::string> LeftOut;
};

inline constexpr std::string_view kRewrapDefaultExtension = ".mkv";
inline constexpr std::string_view kRewrapLeftOutLogPrefix =
    "快速转换封装只复制视频、音频和字幕流，这条流不复制: ";
inline constexpr std::string_view kRewrapRefusedMessage = "该流无法不重新编码地放入MKV文件: ";

TRewrapPlan PlanRewrap(const AVFormatContext& source);
