/*
 * Handles the private options that the generic option tables lack, sorting them, checking them and
 * applying them. KeepPrivateOption uses kPrivateNames to file a name into the engine's muxer list
 * or its video encoder list. SetPrivateOptions later applies such a list to a context's priv_data.
 * PrivateOptionRefusal tries a value on a throwaway MP4 muxer context or video encoder context, so
 * a bad value is reported before any conversion starts.
 */
#include "engine/output/private_options.h"

#include <memory>

#include "engine/core/codec_lookup.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "libbinding/av_handles.h"
#include "libbinding/ffapi.h"

namespace {

enum TPrivateOwner { poVideoEncoder, poMuxer };
struct TPrivateName {
  std::string_view Name;
  TPrivateOwner Owner;
};
// Only these names are kept. The owner of a name decides which engine list takes it and which kind
// of context checks it.
constexpr TPrivateName kPrivateNames[] = {
    {"crf", poVideoEncoder},    {"preset", poVideoEncoder}, {"cpu-used", poVideoEncoder},
    {"row-mt", poVideoEncoder}, {"movflags", poMuxer},
};

const TPrivateName* FindPrivateName(std::string_view name) {
  for (const TPrivateName& p : kPrivateNames)
    if (p.Name == name) return &p;
  return nullptr;
}

// The named video encoder when its table has the option, else the first
// encoder whose table has it.
const AVCodec* EncoderWithOption(const std::string& name, const std::string& preferred) {
  // AV_OPT_SEARCH_FAKE_OBJ searches the codec's class without allocating a context.
  auto knows = [&](const AVCodec* codec) {
    return codec && codec->priv_class &&
           ff.av_opt_find2(const_cast<AVClass**>(&codec->priv_class), name.c_str(), nullptr, 0,
                           AV_OPT_SEARCH_FAKE_OBJ, nullptr);
  };
  if (!preferred.empty()) {
    const AVCodec* codec = ff.avcodec_find_encoder_by_name(preferred.c_str());
    // A preferred encoder that is unknown, or whose table lacks the option, falls through to the
    // search.
    if (knows(codec)) return codec;
  }
  void* opaque = nullptr;
  // The library's iteration order decides which encoder is taken as the first.
  while (const AVCodec* codec = ff.av_codec_iterate(&opaque))
    if (ff.av_codec_is_encoder(codec) && codec->type == AVMEDIA_TYPE_VIDEO && knows(codec))
      return codec;
  return nullptr;
}

std::string Refused(const std::string& name, const std::string& value, const char* owner,
                    int code) {
  return "Invalid value \"" + value + "\" for option " + name + " of " + owner + ": " +
         LibraryErrorText(code);
}

}  // namespace

void SetPrivateOptions(void* privateData,
                       const std::vector<std::pair<std::string, std::string>>& options) {
  if (!privateData) return;
  // priv_data begins with its AVClass pointer, whose class_name names the owner in the error.
  const AVClass* owner = *static_cast<const AVClass**>(privateData);
  for (const auto& [name, value] : options) {
    // Search flags of 0 look only at this object's own options. A name it lacks is skipped, so one
    // list can serve different encoders.
    if (!ff.av_opt_find(privateData, name.c_str(), nullptr, 0, 0)) continue;
    if (const int ret = ff.av_opt_set(privateData, name.c_str(), value.c_str(), 0); ret < 0)
      throw FFmpegException(Refused(name, value, owner ? owner->class_name : "?", ret));
  }
}

bool KeepPrivateOption(TCustomFFmpeg& e, const std::string& name, const std::string& value) {
  const TPrivateName* p = FindPrivateName(name);
  if (!p) return false;
  auto& list = p->Owner == poMuxer ? e.MuxerPrivateOptions : e.VideoEncoderPrivateOptions;
  // A repeated name is appended again, so the later value is set last and wins.
  list.emplace_back(name, value);
  return true;
}

bool IsPrivateOptionName(std::string_view name) { return FindPrivateName(name) != nullptr; }

std::optional<std::string> PrivateOptionRefusal(const std::string& name, const std::string& value,
                                                const std::string& videoEncoder) {
  const TPrivateName* p = FindPrivateName(name);
  if (!p) return std::nullopt;
  int ret = 0;
  const char* owner = nullptr;
  if (p->Owner == poMuxer) {
    AVFormatContext* raw = nullptr;
    // Without an MP4 muxer context nothing can be checked, and the value passes.
    if (ff.avformat_alloc_output_context2(&raw, nullptr, "mp4", nullptr) < 0 || !raw)
      return std::nullopt;
    // Frees the trial context on every return.
    std::unique_ptr<AVFormatContext, TFormatContextDeleter> oc(raw);
    owner = "mp4";
    ret = ff.av_opt_set(oc->priv_data, name.c_str(), value.c_str(), 0);
  } else {
    const AVCodec* codec = EncoderWithOption(name, videoEncoder);
    if (!codec) return std::nullopt;
    std::unique_ptr<AVCodecContext, TCodecContextDeleter> context(ff.avcodec_alloc_context3(codec));
    // Without a context or private data there is nothing to test against, so the value passes.
    if (!context || !context->priv_data) return std::nullopt;
    owner = codec->name;
    ret = ff.av_opt_set(context->priv_data, name.c_str(), value.c_str(), 0);
  }
  // Only a refusal becomes a message, naming the muxer or encoder that was tried.
  if (ret < 0) return Refused(name, value, owner, ret);
  return std::nullopt;
}
