/*
 * Collects option-list lines that only an encoder's or muxer's own table knows into the engine's
 * two pending lists. It later applies such a list to a context's private data. KeepPrivateOption
 * only stores. SetPrivateOptions sets a name only where av_opt_find finds it, so one list can be
 * offered to any encoder or muxer.
 */
#include "engine/options/private_options.h"

#include <string_view>

#include "engine/core/custom_ffmpeg.h"
#include "libbinding/ffapi.h"

namespace {

enum TPrivateOwner { poVideoEncoder, poMuxer };
struct TPrivateName {
  std::string_view Name;
  TPrivateOwner Owner;
};
constexpr TPrivateName kPrivateNames[] = {
    {"crf", poVideoEncoder},      {"preset", poVideoEncoder}, {"cpu-used", poVideoEncoder},
    {"row-mt", poVideoEncoder},   {"movflags", poMuxer},
};

}  // namespace

void SetPrivateOptions(void* privateData,
                       const std::vector<std::pair<std::string, std::string>>& options) {
  if (!privateData) return;
  for (const auto& [name, value] : options)
    if (ff.av_opt_find(privateData, name.c_str(), nullptr, 0, 0))
      ff.av_opt_set(privateData, name.c_str(), value.c_str(), 0);
}

bool KeepPrivateOption(TCustomFFmpeg& e, const std::string& name, const std::string& value) {
  for (const TPrivateName& p : kPrivateNames) {
    if (p.Name != name) continue;
    auto& list = p.Owner == poMuxer ? e.MuxerPrivateOptions : e.VideoEncoderPrivateOptions;
    // A repeated name is appended again; applied in order, the later value overwrites the earlier
    // one.
    list.emplace_back(name, value);
    return true;
  }
  return false;
}
