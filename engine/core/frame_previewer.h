// The live preview window as the engine sees it. The window itself lives
// with the user interface; the engine creates one on its first preview
// frame and frees it when previewing is switched off or the engine releases
// its resources. Destroying it may hand work to the user-interface thread,
// so the engine never destroys one while holding the preview lock.
#pragma once

#include <cstdint>

#include "engine/core/bitmap.h"

class TFramePreviewer {
 public:
  virtual ~TFramePreviewer() = default;
  // Shows the bitmap; called on the engine's thread. False once the user
  // has closed the window.
  virtual bool Preview(const TBitmap& bitmap, int frameNumber, std::int64_t pts) = 0;
};
