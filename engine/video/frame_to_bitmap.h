// Turning a decoded picture of any pixel format into the context's 24-bit
// bitmap, for previews and custom frame hooks.
#pragma once

#include "engine/core/bitmap_context.h"

// Converts the source picture (pixel format, width x height) into
// context.Bitmap. The bitmap is made on first use and remade when a frame of
// another size arrives, so it always has the size of the last converted
// frame. context.PictureInUse then points at the picture the rows came from:
// the source itself when it already is BGR24, else context.Picture; a hook
// that edits the bitmap writes its rows back there.
//
// Returns true when the bitmap now holds the picture. False for an empty
// size, an unknown pixel format, a failed allocation or a pixel format the
// scaler cannot read; the bitmap is left as it was and PictureInUse is null.
bool FrameToBitmap(TBitmapContext& context, const TPicture& source, AVPixelFormat sourceFormat,
                   int height, int width);
