// Taking the streams of a just-opened input into the engine.
#pragma once

#include <array>
#include <vector>

#include "engine/core/engine_types.h"
#include "engine/core/library_handles.h"

struct AVCodec;
struct AVFormatContext;
class TCustomFFmpeg;

// What one input contributes to the engine's stream tables.
struct TInputStreamState {
  // A decoder context per stream (not opened), filled from the stream's
  // parameters; streams past the per-file table get none.
  std::array<TCodecContextPtr, MaxStreamsPerFile> DecoderContexts;
  // The forced decoder of each stream, in stream order (none: by codec id).
  std::vector<const AVCodec*> ForcedDecoders;
};

// For each stream of `ic`: copies the decoding options set so far onto its
// decoder context, takes the source's picture and sound parameters into
// the option state (so outputs created later inherit them), logs a frame
// rate the codec and the container disagree on, and applies the discard
// options. False when a decoder context cannot be made (out of memory).
// Raises FFmpegException "invalid codec_type" for a media type the engine
// does not know.
bool TakeInputStreams(TCustomFFmpeg& e, AVFormatContext* ic, TInputStreamState& state);
