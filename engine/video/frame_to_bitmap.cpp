#include "engine/video/frame_to_bitmap.h"

#include <cstring>

#include "libbinding/ffapi.h"

namespace {

// Rows of the conversion picture are packed, as the bitmap rows are copied
// out of it one by one anyway.
constexpr int PictureAlign = 1;

// Lays context.Picture, a target-format picture of width x height, over a
// buffer at least that large.
bool PrepareBuffer(TBitmapContext& context, int width, int height) {
  const int size = ff.av_image_get_buffer_size(context.TargetPixFmt, width, height, PictureAlign);
  if (size <= 0) return false;
  if (!context.Buffer || size > context.BufferSize) {
    context.Buffer.reset();
    context.BufferSize = 0;
    context.Buffer.reset(static_cast<uint8_t*>(ff.av_malloc(size)));
    if (!context.Buffer) return false;
    context.BufferSize = size;
  }
  return ff.av_image_fill_arrays(context.Picture.data, context.Picture.linesize,
                                 context.Buffer.get(), context.TargetPixFmt, width, height,
                                 PictureAlign) >= 0;
}

bool ConvertToPicture(TBitmapContext& context, const TPicture& source, AVPixelFormat sourceFormat,
                      int height, int width) {
  if (!PrepareBuffer(context, width, height)) return false;
  // The cached-context call frees the old scaler itself when it cannot be
  // reused (also when it then fails), so ownership passes through it.
  context.ToBgr.reset(ff.sws_getCachedContext(context.ToBgr.release(), width, height, sourceFormat,
                                              width, height, context.TargetPixFmt, SWS_BICUBIC,
                                              nullptr, nullptr, nullptr));
  if (!context.ToBgr) return false;
  return ff.sws_scale(context.ToBgr.get(), source.data, source.linesize, 0, height,
                      context.Picture.data, context.Picture.linesize) > 0;
}

}  // namespace

bool FrameToBitmap(TBitmapContext& context, const TPicture& source, AVPixelFormat sourceFormat,
                   int height, int width) {
  context.PictureInUse = nullptr;
  // The scaler asserts on formats without a descriptor (none, out of range)
  // and would abort the program instead of refusing them.
  if (width <= 0 || height <= 0 || !ff.av_pix_fmt_desc_get(sourceFormat)) return false;
  if (!context.Bitmap) context.Bitmap = std::make_unique<TBitmap>(width, height);

  const TPicture* picture = &source;
  if (sourceFormat != context.TargetPixFmt) {
    if (!ConvertToPicture(context, source, sourceFormat, height, width)) return false;
    picture = &context.Picture;
  }

  TBitmap& bitmap = *context.Bitmap;
  if (bitmap.Width != width || bitmap.Height != height) bitmap = TBitmap(width, height);
  const std::size_t rowBytes = std::size_t(width) * 3;
  for (int y = 0; y < height; ++y)
    std::memcpy(bitmap.Row(y), picture->data[0] + std::ptrdiff_t(y) * picture->linesize[0],
                rowBytes);
  context.PictureInUse = picture;
  return true;
}
