// A 24-bit bitmap (bytes blue, green, red per pixel, rows top to bottom),
// the form in which pictures reach the owner's hook and preview handlers.
#pragma once

#include <cstdint>
#include <vector>

struct TBitmap {
  int Width = 0;
  int Height = 0;
  int Stride = 0;  // bytes per row: Width * 3
  std::vector<std::uint8_t> Pixels;

  TBitmap() = default;
  TBitmap(int width, int height)
      : Width(width),
        Height(height),
        Stride(width * 3),
        Pixels(std::size_t(width) * std::size_t(height) * 3) {}

  std::uint8_t* Row(int y) { return Pixels.data() + std::size_t(y) * std::size_t(Stride); }
  const std::uint8_t* Row(int y) const {
    return Pixels.data() + std::size_t(y) * std::size_t(Stride);
  }
};
