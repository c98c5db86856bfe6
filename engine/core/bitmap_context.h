// State for turning decoded pictures into 24-bit bitmaps and back; the
// engine keeps one for its custom frame hook and one for previews.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/bitmap.h"
#include "engine/core/library_handles.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

// Plane pointers and line sizes of a picture (four planes, as the codec
// library lays them out).
struct TPicture {
  std::uint8_t* data[4] = {};
  int linesize[4] = {};
};

struct TBitmapContext {
  AVPixelFormat TargetPixFmt = AV_PIX_FMT_BGR24;
  int BitsPerPixel = 24;
  std::unique_ptr<TBitmap> Bitmap;  // made on first use with the frame's size
  TAvBytesPtr Buffer;               // conversion buffer for TargetPixFmt
  int BufferSize = 0;
  TPicture Picture;                        // laid over Buffer
  const TPicture* PictureInUse = nullptr;  // the source itself or &Picture
  TSwsContextPtr ToBgr;                    // cached scaler to TargetPixFmt
  TSwsContextPtr FromBgr;                  // cached scaler back, for hooks that edit the bitmap
};

// Frees the bitmap, the buffer and both scalers and restores the initial values.
void ResetBitmapContext(TBitmapContext& context);
