// Whether an output container can carry the chosen audio encoder.
#pragma once

#include "engine/core/encoder_aliases.h"

class TCustomFFmpeg;
struct AVFormatContext;

// The choice itself when oc's muxer can write its codec (the muxer is told
// to allow experimental streams where only that lets it write them);
// otherwise the container's default audio encoder, with a level-0 log line
// naming both, so the user still gets a file of the chosen kind.
TEncoderChoice FitAudioEncoderToContainer(TCustomFFmpeg& e, AVFormatContext* oc,
                                          const TEncoderChoice& choice);
