/*
 * Rotates decoded pictures by the stream's quarter turn. TurnPictureUpright allocates
 * ist.UprightFrame with the turned size. It copies every plane pixel by pixel through TurnPlane,
 * using each plane's pixel size and its subsampled dimensions. It then points the caller's frame
 * at the new planes and drops the frame's own buffer references.
 */
#include "engine/video/picture_turn.h"

#include <cstdint>
#include <cstring>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/core/run_tables.h"
#include "libbinding/ffapi.h"

namespace {

// Bytes one pixel of the plane takes: the largest step of the components
// stored in it (1 for planar 8-bit, 2 for an interleaved chroma plane or
// 16-bit samples, 3 or 4 for packed RGB).
int PlanePixelBytes(const AVPixFmtDescriptor* d, int plane) {
  int bytes = 0;
  for (int c = 0; c < d->nb_components; ++c)
    if (d->comp[c].plane == plane && d->comp[c].step > bytes) bytes = d->comp[c].step;
  return bytes;
}

// Pixel (x, y) of the source goes to the turned position in the target.
void TurnPlane(const std::uint8_t* src, int srcStride, int width, int height, std::uint8_t* dst,
               int dstStride, int bytes, int rotation) {
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = src + std::ptrdiff_t(y) * srcStride;
    for (int x = 0; x < width; ++x) {
      int tx = x, ty = y;
      // At 90 degrees, source row y becomes column height-1-y and column x becomes row x. Example:
      // in a 4x2 source, pixel (0,0) goes to (1,0).
      if (rotation == 90) {
        tx = height - 1 - y;
        ty = x;
      } else if (rotation == 180) {
        tx = width - 1 - x;
        ty = height - 1 - y;
      } else if (rotation == 270) {
        tx = y;
        ty = width - 1 - x;
      }
      std::memcpy(dst + std::ptrdiff_t(ty) * dstStride + std::ptrdiff_t(tx) * bytes,
                  row + std::ptrdiff_t(x) * bytes, std::size_t(bytes));
    }
  }
}

}  // namespace

void TurnPictureUpright(TCustomFFmpeg&, InputStream& ist, AVFrame* picture) {
  const int rotation = ist.Rotation;
  // Any other value, 0 included, leaves the picture as it is.
  if (rotation != 90 && rotation != 180 && rotation != 270) return;
  const AVPixFmtDescriptor* d = ff.av_pix_fmt_desc_get(AVPixelFormat(picture->format));
  if (!d) return;
  // At 90 and 270 degrees the dimensions swap: a 1920x1080 picture becomes 1080x1920.
  const bool across = rotation != 180;
  const int width = across ? picture->height : picture->width;
  const int height = across ? picture->width : picture->height;

  if (!ist.UprightFrame) ist.UprightFrame.reset(ff.av_frame_alloc());
  AVFrame* out = ist.UprightFrame.get();
  if (!out) throw FFmpegException("av_malloc failed");
  // The encoder or the filter graph may still hold the last upright picture.
  ff.av_frame_unref(out);
  out->format = picture->format;
  out->width = width;
  out->height = height;
  if (ff.av_frame_get_buffer(out, 0) < 0) throw FFmpegException("av_malloc failed");

  // Planes are walked up to the first null data pointer, at most four.
  for (int plane = 0; plane < 4 && picture->data[plane]; ++plane) {
    const int bytes = PlanePixelBytes(d, plane);
    if (bytes <= 0) continue;
    // Only planes 1 and 2 are subsampled, rounding up. Example: a 1919x1079 4:2:0 picture has
    // 960x540 chroma planes.
    const bool chroma = plane == 1 || plane == 2;
    const int w = chroma ? AV_CEIL_RSHIFT(picture->width, d->log2_chroma_w) : picture->width;
    const int h = chroma ? AV_CEIL_RSHIFT(picture->height, d->log2_chroma_h) : picture->height;
    TurnPlane(picture->data[plane], picture->linesize[plane], w, h, out->data[plane],
              out->linesize[plane], bytes, rotation);
  }

  // The picture now points into UprightFrame's buffers without a reference of its own. They stay
  // valid until the next turn unreferences UprightFrame.
  for (int i = 0; i < 4; ++i) {
    picture->data[i] = out->data[i];
    picture->linesize[i] = out->linesize[i];
  }
  for (AVBufferRef*& buffer : picture->buf) ff.av_buffer_unref(&buffer);
  picture->width = width;
  picture->height = height;
  // The pixel shape turns too: 4/3 pixels become 3/4.
  if (across && picture->sample_aspect_ratio.num > 0)
    picture->sample_aspect_ratio = {picture->sample_aspect_ratio.den,
                                    picture->sample_aspect_ratio.num};
}
