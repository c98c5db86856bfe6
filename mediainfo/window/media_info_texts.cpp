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

// Calls visit(begin, end) for each line of the text, in order, until it
// returns true; the position where it did, or npos.
template <class TVisit>
size_t FindLine(const std::string& text, TVisit visit) {
  for (size_t begin = 0; begin < text.size();) {
    const size_t end = LineEnd(text, begin);
    if (visit(begin, end)) return begin;
    begin = text.find_first_not_of("\r\n", end);
  }
  return std::string::npos;
}

// The rest of the first line that begins with the label; with its line
// break when keepBreak.
std::string AfterLabel(const std::string& report, const std::string& label, bool keepBreak) {
  const size_t at = FindLine(report, [&](size_t begin, size_t) {
    return report.compare(begin, label.size(), label) == 0;
  });
  if (at == std::string::npos) return {};
  const size_t begin = at + label.size();
  size_t end = LineEnd(report, begin);
  if (keepBreak && report.compare(end, 2, "\r\n") == 0) end += 2;
  return report.substr(begin, end - begin);
}

// The head of a stream line up to its codec description: index, stream id
// in hexadecimal when the container shows ids, language, time base.
constexpr char kStreamHead[] = R"(Stream #\d+(\[0x[0-9a-f]+\])?(\(.*?\))?, -?\d+/-?\d+: )";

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
  // The marker is plain text ("Video:", "Audio:").
  const std::regex head(kStreamHead + marker);
  size_t v = std::string::npos;
  FindLine(report, [&](size_t begin, size_t end) {
    std::smatch m;
    const auto from = report.begin() + std::ptrdiff_t(begin);
    if (!std::regex_search(from, report.begin() + std::ptrdiff_t(end), m, head,
                           std::regex_constants::match_continuous))
      return false;
    v = begin + size_t(m.length()) - marker.size();
    return true;
  });
  if (v == std::string::npos) return kNoValue;
  const size_t lineEnd = LineEnd(report, v);
  const size_t s = report.find(", StartTime:", v);
  const size_t end = s == std::string::npos || s > lineEnd ? lineEnd : s;
  return report.substr(v, end - v);
}

std::string WithoutFileNameLine(const std::string& report, const std::string& fileName) {
  const std::string line = "File Name: " + fileName + "\r\n";
  return report.compare(0, line.size(), line) == 0 ? report.substr(line.size()) : report;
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
  const bool count = !channelsText.empty() && channelsText.size() < 6 &&
                     channelsText.find_first_not_of("0123456789") == std::string::npos &&
                     std::stoi(channelsText) > 0;
  return count ? channelsText + "声道" : std::string(kNoValue);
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
  // The file name may hold labels and line breaks of its own.
  const std::string body = WithoutFileNameLine(t.Report, t.FileName);
  t.FileSizeText = FileSizeTextOf(body);
  t.DurationText = DurationTextOf(body);
  t.BitRateText = BitRateTextOf(body);
  t.VideoLine = StreamLineOf(body, "Video:");
  t.AudioLine = StreamLineOf(body, "Audio:");
  TAudioStreamInfo audio;
  TVideoStreamInfo video;
  const bool hasAudio =
      probe.AudioStreamIndex() >= 0 && probe.GetAudioStreamInfo(probe.AudioStreamIndex(), audio);
  const bool hasVideo =
      probe.VideoStreamIndex() >= 0 && probe.GetVideoStreamInfo(probe.VideoStreamIndex(), video);
  FillStreamTexts(hasAudio ? &audio : nullptr, hasVideo ? &video : nullptr, t);
  return t;
}
