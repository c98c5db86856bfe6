// Pictures as plane pointers: the plane geometry of a pixel format, views
// into a picture at an offset and border fills, for the pixel formats the
// codec library describes with byte-addressed planes.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/bitmap_context.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVFrame;

// Per-plane geometry of a pixel format with byte-addressed planes.
struct TPlaneLayout {
  int Planes = 0;
  int Step[4] = {};    // bytes between horizontally neighbouring pixels
  int ShiftW[4] = {};  // log2 of the horizontal and vertical subsampling
  int ShiftH[4] = {};
  int Depth8 = 0;  // true when every component is one whole byte
};

// False for bitstream, palette and hardware formats and unknown ones.
bool DescribePlanes(AVPixelFormat format, TPlaneLayout& layout);
// Columns and rows of plane `plane` of a width x height picture.
int PlaneWidth(const TPlaneLayout& layout, int plane, int width);
int PlaneHeight(const TPlaneLayout& layout, int plane, int height);

// The frame's plane pointers and line sizes.
TPicture PictureOf(const AVFrame* frame);

// view := source moved down by `top` rows and right by `left` columns (in
// luma pixels; subsampled planes move by the shifted amounts). False, view
// untouched, for formats without byte-addressed planes (bitstream, palette,
// hardware) and negative offsets.
bool PictureView(TPicture& view, const TPicture& source, AVPixelFormat format, int top, int left);

// Fills the border of a height x width picture: `top` and `bottom` rows,
// `left` and `right` columns. Planar 8-bit YUV takes color (Y, U, V) and an
// opaque alpha; other formats get zero bytes, so no stale memory shows.
void FillPictureBorder(const TPicture& picture, AVPixelFormat format, int height, int width,
                       int top, int bottom, int left, int right, const std::array<int, 3>& color);
