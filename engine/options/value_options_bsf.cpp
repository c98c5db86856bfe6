// Bitstream filters for the next output stream of each kind.
#include "common/text.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/options/value_options.h"
#include "engine/options/value_text.h"
#include "libbinding/ffapi.h"

namespace {

// The pending chain by the first letter of the option name: "v" video,
// "a" audio, anything else subtitle.
TBitstreamFilterChain& PendingChain(TCustomFFmpeg& e, const std::string& option) {
  const char kind = option.empty() ? '\0' : option[0];
  if (kind == 'v') return e.VideoBitstreamFilters;
  if (kind == 'a') return e.AudioBitstreamFilters;
  return e.SubtitleBitstreamFilters;
}

}  // namespace

void AddBitstreamFilter(TCustomFFmpeg& e, const std::string& name, const std::string& value) {
  if (value.empty() || value[0] == '=') return;
  // Only the name before "=" is used; the filter is made with its defaults.
  const std::string filterName = value.substr(0, value.find('='));
  const AVBitStreamFilter* filter = ff.av_bsf_get_by_name(filterName.c_str());
  if (!filter)
    throw FFmpegException::Format("Unknown bitstream filter %s", std::string(Trim(value)).c_str());
  AVBSFContext* context = nullptr;
  if (ff.av_bsf_alloc(filter, &context) < 0 || !context)
    throw FFmpegException::Format("Cannot allocate bitstream filter %s", filterName.c_str());
  TBsfContextPtr owned(context);
  PendingChain(e, name).push_back(std::move(owned));
}
