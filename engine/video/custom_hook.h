// The owner's custom frame hook: a picture handed over as a 24-bit bitmap
// and, when the owner asks for it, taken back.
#pragma once

#include <cstdint>

#include "engine/core/bitmap_context.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

class TCustomFFmpeg;

// Calls OnCustomHook with the picture as e.HookBitmapContext's bitmap; with
// the update flag left true, the bitmap is written back into the picture
// (which must be writable). A stop flag or a failed conversion switches the
// custom hook and the hook modules off for the rest of the run. Errors the
// handler raises are logged, never passed on.
void RunCustomHook(TCustomFFmpeg& e, TPicture& picture, AVPixelFormat format, int width, int height,
                   std::int64_t pts);
