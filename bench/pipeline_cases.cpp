#include "bench/pipeline_cases.h"

#include <cstdio>
#include <regex>
#include <stdexcept>

#include "jobs/job_records.h"
#include "profiles/option_mapping.h"

namespace {

// The output record the program makes for `profile` with its preselected items.
TOutputOptions ProfileRecord(int profile, const std::string& extension) {
  TOptionSettings settings;
  settings.ProfileIndex = profile;
  if (ApplySelection(PreselectedSelection(profile), settings))
    throw std::runtime_error("profile " + std::to_string(profile) + " refused its own items");
  return OutputOptionsFor(settings, "out" + extension, amOneFile);
}

// The direct pipeline's settings from the record (sizes "W*H" or "WxH").
TDirectSettings DirectFor(const TOutputOptions& o, const std::string& videoEncoder) {
  TDirectSettings d;
  d.VideoEncoder = videoEncoder;
  d.VideoBitRate = o.VideoBitrate;
  d.AudioEncoder = o.AudioCodec;
  d.AudioBitRate = o.AudioBitrate;
  d.SampleRate = o.AudioSampleRate > 0 ? o.AudioSampleRate : 0;
  d.Channels = o.AudioChannels > 0 ? o.AudioChannels : 0;
  int w = 0, h = 0;
  char sep = 0;
  if (!o.FrameSize.empty() && std::sscanf(o.FrameSize.c_str(), "%d%c%d", &w, &sep, &h) == 3) {
    d.Width = w;
    d.Height = h;
  }
  return d;
}

}  // namespace

std::vector<TPipelineCase> PipelineCases() {
  std::vector<TPipelineCase> cases;

  // Profile 2: the AVI profile whose preselected bit rate is 528 kbit/s.
  TOutputOptions avi = ProfileRecord(2, ".avi");
  cases.push_back({'a', "", ".avi", avi, DirectFor(avi, avi.VideoCodec)});

  // Profile 18 (FLV): no encoder named, the container's flv1 is used.
  TOutputOptions flv = ProfileRecord(18, ".flv");
  cases.push_back({'b', "", ".flv", flv, DirectFor(flv, "flv")});

  TOutputOptions h264;
  h264.VideoCodec = "libx264";
  h264.VideoBitrate = 1000000;
  h264.AudioCodec = "aac";
  h264.AudioBitrate = 128000;
  TDirectSettings direct = DirectFor(h264, "libx264");
  // The encoder's own defaults: x264's group size, preset medium.
  direct.GroupSize.reset();
  direct.Preset = "medium";
  cases.push_back({'c', "", ".mp4", h264, direct});

  for (TPipelineCase& c : cases) {
    const TDirectSettings& d = c.Direct;
    char title[200];
    std::snprintf(
        title, sizeof(title), "%s %lld kb/s%s + %s %lld kb/s%s in %s", d.VideoEncoder.c_str(),
        (long long)d.VideoBitRate / 1000,
        d.Width ? (" " + std::to_string(d.Width) + "x" + std::to_string(d.Height)).c_str() : "",
        d.AudioEncoder.c_str(), (long long)d.AudioBitRate / 1000,
        d.SampleRate ? (" " + std::to_string(d.SampleRate) + " Hz").c_str() : "",
        c.Extension.c_str() + 1);
    c.Title = title;
  }
  return cases;
}

std::string WithoutThreads(const std::string& description) {
  static const std::regex threads(" t-?[0-9]+");
  return std::regex_replace(description, threads, "");
}
