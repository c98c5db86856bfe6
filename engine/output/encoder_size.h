// Picture sizes the video encoders can code.
#pragma once

extern "C" {
#include <libavcodec/codec.h>
}

class TCustomFFmpeg;

// Meets the size limits of the encoder of `codec` for a size taken from the
// source (an explicit size is left for the encoder to accept or refuse):
// RealVideo gets the nearest multiples of 16, scaled with the aspect kept;
// H.263 gets the smallest standard size that holds the picture, the rest
// filled with a border (pictures larger than every standard size are first
// scaled down to fit the largest). Changes FrameWidth / FrameHeight and the
// pads and logs the change at level 1. Returns true when it added a border.
bool FitEncoderSize(TCustomFFmpeg& e, AVCodecID codec);
