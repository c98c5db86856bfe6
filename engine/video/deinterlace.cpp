/*
 * Applies a vertical three-row blend to every plane of a picture. DeinterlacePicture checks the
 * sizes, the format (through DescribePlanes) and the data pointers of all planes before writing
 * anything. It then has BlendPlane filter each plane over its byte width and row count, both taken
 * from the plane layout.
 */
#include "engine/video/deinterlace.h"

#include <cstdint>

#include "engine/video/picture_views.h"

namespace {

void BlendPlane(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride,
                int rowBytes, int rows) {
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* row = src + std::ptrdiff_t(y) * srcStride;
    // Example: with rows holding 10, 20 and 40, the middle becomes (10 + 40 + 40 + 2) >> 2 = 23.
    // The +2 rounds to nearest. Widths are in bytes, so each component of packed RGB blends on its
    // own.
    const std::uint8_t* above = y > 0 ? row - srcStride : row;
    const std::uint8_t* below = y + 1 < rows ? row + srcStride : row;
    std::uint8_t* out = dst + std::ptrdiff_t(y) * dstStride;
    for (int x = 0; x < rowBytes; ++x)
      out[x] = std::uint8_t((above[x] + 2 * row[x] + below[x] + 2) >> 2);
  }
}

}  // namespace

bool DeinterlacePicture(const TPicture& dst, const TPicture& source, AVPixelFormat format,
                        int width, int height) {
  TPlaneLayout layout;
  if (width <= 0 || height <= 0 || !DescribePlanes(format, layout) || !layout.Depth8) return false;
  for (int p = 0; p < layout.Planes; ++p)
    if (!dst.data[p] || !source.data[p]) return false;
  for (int p = 0; p < layout.Planes; ++p)
    BlendPlane(dst.data[p], dst.linesize[p], source.data[p], source.linesize[p],
               PlaneWidth(layout, p, width) * layout.Step[p], PlaneHeight(layout, p, height));
  return true;
}
