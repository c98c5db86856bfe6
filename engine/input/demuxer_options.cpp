#include "engine/input/demuxer_options.h"

#include <string>

#include "engine/core/custom_ffmpeg.h"
#include "libbinding/ffapi.h"

namespace {

// One demuxer option and how the option state fills it; an empty value
// leaves the option unset. An option with a successor is left out where the
// successor is known, so that the demuxer does not read both.
struct TDemuxerOption {
  const char* name;
  std::string (*value)(const TCustomFFmpeg& e);
  const char* successor = nullptr;
};

std::string Number(int n) { return std::to_string(n); }

const TDemuxerOption kDemuxerOptions[] = {
    {"framerate",
     [](const TCustomFFmpeg& e) {
       return e.FrameRate.num > 0 && e.FrameRate.den > 0
                  ? Number(e.FrameRate.num) + "/" + Number(e.FrameRate.den)
                  : std::string();
     }},
    {"sample_rate",
     [](const TCustomFFmpeg& e) {
       return e.AudioSampleRate > 0 ? Number(e.AudioSampleRate) : std::string();
     }},
    // "<n>c": the default layout of that many channels.
    {"ch_layout",
     [](const TCustomFFmpeg& e) {
       return e.AudioChannels > 0 ? Number(e.AudioChannels) + "c" : std::string();
     }},
    {"channels",
     [](const TCustomFFmpeg& e) {
       return e.AudioChannels > 0 ? Number(e.AudioChannels) : std::string();
     },
     "ch_layout"},
    {"video_size",
     [](const TCustomFFmpeg& e) {
       // The source is read at its padded size; padding is cut off later.
       int width = e.FrameWidth + e.PadLeft + e.PadRight;
       int height = e.FrameHeight + e.PadTop + e.PadBottom;
       return width > 0 && height > 0 ? Number(width) + "x" + Number(height) : std::string();
     }},
    {"pixel_format",
     [](const TCustomFFmpeg& e) {
       const char* name =
           e.FramePixFmt >= 0 ? ff.av_get_pix_fmt_name(AVPixelFormat(e.FramePixFmt)) : nullptr;
       return name ? std::string(name) : std::string();
     }},
    {"channel",
     [](const TCustomFFmpeg& e) {
       return e.VideoChannel != 0 ? Number(e.VideoChannel) : std::string();
     }},
    {"standard", [](const TCustomFFmpeg& e) { return e.VideoStandard; }},
};

bool SomeDemuxerHasOption(const char* name) {
  void* it = nullptr;
  while (const AVInputFormat* format = ff.av_demuxer_iterate(&it))
    if (DemuxerHasOption(format, name)) return true;
  return false;
}

}  // namespace

TDemuxerOptions::~TDemuxerOptions() {
  if (dict_) ff.av_dict_free(&dict_);
}

bool DemuxerHasOption(const AVInputFormat* format, const char* name) {
  if (!format || !format->priv_class) return false;
  // A fake object: a pointer to the class stands for an instance.
  void* fake = const_cast<const AVClass**>(&format->priv_class);
  return ff.av_opt_find(fake, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

void BuildDemuxerOptions(const TCustomFFmpeg& e, const AVInputFormat* format,
                         TDemuxerOptions& options) {
  auto known = [format](const char* name) {
    return format ? DemuxerHasOption(format, name) : SomeDemuxerHasOption(name);
  };
  for (const TDemuxerOption& option : kDemuxerOptions) {
    std::string value = option.value(e);
    if (value.empty() || !known(option.name)) continue;
    if (option.successor && known(option.successor)) continue;
    ff.av_dict_set(options.Address(), option.name, value.c_str(), 0);
  }
}
