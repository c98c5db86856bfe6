// The queue list's columns and the row status texts.
#pragma once

#include <array>

enum TQueueColumn : int {
  qcNumber,        // 1-based position
  qcSource,        // full path of the source
  qcSourceFormat,  // source extension, upper case
  qcTargetFormat,  // output extension, upper case
  qcTime,          // converted seconds
  qcProgress,      // progress bar
  qcStatus,        // row status
};

struct TQueueColumnSpec {
  const char* Caption;
  int Width;
};

inline constexpr std::array<TQueueColumnSpec, 7> kQueueColumns{{
    {"序号", 40},
    {"视频源文件", 150},
    {"源格式", 60},
    {"目标格式", 60},
    {"当前时间", 100},
    {"转换进度", 150},
    {"状态", 64},
}};

inline constexpr int kQueueRowHeight = 20;
// Header font: the named face when installed, else the CJK font.
inline constexpr const char* kQueueHeaderFonts[] = {"宋体", "SimSun", "WenQuanYi Micro Hei"};
inline constexpr int kQueueHeaderPixelSize = 12;

enum TRowStatus : int { rsReady, rsConverting, rsPaused, rsStopped, rsFinished, rsFailed };

inline constexpr std::array<const char*, 6> kRowStatusTexts{
    "准备", "转换中...", "暂停", "停止", "完成", "失败",
};

// The time cell's suffix after the whole seconds.
inline constexpr const char* kSecondsSuffix = "   (秒)";
