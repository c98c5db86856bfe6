// The engine's deinterlacer for decoded pictures.
#pragma once

#include "engine/core/bitmap_context.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

// Linear blend: every row of every plane becomes
// (row above + 2 x row + row below + 2) / 4, an edge row standing in for
// its missing neighbour. A vertical low-pass over both fields: the combing
// of moving edges goes, at the price of some vertical sharpness, and no
// field is thrown away. Needs formats whose components are whole bytes
// (8-bit YUV and grey, planar or not, packed 8-bit RGB); false for any
// other, dst untouched. dst and source must not overlap.
bool DeinterlacePicture(const TPicture& dst, const TPicture& source, AVPixelFormat format,
                        int width, int height);
