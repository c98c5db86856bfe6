/*
 * Derives display geometry from stream data and fits one shape inside another. StreamRotation
 * snaps the display matrix or the rotate tag to a quarter turn. StreamDisplayAspect combines the
 * size, the sample aspect and that turn. CanTurnPixelFormat checks whether a format can be turned,
 * and FitShape computes an inner size with even borders.
 */
#include "engine/video/picture_shape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "libbinding/ffapi.h"

namespace {

int NearestQuarterTurn(double degrees) {
  // Examples: 100 degrees rounds to 90; -90 gives -90 % 360 = -90, brought into range as 270; 450
  // gives 90.
  int turn = int(std::lround(degrees / 90.0)) * 90 % 360;
  return turn < 0 ? turn + 360 : turn;
}

// Rounds to the nearest even integer, ties away from zero: 405.5 gives 406, and 401 gives 402.
int Even(double v) { return int(std::lround(v / 2)) * 2; }

}  // namespace

int StreamRotation(const AVStream* st) {
  if (!st) return 0;
  const auto* matrix = reinterpret_cast<const std::int32_t*>(
      ff.av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  if (matrix) {
    const double angle = ff.av_display_rotation_get(matrix);
    // The matrix gives the turn counter-clockwise.
    if (!std::isnan(angle)) return NearestQuarterTurn(-angle);
  }
  if (const AVDictionaryEntry* tag = ff.av_dict_get(st->metadata, "rotate", nullptr, 0)) {
    char* end = nullptr;
    const double degrees = std::strtod(tag->value, &end);
    // Only a tag that starts with a number counts; any other text leaves the rotation at 0.
    if (end != tag->value) return NearestQuarterTurn(degrees);
  }
  return 0;
}

double StreamDisplayAspect(const AVStream* st) {
  if (!st || !st->codecpar || st->codecpar->width <= 0 || st->codecpar->height <= 0) return 0;
  AVRational sar =
      st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio : st->codecpar->sample_aspect_ratio;
  const double pixel = sar.num > 0 && sar.den > 0 ? double(sar.num) / sar.den : 1.0;
  const double aspect = double(st->codecpar->width) * pixel / st->codecpar->height;
  // Example: 1920x1080 with square pixels is 1.778; turned by 90 degrees it shows as 0.5625.
  return StreamRotation(st) % 180 == 90 ? 1 / aspect : aspect;
}

bool CanTurnPixelFormat(int format, int rotation) {
  const AVPixFmtDescriptor* d = ff.av_pix_fmt_desc_get(AVPixelFormat(format));
  if (!d || (d->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL))) return false;
  // Packed formats with subsampled chroma share one plane between pixels.
  if (!(d->flags & AV_PIX_FMT_FLAG_PLANAR) && (d->log2_chroma_w || d->log2_chroma_h)) return false;
  // A quarter turn swaps the subsampling axes, so 4:2:0 (equal shifts) can turn while 4:2:2 (a
  // width shift only) cannot.
  return rotation % 180 == 0 || d->log2_chroma_w == d->log2_chroma_h;
}

TShapeFit FitShape(int width, int height, AVRational sampleAspect, double sourceAspect) {
  TShapeFit fit{width, height};
  if (width <= 0 || height <= 0 || !(sourceAspect > 0)) return fit;
  const double pixel = sampleAspect.num > 0 && sampleAspect.den > 0
                           ? double(sampleAspect.num) / sampleAspect.den
                           : 1.0;
  const double frameAspect = width * pixel / height;
  // The difference is relative: a source of 1.78 in a frame of 1.77 differs by about 0.6 % and
  // fills the frame whole.
  if (std::abs(frameAspect / sourceAspect - 1) < kShapeTolerance) return fit;
  if (sourceAspect > frameAspect) {
    // Wider than the frame: full width, bars above and below.
    fit.Height = std::max(2, std::min(height, Even(height * frameAspect / sourceAspect)));
    const int border = height - fit.Height;
    fit.Top = (border / 2) & ~1;
    fit.Bottom = border - fit.Top;
  } else {
    fit.Width = std::max(2, std::min(width, Even(width * sourceAspect / frameAspect)));
    const int border = width - fit.Width;
    fit.Left = (border / 2) & ~1;
    fit.Right = border - fit.Left;
  }
  return fit;
}
