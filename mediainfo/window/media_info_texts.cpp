#include "mediainfo/window/media_info_texts.h"

#include <cstdio>
#include <regex>

#include "mediainfo/av_probe.h"

namespace {

// The rest of the line that holds pos (without its line break).
size_t LineEnd(const std::string& text, size_t pos) {
  const size_t end = text.find_first_of("\r\n", pos);
  return end == std::string::npos ? text.size() : end;
}

// Text right after the first label up to the end of its line; npos-safe.
std::string AfterLabel(const std::string& report, const std::string& label, bool keepBreak) {
  const size_t at = report.find(label);
  if (at == std::string::npos) return {};
  const size_t begin = at + label.size();
  size_t end = LineEnd(report, begin);
  if (keepBreak && report.compare(end, 2, "\r\n") == 0) end += 2;
  return report.substr(begin, end - begin);
}

}  // namespace

std::string FileSizeTextOf(const std::string& report) {
  // The value with its line break, which is what lies before the next
  // line's "StartTime:"; never more than that one line.
  return AfterLabel(report, "File Size:", true);
}

std::string DurationTextOf(const std::string& report) {
  const std::string value = AfterLabel(report, "Duration:", false);
  // " hh:mm:ss.mmm" shows without its milliseconds; "N/A" as it is.
  static const std::regex kTime(R"( \d+:\d\d:\d\d\.\d{3})");
  if (std::regex_match(value, kTime)) return value.substr(0, value.size() - 4);
  return value;
}

std::string BitRateTextOf(const std::string& report) {
  return AfterLabel(report, "Bit Rate:", false);
}

std::string StreamLineOf(const std::string& report, const std::string& marker) {
  const size_t v = report.find(marker);
  if (v == std::string::npos) return kNoValue;
  const size_t lineEnd = LineEnd(report, v);
  const size_t s = report.find(", StartTime:", v);
  const size_t end = s == std::string::npos || s > lineEnd ? lineEnd : s;
  return report.substr(v, end - v);
}

std::string CountText(int value) { return value < 0 ? kNoValue : std::to_string(value); }

std::string KbpsText(int bitsPerSecond) {
  return bitsPerSecond < 0 ? kNoValue : std::to_string(bitsPerSecond / 1000);
}

std::string FrameRateText(int num, int den) {
  if (num < 0 || den <= 0) return kNoValue;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", double(num) / double(den));
  return text;
}

std::string ChannelsLabelText(const std::string& channelsText) {
  if (channelsText == "1") return "单声道";
  if (channelsText == "2") return "立体声";
  return {};
}

std::string FileNamePart(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string ExtensionPart(const std::string& fileName) {
  const std::string name = FileNamePart(fileName);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

void FillStreamTexts(const TAudioStreamInfo* audio, const TVideoStreamInfo* video,
                     TMediaInfoTexts& t) {
  t.HasAudio = audio != nullptr;
  t.SampleRateText = CountText(audio ? audio->SampleRate : -1);
  t.ChannelsText = CountText(audio ? audio->Channels : -1);
  t.AudioBitRateText = KbpsText(audio ? audio->BitRate : -1);
  t.HasVideo = video != nullptr;
  t.VideoBitRateText = KbpsText(video ? video->BitRate : -1);
  t.WidthText = CountText(video ? video->Width : -1);
  t.HeightText = CountText(video ? video->Height : -1);
  t.FrameRateText = video ? FrameRateText(video->FrameRateNum, video->FrameRateDen) : kNoValue;
}

TMediaInfoTexts MediaInfoTextsFromProbe(TCustomAVProbe& probe) {
  TMediaInfoTexts t;
  t.FileName = probe.GetFileName();
  t.FormatName = probe.GetFormatName();
  probe.GetInfoText(t.Report);
  t.FormatLongName = probe.GetFormatLongName();
  t.FileSizeText = FileSizeTextOf(t.Report);
  t.DurationText = DurationTextOf(t.Report);
  t.BitRateText = BitRateTextOf(t.Report);
  t.VideoLine = StreamLineOf(t.Report, "Video:");
  t.AudioLine = StreamLineOf(t.Report, "Audio:");
  TAudioStreamInfo audio;
  TVideoStreamInfo video;
  const bool hasAudio =
      probe.AudioStreamIndex() >= 0 && probe.GetAudioStreamInfo(probe.AudioStreamIndex(), audio);
  const bool hasVideo =
      probe.VideoStreamIndex() >= 0 && probe.GetVideoStreamInfo(probe.VideoStreamIndex(), video);
  FillStreamTexts(hasAudio ? &audio : nullptr, hasVideo ? &video : nullptr, t);
  return t;
}
