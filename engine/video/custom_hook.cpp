#include "engine/video/custom_hook.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "engine/core/custom_ffmpeg.h"
#include "engine/video/frame_to_bitmap.h"
#include "libbinding/ffapi.h"

namespace {

// Copies the bitmap's rows into the picture the conversion read them from,
// then, for pictures that are not BGR themselves, converts that BGR picture
// back into `picture` with the context's cached scaler.
bool WriteBitmapBack(TBitmapContext& c, TPicture& picture, AVPixelFormat format, int width,
                     int height) {
  const TBitmap& bitmap = *c.Bitmap;
  TPicture* rgb = const_cast<TPicture*>(c.PictureInUse);
  // The owner may have replaced the bitmap; only the common area goes back.
  const int rows = std::min(height, bitmap.Height);
  const std::size_t rowBytes = std::size_t(std::min(width, bitmap.Width)) * 3;
  for (int y = 0; y < rows; ++y)
    std::memcpy(rgb->data[0] + std::ptrdiff_t(y) * rgb->linesize[0], bitmap.Row(y), rowBytes);
  if (format == c.TargetPixFmt) return true;
  c.FromBgr.reset(ff.sws_getCachedContext(c.FromBgr.release(), width, height, c.TargetPixFmt, width,
                                          height, format, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!c.FromBgr) return false;
  ff.sws_scale(c.FromBgr.get(), rgb->data, rgb->linesize, 0, height, picture.data,
               picture.linesize);
  return true;
}

}  // namespace

void RunCustomHook(TCustomFFmpeg& e, TPicture& picture, AVPixelFormat format, int width, int height,
                   std::int64_t pts) {
  TBitmapContext& c = e.HookBitmapContext;
  bool stop = false;
  if (!FrameToBitmap(c, picture, format, height, width)) {
    e.Log(EngineLevelError, "Cannot initialize the toRGB conversion context");
    stop = true;
  } else {
    bool update = true;
    try {
      e.OnCustomHook(e, *c.Bitmap, e.HookFrameCounter, pts, update, stop);
    } catch (const std::exception& x) {
      e.Log(EngineLevelError, std::string("Error occurs OnCustomHook: ") + x.what());
      update = false;
    } catch (...) {
      e.Log(EngineLevelError, "Error occurs OnCustomHook: ");
      update = false;
    }
    if (update && !WriteBitmapBack(c, picture, format, width, height)) {
      e.Log(EngineLevelError, "Cannot initialize the fromRGB conversion context");
      stop = true;
    }
  }
  if (stop) {
    e.OnCustomHook = nullptr;
    e.HookAction = haStop;
    e.UsingVideoHooks = false;
  }
}
