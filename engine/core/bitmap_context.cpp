/*
 * Resets a context by assigning a fresh one, whose smart pointers free what they held.
 */
#include "engine/core/bitmap_context.h"

void ResetBitmapContext(TBitmapContext& context) { context = TBitmapContext{}; }
