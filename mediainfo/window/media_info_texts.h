// The sixteen texts of the media information window, derived from a probe's
// answers and its information text. Qt-free.
//
// Values a file does not have (no video or no audio stream, an unknown
// number, a frame rate with denominator 0) read kNoValue instead of
// fragments of other lines or -1.
#pragma once

#include <string>

#include "mediainfo/stream_info.h"

class TCustomAVProbe;

inline constexpr char kNoValue[] = "无";

struct TMediaInfoTexts {
  std::string FileName;
  std::string FormatName;
  std::string FormatLongName;
  std::string Report;  // the probe's information text
  std::string FileSizeText;
  std::string DurationText;
  std::string BitRateText;
  std::string VideoLine;
  std::string AudioLine;
  std::string SampleRateText;
  std::string ChannelsText;
  std::string AudioBitRateText;
  std::string VideoBitRateText;
  std::string WidthText;
  std::string HeightText;
  std::string FrameRateText;
  bool HasVideo = false;
  bool HasAudio = false;
};

// Values from the information text, each found only where the probe writes
// it: a label at the start of a line, a marker right after a stream line's
// head ("Stream #1(eng), 1/44100: Audio:"), never inside a file name or
// another line. " 1.00 KB\r\n", " 01:02:03" (milliseconds dropped),
// " 1234 Kbps", and the stream lines from "Video:" / "Audio:" up to their
// ", StartTime:" (or the end of the line).
std::string FileSizeTextOf(const std::string& report);
std::string DurationTextOf(const std::string& report);
std::string BitRateTextOf(const std::string& report);
// marker "Video:" or "Audio:"; kNoValue when the report has no such stream.
std::string StreamLineOf(const std::string& report, const std::string& marker);
// The report without its first line, "File Name: <fileName>", which may
// hold line breaks and labels of its own; the report as it is when it does
// not begin with that line.
std::string WithoutFileNameLine(const std::string& report, const std::string& fileName);

// Numbers as decimal text, kNoValue below 0; a bit rate in kbit/s (fraction
// dropped); a frame rate as "0.00".
std::string CountText(int value);
std::string KbpsText(int bitsPerSecond);
std::string FrameRateText(int num, int den);
// "单声道" for "1", "立体声" for "2", "<N>声道" ("6声道") for any other
// count, kNoValue when the count is unknown or not above 0.
std::string ChannelsLabelText(const std::string& channelsText);

// The file-name part (after the last "/") and its extension with the dot.
std::string FileNamePart(const std::string& fileName);
std::string ExtensionPart(const std::string& fileName);

// Fills the texts from the probe's loaded file (an empty probe gives empty
// report texts and kNoValue values).
TMediaInfoTexts MediaInfoTextsFromProbe(TCustomAVProbe& probe);
// The audio and video texts of the stream records.
void FillStreamTexts(const TAudioStreamInfo* audio, const TVideoStreamInfo* video,
                     TMediaInfoTexts& texts);
