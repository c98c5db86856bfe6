// The records by which a converter component's owner describes a task's
// input and output. Every field's default means "not given"; only given
// values reach the engine (task_records_apply.h).
#pragma once

#include <cstdint>
#include <string>

// Metadata of an output.
struct TStreamInfo {
  // A date-time as days since 1899-12-30 in local time, the fraction being
  // the time of day; -1 none, exactly 0 "now".
  double Timestamp = -1.0;
  int Year = -1;
  int Track = -1;
  std::string Title;
  std::string Author;
  std::string CopyrightText;
  std::string Comment;
  std::string Album;
  std::string Genre;
};

struct TInputOptions {
  std::string FileName;  // UTF-8; filled from AddInput's file name when empty
  std::string FileFormat;
  int StartTimeMs = -1;
  std::int64_t StartTimeUs = -1;
  int ProgramId = -1;
  std::string ExtOptions;  // option-list text
};

struct TOutputOptions {
  std::string FileName;  // UTF-8; filled from SetOutput's file name when empty
  std::string FileFormat;
  int PacketSize = -1;
  int MuxRate = -1;
  float MuxDelay = -1.0f;    // s
  float MuxPreload = -1.0f;  // s
  std::string AudioCodec;
  bool DisableAudio = false;
  int AudioVolume = -1;
  int AudioChannels = -1;
  int AudioSampleRate = -1;
  int AudioBitrate = -1;
  int AudioBitrateTolerance = -1;
  std::string AudioLanguage;
  int AudioSyncMethod = 0;
  std::string AudioTag;
  std::string VideoCodec;
  bool DisableVideo = false;
  std::string FrameRate;
  std::string FrameSize;
  std::string FrameAspectRatio;
  int CropTop = -1, CropBottom = -1, CropLeft = -1, CropRight = -1;
  int PadTop = -1, PadBottom = -1, PadLeft = -1, PadRight = -1;
  int PadColor = 0;  // red in the lowest byte, green next, blue in the third
  int GroupSize = -1;
  int VideoBitrate = -1;
  int VideoMaxRate = -1;
  int VideoMinRate = -1;
  int VideoBitrateTolerance = -1;
  int VideoBufSize = -1;
  int VideoSyncMethod = -1;
  std::string VideoTag;
  std::string VideoFilters;
  bool DisableSubtitle = false;
  std::string SubtitleLanguage;
  bool CopyTimestamp = false;
  int StartTimeMs = -1;
  std::int64_t StartTimeUs = -1;
  int DurationMs = -1;
  std::int64_t DurationUs = -1;
  TStreamInfo Info;
  int Target = 0;               // 1 "vcd", 2 "svcd", 3 "dvd"; else none
  int TargetNorm = 0;           // 1 "pal", 2 "ntsc"; else "auto"
  int TargetFrameStandard = 1;  // 1 "pal"; else "ntsc": the norm "auto" falls back to
  bool CustomHook = false;
  bool BeforeHook = false;
  std::string HookTimeRanges;  // "start-end" in ms, comma-separated
  bool Join = false;
  std::string ExtOptions;  // option-list text
};
