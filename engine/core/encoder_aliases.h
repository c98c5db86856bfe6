// Encoder names of the old library generation that this build may lack.
//
// Profiles and option lists name encoders as the old libraries did
// ("libfaac", "libxvid", "libamr_nb" …). A name the loaded libraries do not
// know resolves through one table to an encoder that does the same job; the
// AMR-NB names fall back to the engine's own AMR-NB encoder (TAmrNbEncoder),
// which has no library codec behind it.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/codec.h>
#include <libavcodec/codec_id.h>
}

struct AVCodecContext;

// How an output stream is encoded.
struct TEncoderChoice {
  const AVCodec* Codec = nullptr;  // the library encoder, or null
  AVCodecID Id = AV_CODEC_ID_NONE;
  // The library has no encoder; the encode path uses TAmrNbEncoder.
  bool BuiltInAmrNb = false;
  // Reached through an alias to an encoder the libraries mark experimental:
  // the context must allow experimental coding to open it.
  bool NeedsExperimental = false;

  bool Found() const { return Codec || BuiltInAmrNb; }
};

// The library encoder of that name or, failing that, of its alias. Fits
// FindCodecId's lookup parameter (decoder look-ups are passed through).
const AVCodec* FindOutputEncoderByName(const std::string& name, bool encoder);

// The encoder for a user-given name; Found() false when none exists anywhere.
TEncoderChoice ResolveEncoderName(const std::string& name);
// The encoder for a codec id the container suggests (no name given).
TEncoderChoice ResolveEncoderId(AVCodecID id);

// True for a stream context whose frames go through TAmrNbEncoder.
bool UsesBuiltInAmrNbEncoder(const AVCodecContext* context);
