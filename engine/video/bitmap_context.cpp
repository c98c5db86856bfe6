/*
 * Resets a bitmap context by assigning it a fresh default one.
 */
#include "engine/video/bitmap_context.h"

void ResetBitmapContext(TBitmapContext& context) { context = TBitmapContext{}; }
