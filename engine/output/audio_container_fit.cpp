#include "engine/output/audio_container_fit.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/core/custom_ffmpeg.h"
#include "libbinding/ffapi.h"

namespace {

enum TFit { fitYes, fitExperimental, fitNo, fitUnknown };

// Limits the muxers only apply when the header is written, which their
// codec queries do not show.
struct TMuxerAudioRule {
  const char* Muxer;
  AVCodecID Codec;  // AV_CODEC_ID_NONE: every codec not listed before for the muxer
  TFit Fit;
};
constexpr TMuxerAudioRule kHeaderRules[] = {
    // FLAC in the MP4 family is written by the MP4 muxer alone, and only as
    // an experimental stream.
    {"mp4", AV_CODEC_ID_FLAC, fitExperimental}, {"mov", AV_CODEC_ID_FLAC, fitNo},
    {"3gp", AV_CODEC_ID_FLAC, fitNo},           {"3g2", AV_CODEC_ID_FLAC, fitNo},
    {"ipod", AV_CODEC_ID_FLAC, fitNo},          {"psp", AV_CODEC_ID_FLAC, fitNo},
    {"swf", AV_CODEC_ID_MP3, fitYes},           {"swf", AV_CODEC_ID_NONE, fitNo},
};

// The program-stream muxers carry MPEG audio, AC-3, DTS and PCM only.
constexpr const char* kProgramStreamMuxers[] = {"mpeg", "vcd", "vob", "svcd"};
constexpr AVCodecID kProgramStreamAudio[] = {
    AV_CODEC_ID_MP1, AV_CODEC_ID_MP2,     AV_CODEC_ID_MP3,      AV_CODEC_ID_AC3,
    AV_CODEC_ID_DTS, AV_CODEC_ID_PCM_DVD, AV_CODEC_ID_PCM_S16BE};
// DVD-Video names its sound codings: MPEG layer II, AC-3, DTS and DVD PCM;
// DVD players do not play MP3 from a disc.
constexpr AVCodecID kDvdAudio[] = {AV_CODEC_ID_MP2, AV_CODEC_ID_AC3, AV_CODEC_ID_DTS,
                                   AV_CODEC_ID_PCM_DVD};

// Containers whose muxer names a default that the disc presets do not use:
// the DVD preset's audio rates are AC-3's.
struct TDefaultAudio {
  const char* Muxer;
  AVCodecID Codec;
};
constexpr TDefaultAudio kDefaultAudio[] = {{"dvd", AV_CODEC_ID_AC3}};

AVCodecID DefaultAudio(const AVOutputFormat* fmt) {
  for (const TDefaultAudio& d : kDefaultAudio)
    if (std::strcmp(d.Muxer, fmt->name) == 0) return d.Codec;
  return fmt->audio_codec;
}

bool IsProgramStream(const char* muxer) {
  return std::any_of(std::begin(kProgramStreamMuxers), std::end(kProgramStreamMuxers),
                     [&](const char* m) { return std::strcmp(m, muxer) == 0; });
}

template <typename List>
TFit Listed(const List& list, AVCodecID id) {
  return std::find(std::begin(list), std::end(list), id) != std::end(list) ? fitYes : fitNo;
}

TFit RuleFit(const char* muxer, AVCodecID id) {
  if (std::strcmp(muxer, "dvd") == 0) return Listed(kDvdAudio, id);
  if (IsProgramStream(muxer)) return Listed(kProgramStreamAudio, id);
  for (const TMuxerAudioRule& r : kHeaderRules)
    if (std::strcmp(r.Muxer, muxer) == 0 && (r.Codec == id || r.Codec == AV_CODEC_ID_NONE))
      return r.Fit;
  return fitUnknown;
}

TFit ContainerFit(const AVOutputFormat* fmt, AVCodecID id) {
  const TFit rule = RuleFit(fmt->name, id);
  if (rule != fitUnknown) return rule;
  if (ff.avformat_query_codec(fmt, id, FF_COMPLIANCE_NORMAL) != 0) return fitYes;
  if (ff.avformat_query_codec(fmt, id, FF_COMPLIANCE_EXPERIMENTAL) == 1) return fitExperimental;
  return fitNo;
}

std::string CodecName(const TEncoderChoice& choice) {
  if (choice.Codec) return choice.Codec->name;
  return ff.avcodec_get_name(choice.Id);
}

}  // namespace

TEncoderChoice FitAudioEncoderToContainer(TCustomFFmpeg& e, AVFormatContext* oc,
                                          const TEncoderChoice& choice) {
  if (!oc || !oc->oformat || choice.Id == AV_CODEC_ID_NONE) return choice;
  switch (ContainerFit(oc->oformat, choice.Id)) {
    case fitYes:
    case fitUnknown:
      return choice;
    case fitExperimental:
      oc->strict_std_compliance = std::min(oc->strict_std_compliance, FF_COMPLIANCE_EXPERIMENTAL);
      return choice;
    case fitNo:
      break;
  }
  const TEncoderChoice fallback = ResolveEncoderId(DefaultAudio(oc->oformat));
  if (!fallback.Found() || ContainerFit(oc->oformat, fallback.Id) == fitNo) return choice;
  // The run goes on with the container's own codec: a notice, not an error.
  e.Log(EngineLevelInfo, "Audio codec " + CodecName(choice) + " cannot be stored in " +
                             oc->oformat->name + " files; using " + CodecName(fallback) +
                             " instead");
  return fallback;
}
