// The queue list's columns and the row status texts.
#pragma once

#include <array>

#include "jobs/queue_model.h"

enum TQueueColumn : int {
  qcNumber,        // 1-based position
  qcSource,        // full path of the source
  qcSourceFormat,  // source extension, upper case
  qcTargetFormat,  // output extension, upper case
  qcTime,          // converted seconds
  qcProgress,      // progress bar
  qcStatus,        // row status
  qcOutput,        // output file name; the full path as its tooltip
  qcRemaining,     // speed and remaining time while converting
};

struct TQueueColumnSpec {
  const char* Caption;
  int Width;
};

inline constexpr std::array<TQueueColumnSpec, 9> kQueueColumns{{
    {"序号", 40},
    {"视频源文件", 150},
    {"源格式", 60},
    {"目标格式", 60},
    {"当前时间", 100},
    {"转换进度", 150},
    {"状态", 72},  // wide enough for "转换中..."
    {"输出文件", 130},
    {"剩余时间", 90},
}};

inline constexpr int kQueueRowHeight = 20;
// Header font: the named face when installed, else the CJK font.
inline constexpr const char* kQueueHeaderFonts[] = {"宋体", "SimSun", "WenQuanYi Micro Hei"};
inline constexpr int kQueueHeaderPixelSize = 12;

// The row statuses and their texts are the queue model's (TRowStatus).

// The time cell's suffix after the whole seconds.
inline constexpr const char* kSecondsSuffix = "   (秒)";
