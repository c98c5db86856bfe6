#include "engine/output/encoder_size.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/custom_ffmpeg.h"
#include "libbinding/ffapi.h"

namespace {

enum TSizeRule { srMultipleOf16, srStandardSizes };

struct TEncoderSizeRule {
  AVCodecID Codec;
  TSizeRule Rule;
};
constexpr TEncoderSizeRule kSizeRules[] = {
    {AV_CODEC_ID_RV10, srMultipleOf16},
    {AV_CODEC_ID_RV20, srMultipleOf16},
    {AV_CODEC_ID_H263, srStandardSizes},
};

struct TSize {
  int Width, Height;
};
// The picture formats of plain H.263: sub-QCIF, QCIF, CIF, 4CIF, 16CIF.
constexpr TSize kH263Sizes[] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};

int NearestMultipleOf16(double v) { return std::max(16, int(std::lround(v / 16)) * 16); }

// Both sides a multiple of 16, the larger side rounded and the other one
// following it, so the picture keeps its shape as far as the grid allows.
TSize MultiplesOf16(int width, int height) {
  if (width >= height) {
    const int w = NearestMultipleOf16(width);
    return {w, NearestMultipleOf16(double(height) * w / width)};
  }
  const int h = NearestMultipleOf16(height);
  return {NearestMultipleOf16(double(width) * h / height), h};
}

// RealVideo 1 refuses pictures of 4096 macroblocks and more (1280x1024
// fails, 1280x720 codes); beyond about that many even RealVideo 2's coarsest
// frames of a grainy picture outgrow the 64 KB packet of RealMedia
// (measured: 1920x1080, 78 KB).
constexpr int kRealVideoMaxMacroblocks = 4095;

int Macroblocks(TSize s) { return (s.Width / 16) * (s.Height / 16); }

// The grid size with at most `limit` macroblocks, scaled down in its shape.
TSize WithinMacroblocks(TSize s, int limit) {
  double scale = std::sqrt(double(limit) / Macroblocks(s));
  while (Macroblocks(s) > limit) {
    const TSize smaller{std::max(16, int(s.Width * scale) / 16 * 16),
                        std::max(16, int(s.Height * scale) / 16 * 16)};
    s = smaller;
    scale = 0.98;
  }
  return s;
}

int Even(double v) { return std::max(2, int(v) & ~1); }

void LogChange(TCustomFFmpeg& e, AVCodecID codec, TSize from, TSize to) {
  char text[160];
  std::snprintf(text, sizeof text, "Frame size %dx%d changed to %dx%d for the %s encoder",
                from.Width, from.Height, to.Width, to.Height, ff.avcodec_get_name(codec));
  e.Log(EngineLevelInfo, text);
}

}  // namespace

bool FitEncoderSize(TCustomFFmpeg& e, AVCodecID codec) {
  if (e.FrameSizeGiven || e.FrameWidth <= 0 || e.FrameHeight <= 0) return false;
  if (e.PadTop + e.PadBottom + e.PadLeft + e.PadRight != 0) return false;
  const TEncoderSizeRule* rule = nullptr;
  for (const TEncoderSizeRule& r : kSizeRules)
    if (r.Codec == codec) rule = &r;
  if (!rule) return false;
  const TSize from{e.FrameWidth, e.FrameHeight};

  if (rule->Rule == srMultipleOf16) {
    const TSize to =
        WithinMacroblocks(MultiplesOf16(from.Width, from.Height), kRealVideoMaxMacroblocks);
    if (to.Width == from.Width && to.Height == from.Height) return false;
    e.FrameWidth = to.Width;
    e.FrameHeight = to.Height;
    LogChange(e, codec, from, to);
    return false;
  }

  const TSize* frame = nullptr;
  for (const TSize& s : kH263Sizes)
    if (s.Width >= from.Width && s.Height >= from.Height) {
      frame = &s;
      break;
    }
  TSize inner{from.Width & ~1, from.Height & ~1};
  if (!frame) {
    frame = &kH263Sizes[std::size(kH263Sizes) - 1];
    const double scale =
        std::min(double(frame->Width) / from.Width, double(frame->Height) / from.Height);
    inner = {Even(from.Width * scale), Even(from.Height * scale)};
  }
  if (frame->Width == from.Width && frame->Height == from.Height) return false;
  e.FrameWidth = inner.Width;
  e.FrameHeight = inner.Height;
  // Borders of even widths, as the picture's chroma planes need.
  e.PadLeft = ((frame->Width - inner.Width) / 2) & ~1;
  e.PadRight = frame->Width - inner.Width - e.PadLeft;
  e.PadTop = ((frame->Height - inner.Height) / 2) & ~1;
  e.PadBottom = frame->Height - inner.Height - e.PadTop;
  LogChange(e, codec, from, *frame);
  return true;
}
