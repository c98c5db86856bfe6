#include "engine/core/codec_options.h"

#include <string_view>

#include "common/text.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/log_levels.h"
#include "libbinding/ffapi.h"

namespace {

// Option flags by media type (video, audio, data, subtitle, attachment):
// the lookup mask that also names the flags an option must carry. A mask of
// 0 matches every option, so data and attachment take any codec option.
constexpr int kTypeLookupMasks[MediaTypeCount] = {AV_OPT_FLAG_VIDEO_PARAM, AV_OPT_FLAG_AUDIO_PARAM,
                                                  0, AV_OPT_FLAG_SUBTITLE_PARAM, 0};

// Sets `name` on one context: the option found (null when the context has
// none of that name) and the library's result.
const AVOption* SetOn(void* context, const char* name, const std::string& value, int& result) {
  const AVOption* option = ff.av_opt_find(context, name, nullptr, 0, 0);
  if (option) result = ff.av_opt_set(context, name, value.c_str(), 0);
  return option;
}

}  // namespace

bool SetCodecOption(TCustomFFmpeg& e, const std::string& name, const std::string& value) {
  if (IsBlank(name) || IsBlank(value)) return false;
  TOptionContexts& oc = e.OptionContexts;
  if (!oc.Allocated()) return false;

  const AVOption* found = nullptr;
  int result = 0;
  // The video context's table answers for every type; the value goes to the
  // context of the type whose mask the option matches.
  for (int type = 0; type < MediaTypeCount && result >= 0; ++type) {
    int mask = kTypeLookupMasks[type];
    const AVOption* option =
        ff.av_opt_find(oc.CodecContexts[AVMEDIA_TYPE_VIDEO].get(), name.c_str(), nullptr, mask, 0);
    if (!option) continue;
    if (const AVOption* set = SetOn(oc.CodecContexts[type].get(), name.c_str(), value, result))
      found = set;
  }
  if (!found) found = SetOn(oc.FormatContext.get(), name.c_str(), value, result);
  if (!found) found = SetOn(oc.ScalerContext.get(), name.c_str(), value, result);
  if (!found) {
    // "vflags" is "flags" of the video context, "ab" is "b" of the audio one.
    int type = name[0] == 'a'   ? AVMEDIA_TYPE_AUDIO
               : name[0] == 'v' ? AVMEDIA_TYPE_VIDEO
               : name[0] == 's' ? AVMEDIA_TYPE_SUBTITLE
                                : -1;
    if (type >= 0) found = SetOn(oc.CodecContexts[type].get(), name.c_str() + 1, value, result);
  }
  if (!found) return false;
  if (result < 0) {
    ff.av_log(nullptr, AV_LOG_PANIC, "Invalid value \"%s\" for option \"%s\"\n", value.c_str(),
              name.c_str());
    return false;
  }

  oc.OptionNames.emplace_back(found->name);
  if (oc.CodecContexts[AVMEDIA_TYPE_VIDEO]->debug || oc.FormatContext->debug) {
    if (oc.DebugLevelCallback)
      oc.DebugLevelCallback(EngineLevelDebug);
    else
      SetLibraryLogLevel(EngineLevelDebug);
  }
  return true;
}

bool SetCodecOptionInt(TCustomFFmpeg& e, const std::string& name, long long number) {
  return SetCodecOption(e, name, std::to_string(number));
}

void CopyContextOptions(TCustomFFmpeg& e, void* destination, void* source, int flags) {
  if (!destination || !source) return;
  for (const std::string& name : e.OptionContexts.OptionNames) {
    const AVOption* option = ff.av_opt_find(source, name.c_str(), nullptr, 0, 0);
    if (!option || (option->flags & flags) != flags) continue;
    // The libraries hand the value over as an allocated text of any length.
    uint8_t* text = nullptr;
    if (ff.av_opt_get(source, name.c_str(), 0, &text) >= 0 && text)
      ff.av_opt_set(destination, name.c_str(), reinterpret_cast<const char*>(text), 0);
    ff.av_free(text);
  }
}
