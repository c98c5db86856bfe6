// The colours a picture stream's numbers stand for (primaries, transfer,
// matrix), which players need to show wide-gamut and HDR pictures right.
#pragma once

#include <string_view>

struct AVCodecContext;

// Whether a filter chain names a filter that changes what the numbers stand
// for (tone mapping, colour-space conversion): then the encoder keeps the
// libraries' default description instead of the source's.
bool FiltersChangeColours(std::string_view filterChain);

// Copies the decoder's description to the encoder when the encoder writes
// YUV pictures and `keep` (the scaler converts sizes and depths, never
// colour spaces). Without it a 10-bit HDR picture is shown as SDR BT.709:
// washed out.
void KeepColourDescription(const AVCodecContext& decoder, AVCodecContext& encoder, bool keep);
