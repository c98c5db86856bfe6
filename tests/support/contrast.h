// Legibility checks on rendered windows: the contrast ratio of two colours
// as accessibility guidelines define it (1 for equal colours, 21 for black
// on white; 3 is their floor for large text and the parts of controls).
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>

inline double RelativeLuminance(const QColor& colour) {
  const auto linear = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
         0.0722 * linear(colour.blueF());
}

inline double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The highest contrast of any pixel of area in image against ground: how
// well the most distinct mark there (a border, a stroke of text) stands out.
inline double StrongestContrast(const QImage& image, const QRect& area, const QColor& ground) {
  double best = 1.0;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      best = std::max(best, ContrastRatio(image.pixelColor(x, y), ground));
  return best;
}
