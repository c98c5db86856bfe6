// Black borders around a decoded picture, for checks that a picture was
// fitted into its frame rather than stretched.
#pragma once

struct AVFrame;

struct TPictureBorders {
  int Top = 0, Bottom = 0, Left = 0, Right = 0;
};

// Counts the flat black lines (luma 0 to 16 and even along the line) at
// each edge, up to half the picture. The fixtures' pictures carry a
// gradient along every line, so none of their lines counts.
TPictureBorders MeasureBlackBorders(const AVFrame* picture);
