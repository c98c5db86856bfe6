#include "engine/video/preview.h"

#include <memory>
#include <mutex>

#include "engine/core/custom_ffmpeg.h"
#include "engine/video/frame_to_bitmap.h"
#include "engine/core/preview_lock.h"
#include "engine/video/previewer_factory.h"
#include "libbinding/ffapi.h"

namespace {

constexpr char kToRgbFailure[] = "Cannot initialize the toRGB conversion context";

// True when the preview context's bitmap now holds the picture; logs and
// clears `bit` from flags when it does not.
bool ConvertForPreview(TCustomFFmpeg& e, const TPicture& picture, AVPixelFormat format, int width,
                       int height, TPreviewFlags& flags, TPreviewFlag bit) {
  if (FrameToBitmap(e.PreviewContext.BitmapContext, picture, format, height, width)) return true;
  e.Log(EngineLevelError, kToRgbFailure);
  flags &= ~TPreviewFlags(bit);
  return false;
}

}  // namespace

void PreviewPicture(TCustomFFmpeg& e, const TPicture& picture, AVPixelFormat format, int width,
                    int height, std::int64_t pts) {
  // A previewer let go here is destroyed after the lock is released:
  // closing its window may wait for the user-interface thread.
  std::unique_ptr<TFramePreviewer> released;
  std::lock_guard lock(PreviewLock());
  TPreviewContext& c = e.PreviewContext;
  TPreviewFlags flags = e.PreviewFlags;
  const std::int64_t now = ff.av_gettime_relative();
  const bool due = c.LastPreviewTime == 0 || now - c.LastPreviewTime > e.PreviewInterval;
  if ((flags & pfPreviewBitmap) && e.OnPreviewBitmap) {
    if (due) {
      c.CurrentTime = pts;
      if (ConvertForPreview(e, picture, format, width, height, flags, pfPreviewBitmap))
        e.OnPreviewBitmap(e, *c.BitmapContext.Bitmap, e.HookFrameCounter, pts);
      c.LastPreviewTime = now;
    }
  } else if ((flags & pfPreview) && due && (c.Previewer || HasFramePreviewerFactory())) {
    c.CurrentTime = pts;
    if (ConvertForPreview(e, picture, format, width, height, flags, pfPreview)) {
      if (!c.Previewer) c.Previewer = MakeFramePreviewer();
      if (c.Previewer && !c.Previewer->Preview(*c.BitmapContext.Bitmap, e.HookFrameCounter, pts))
        flags &= ~TPreviewFlags(pfPreview);
    }
    c.LastPreviewTime = now;
  }
  released = e.SetPreviewFlagsLocked(flags);
}
