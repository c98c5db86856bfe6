// The shape of a picture as players show it: turning by the source's
// display rotation, and fitting one display shape into another with borders.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

struct AVStream;

// The clockwise turn (0, 90, 180 or 270 degrees) that shows the stream's
// pictures upright: from its display matrix, else from its "rotate" tag.
// Turns that are not a multiple of 90 degrees count as the nearest one.
int StreamRotation(const AVStream* st);

// Width / height as shown (sample aspect applied, turned upright); 0 when
// the stream holds no picture size.
double StreamDisplayAspect(const AVStream* st);

// Whether pictures of this pixel format can be turned by `rotation`
// without changing the format (90 and 270 need equal chroma subsampling
// across and down).
bool CanTurnPixelFormat(int format, int rotation);

// Where a picture of display aspect `sourceAspect` goes inside a frame of
// width x height pixels shown with `sampleAspect`: the inner size and the
// borders around it, all even so that subsampled chroma stays aligned. The
// frame is filled whole when the shapes differ by less than kShapeTolerance.
struct TShapeFit {
  int Width = 0, Height = 0;  // the picture inside the borders
  int Top = 0, Bottom = 0, Left = 0, Right = 0;
};
// Players show a 1 % difference in shape as no difference; borders of a
// line or two would only eat picture.
inline constexpr double kShapeTolerance = 0.01;
TShapeFit FitShape(int width, int height, AVRational sampleAspect, double sourceAspect);
