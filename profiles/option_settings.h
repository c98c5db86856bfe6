// TOptionSettings: the main window's record of the user's choices for the file
// being added. Filled by the profile catalogue, the
// list fill of the option settings dialog and its "确定";
// read by the job builder. Plain data, no Qt.
#pragma once

#include <string>
#include <string_view>

// "Not set" markers of the record.
inline constexpr int kBitRateNotSet = -1000;            // VideoBitRate, AudioBitRate
inline constexpr std::string_view kAutoValue = "AUTO";  // AudioCodec, SampleRate
inline constexpr std::string_view kVolumeUnchanged = "256";
inline constexpr std::string_view kCutModeSelect = "Select";
inline constexpr std::string_view kCutModeNoSelect = "NoSelect";

// Fields in record order. Text fields are empty when not set.
struct TOptionSettings {
  int ProfileIndex = 0;        // 1..44; 0 = no profile chosen
  std::string SourceFileName;  // full path of the source
  std::string OutputFileName;  // full path of the output
  std::string VideoCodec;      // "mpeg4", "msmpeg4", "libxvid", ... or empty (engine option vcodec)
  std::string VideoTag;        // "DX50", "XVID" or empty (vtag)
  int VideoBitRate = kBitRateNotSet;  // bit/s, or -1000 (vb)
  std::string FrameSize;              // resolution item as listed, or empty (s)
  std::string FrameRate;              // frame-rate item as listed, or empty (r)
  std::string Aspect;                 // "4:3", "16:9" or empty (aspect)
  std::string VideoFilters;  // "hflip", "vflip", "negate" joined by ",", or empty (vfilters)
  std::string AudioCodec;    // "libmp3lame", ..., "AUTO" or empty (acodec)
  int AudioBitRate = kBitRateNotSet;      // bit/s, or -1000 = automatic (ab)
  std::string SampleRate;                 // decimal Hz, "AUTO" or empty (ar)
  std::string Channels;                   // "2", "1" or empty (ac)
  std::string Volume{kVolumeUnchanged};   // "0".."2048" in 1/256; "256" is unchanged (vol)
  std::string Target;                     // "vcd", "svcd", "dvd" or empty (target)
  std::string Norm;                       // "PAL", "NTSC" or empty
  std::string Format;                     // "mov", "asf" or empty (f)
  bool AudioOnly = false;                 // no video stream (vn)
  std::string CutMode{kCutModeNoSelect};  // "Select" or "NoSelect"
  int StartTime = 0;                      // ms, start of the cut window; 0 with "NoSelect"
  int RecordTime = 0;                     // ms, length of the cut window; read only with "Select"
  // Option-list lines ("name=value", one a line) for the chosen encoder and
  // the muxer: speed and constant-quality settings, "movflags=+faststart",
  // the pixel format. Empty for the profiles of their time.
  std::string EncoderOptions;

  bool operator==(const TOptionSettings&) const = default;
};
