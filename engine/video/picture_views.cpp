/*
 * Describes pixel formats as byte planes and works on pictures through that description.
 * DescribePlanes derives the plane count, byte steps and subsampling shifts from the format
 * descriptor. PlaneWidth and PlaneHeight round sizes up through those shifts. PictureView offsets
 * the plane pointers to a corner, and FillPictureBorder paints borders plane by plane.
 */
#include "engine/video/picture_views.h"

#include <algorithm>
#include <cstring>

#include "libbinding/ffapi.h"

namespace {

// The plane of `format` that holds components 0, 1, 2 in that order, all
// 8 bits: planar YUV (including the full-range "j" variants).
bool IsPlanarYuv8(const AVPixFmtDescriptor* d) {
  // The mask test requires planar and not RGB. Every component must then sit alone in plane c, one
  // byte per sample.
  if ((d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PLANAR)) != AV_PIX_FMT_FLAG_PLANAR ||
      d->nb_components < 3)
    return false;
  for (int c = 0; c < d->nb_components; ++c)
    if (d->comp[c].plane != c || d->comp[c].depth != 8 || d->comp[c].step != 1) return false;
  return true;
}

void FillPlaneBorder(std::uint8_t* data, int linesize, int rowBytes, int rows, int top, int bottom,
                     int leftBytes, int rightBytes, int value) {
  // The clamps keep top plus bottom within the rows, and left plus right within the row bytes, so
  // the fills never leave the plane.
  top = std::clamp(top, 0, rows);
  bottom = std::clamp(bottom, 0, rows - top);
  leftBytes = std::clamp(leftBytes, 0, rowBytes);
  rightBytes = std::clamp(rightBytes, 0, rowBytes - leftBytes);
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* row = data + std::ptrdiff_t(y) * linesize;
    // Rows inside the top or bottom border are filled whole; every other row gets only its two
    // side strips.
    if (y < top || y >= rows - bottom) {
      std::memset(row, value, std::size_t(rowBytes));
      continue;
    }
    std::memset(row, value, std::size_t(leftBytes));
    std::memset(row + rowBytes - rightBytes, value, std::size_t(rightBytes));
  }
}

}  // namespace

TPicture PictureOf(const AVFrame* frame) {
  TPicture picture;
  for (int i = 0; i < 4; ++i) {
    picture.data[i] = frame->data[i];
    picture.linesize[i] = frame->linesize[i];
  }
  return picture;
}

bool DescribePlanes(AVPixelFormat format, TPlaneLayout& layout) {
  const AVPixFmtDescriptor* d = ff.av_pix_fmt_desc_get(format);
  if (!d ||
      (d->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL)))
    return false;
  layout = TPlaneLayout{};
  // Depth8 starts true only when the format has components. It turns false for any component that
  // is not an unshifted 8-bit byte.
  layout.Depth8 = d->nb_components > 0;
  int stepComponent[4] = {-1, -1, -1, -1};
  for (int c = 0; c < d->nb_components; ++c) {
    const AVComponentDescriptor& comp = d->comp[c];
    layout.Planes = std::max(layout.Planes, comp.plane + 1);
    // A plane's step is its largest component step, and the first component reaching it is
    // remembered. In NV12's interleaved UV plane that is U with step 2, so the plane takes the
    // chroma width shift.
    if (comp.step > layout.Step[comp.plane]) {
      layout.Step[comp.plane] = comp.step;
      stepComponent[comp.plane] = c;
    }
    if (comp.depth != 8 || comp.shift != 0) layout.Depth8 = 0;
  }
  // Widths follow the subsampling of the plane's widest-stepping component,
  // heights that of the plane's position, as the library lays out pictures.
  for (int p = 0; p < layout.Planes; ++p) {
    layout.ShiftW[p] = stepComponent[p] == 1 || stepComponent[p] == 2 ? d->log2_chroma_w : 0;
    layout.ShiftH[p] = p == 1 || p == 2 ? d->log2_chroma_h : 0;
  }
  return layout.Planes > 0;
}

int PlaneWidth(const TPlaneLayout& layout, int plane, int width) {
  // Negating before the shift rounds up. Example: 1919 with shift 1 gives -(-1919 >> 1) = 960.
  return -((-width) >> layout.ShiftW[plane]);
}

int PlaneHeight(const TPlaneLayout& layout, int plane, int height) {
  return -((-height) >> layout.ShiftH[plane]);
}

bool PictureView(TPicture& view, const TPicture& source, AVPixelFormat format, int top, int left) {
  TPlaneLayout layout;
  // Negative offsets or a refused format fail. Planes without data keep a null pointer but copy
  // the source's linesize.
  if (top < 0 || left < 0 || !DescribePlanes(format, layout)) return false;
  TPicture moved;
  for (int p = 0; p < layout.Planes; ++p) {
    moved.linesize[p] = source.linesize[p];
    if (!source.data[p]) continue;
    // Offsets shrink with subsampling. Example: top 10 and left 20 in yuv420p move the chroma
    // pointers 5 rows and 10 bytes.
    moved.data[p] = source.data[p] + std::ptrdiff_t(top >> layout.ShiftH[p]) * source.linesize[p] +
                    std::ptrdiff_t(left >> layout.ShiftW[p]) * layout.Step[p];
  }
  view = moved;
  return true;
}

void FillPictureBorder(const TPicture& picture, AVPixelFormat format, int height, int width,
                       int top, int bottom, int left, int right, const std::array<int, 3>& color) {
  TPlaneLayout layout;
  if (!DescribePlanes(format, layout)) return;
  const AVPixFmtDescriptor* d = ff.av_pix_fmt_desc_get(format);
  const bool yuv = IsPlanarYuv8(d);
  for (int p = 0; p < layout.Planes; ++p) {
    if (!picture.data[p]) continue;
    // In planar 8-bit YUV, planes 0 to 2 take the clamped colour component and a fourth plane
    // takes 255. Every plane of any other format is filled with 0.
    const int value = !yuv ? 0 : p < 3 ? std::clamp(color[std::size_t(p)], 0, 255) : 255;
    const int sw = layout.ShiftW[p], sh = layout.ShiftH[p], step = layout.Step[p];
    // Border sizes are shifted like the plane. Example: left 8 on a 4:2:0 chroma plane paints 4
    // bytes per row.
    FillPlaneBorder(picture.data[p], picture.linesize[p], PlaneWidth(layout, p, width) * step,
                    PlaneHeight(layout, p, height), top >> sh, bottom >> sh, (left >> sw) * step,
                    (right >> sw) * step, value);
  }
}
