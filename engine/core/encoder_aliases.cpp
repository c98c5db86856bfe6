/*
 * Maps encoder names and codec ids to a library encoder or to the built-in AMR-NB encoder. A name
 * is tried first as a library encoder, then through its aliases in table order. The built-in
 * AMR-NB encoder is the last resort, used only when TAmrNbEncoder reports it is available.
 */
#include "engine/core/encoder_aliases.h"

#include "engine/core/amr_nb_encoder.h"
#include "libbinding/ffapi.h"

namespace {

struct TEncoderAlias {
  const char* name;
  const char* replacements[3];  // tried in order; null-terminated
};

// Old encoder names and what stands in for them when the build lacks them.
// A name missing here (libx264, libtheora …) that the build lacks fails as an
// unknown encoder.
const TEncoderAlias kEncoderAliases[] = {
    {"libfaac", {"aac", nullptr}},
    {"libxvid", {"mpeg4", nullptr}},
    {"libmp3lame", {"libshine", nullptr}},
    {"libvorbis", {"vorbis", nullptr}},
    {"libamr_nb", {"libopencore_amrnb", nullptr}},
    {"libamr_wb", {"libvo_amrwbenc", nullptr}},
};

const TEncoderAlias* FindAlias(const std::string& name) {
  for (const TEncoderAlias& a : kEncoderAliases)
    if (name == a.name) return &a;
  return nullptr;
}

bool BuiltInAmrNbAvailable() {
  // The function-local static queries availability once and caches the result.
  static const bool available = TAmrNbEncoder::Available();
  return available;
}

TEncoderChoice BuiltInAmrNb() {
  TEncoderChoice c;
  c.Id = AV_CODEC_ID_AMR_NB;
  c.BuiltInAmrNb = true;
  return c;
}

}  // namespace

const AVCodec* FindOutputEncoderByName(const std::string& name, bool encoder) {
  // Decoder look-ups pass straight through, with no aliasing.
  if (!encoder) return ff.avcodec_find_decoder_by_name(name.c_str());
  if (const AVCodec* c = ff.avcodec_find_encoder_by_name(name.c_str())) return c;
  if (const TEncoderAlias* a = FindAlias(name))
    for (const char* const* r = a->replacements; *r; ++r)
      if (const AVCodec* c = ff.avcodec_find_encoder_by_name(*r)) return c;
  return nullptr;
}

TEncoderChoice ResolveEncoderName(const std::string& name) {
  TEncoderChoice choice;
  // A direct hit never sets NeedsExperimental; only the alias route below does.
  if (const AVCodec* direct = ff.avcodec_find_encoder_by_name(name.c_str())) {
    choice.Codec = direct;
    choice.Id = direct->id;
    return choice;
  }
  // For example, "libfaac" with no such encoder in the build resolves through the table to "aac".
  if (const AVCodec* c = FindOutputEncoderByName(name, true)) {
    choice.Codec = c;
    choice.Id = c->id;
    choice.NeedsExperimental = (c->capabilities & AV_CODEC_CAP_EXPERIMENTAL) != 0;
    return choice;
  }
  // Reached only when neither the name nor any of its aliases is a library encoder.
  if (TAmrNbEncoder::ServesEncoderName(name) && BuiltInAmrNbAvailable()) return BuiltInAmrNb();
  return choice;
}

TEncoderChoice ResolveEncoderId(AVCodecID id) {
  TEncoderChoice choice;
  choice.Id = id;
  // For AV_CODEC_ID_NONE, Codec stays null, so Found() is false.
  if (id == AV_CODEC_ID_NONE) return choice;
  choice.Codec = ff.avcodec_find_encoder(id);
  if (!choice.Codec && id == AV_CODEC_ID_AMR_NB && BuiltInAmrNbAvailable()) return BuiltInAmrNb();
  return choice;
}

bool UsesBuiltInAmrNbEncoder(const AVCodecContext* context) {
  // True only when no library codec is attached and the library has no AMR-NB encoder at all.
  return context && context->codec_id == AV_CODEC_ID_AMR_NB && !context->codec &&
         !ff.avcodec_find_encoder(AV_CODEC_ID_AMR_NB);
}
