// Previews of encoded pictures: bitmaps to the owner, or the live window.
#pragma once

#include <cstdint>

#include "engine/core/bitmap_context.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

class TCustomFFmpeg;

// Under the preview lock, at most once per e.PreviewInterval (wall clock):
// with the PreviewBitmap bit and OnPreviewBitmap, hands the picture to the
// owner as a bitmap; otherwise, with the Preview bit, shows it in the live
// window (made through the installed previewer factory; nothing without
// one). A failed conversion, or a window the user closed, clears its bit
// for the rest of the task. pts in µs.
void PreviewPicture(TCustomFFmpeg& e, const TPicture& picture, AVPixelFormat format, int width,
                    int height, std::int64_t pts);
