/*
 * Measures how many rows and columns at each edge of a decoded picture are flat black in its first
 * plane. Each edge grows inward one line at a time while FlatBlack accepts the line, and stops at
 * half the picture's size.
 */
#include "tests/support/picture_borders.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

int Luma(const AVFrame* f, int x, int y) {
  return f->data[0][std::ptrdiff_t(y) * f->linesize[0] + x];
}

// Coding noise stays within this of the border's black, which is 16 or,
// from a full-range colour, 0.
constexpr int kNoise = 12;
// This lies midway between the two blacks, so with kNoise both 0 and 16 fall within range.
constexpr int kBlackMid = 8;

bool FlatBlack(const AVFrame* f, int x0, int y0, int dx, int dy, int count) {
  int low = 255, high = 0;
  for (int i = 0; i < count; ++i) {
    const int v = Luma(f, x0 + i * dx, y0 + i * dy);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  // Example: a row with luma 14 to 18 has a spread of 4 and a middle of 16, which is 8 from
  // kBlackMid, so it counts. A gradient row from 20 to 200 fails on its spread.
  return high - low <= kNoise && std::abs((low + high) / 2 - kBlackMid) <= kNoise;
}

}  // namespace

TPictureBorders MeasureBlackBorders(const AVFrame* f) {
  TPictureBorders b;
  const int w = f->width, h = f->height;
  while (b.Top < h / 2 && FlatBlack(f, 0, b.Top, 1, 0, w)) ++b.Top;
  while (b.Bottom < h / 2 && FlatBlack(f, 0, h - 1 - b.Bottom, 1, 0, w)) ++b.Bottom;
  while (b.Left < w / 2 && FlatBlack(f, b.Left, 0, 0, 1, h)) ++b.Left;
  while (b.Right < w / 2 && FlatBlack(f, w - 1 - b.Right, 0, 0, 1, h)) ++b.Right;
  return b;
}
