// Picture geometry: frame rate, size and aspect, crop, pad and pad colour.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/options/value_options.h"
#include "engine/options/value_text.h"
#include "libbinding/assertion_error.h"
#include "libbinding/ffapi.h"

namespace {

// Width, one separator of any kind, height; whatever follows is ignored, so
// descriptive text after the size ("320*240 (PSP)") still reads as a size.
bool ParseLooseSize(const std::string& value, int& width, int& height) {
  const char* p = value.c_str();
  char* end = nullptr;
  errno = 0;
  long w = std::strtol(p, &end, 10);
  // Exactly one separator is skipped, whatever it is, so "320x240" and "320*240" both read 320 by
  // 240. On an empty value end already points at the terminator.
  if (*end) ++end;
  long h = std::strtol(end, &end, 10);
  // A missing height leaves h at 0 and is refused; errno catches strtol overflow of either number.
  if (errno == ERANGE || w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX) return false;
  width = int(w);
  height = int(h);
  return true;
}

// Named sizes ("vga", "pal", …) come from the library; plain numbers keep
// the loose reading above.
bool ParseFrameSize(const std::string& value, int& width, int& height) {
  int w = 0, h = 0;
  // The library result is used only when both sides are positive; otherwise the loose reading
  // decides.
  if (ff.av_parse_video_size(&w, &h, value.c_str()) >= 0 && w > 0 && h > 0) {
    width = w;
    height = h;
    return true;
  }
  return ParseLooseSize(value, width, height);
}

// One integer part of "w:h": unreadable counts as 0.
long long AspectTerm(const std::string& text) {
  long long v = 0;
  // Either term being unreadable gives an aspect of 0, which the caller refuses.
  return value_text::ParseWholeInteger(text, v) ? v : 0;
}

struct TCropSide {
  std::string_view option;
  int TEngineOptions::*crop;
  int TEngineOptions::*frameSide;  // the dimension the crop is taken off
  const char* oddMessage;
  const char* rangeMessage;
};

constexpr const char* kVerticalRange =
    "Vertical crop dimensions are outside the range of the original image.\n"
    "Remember to crop first and scale second.";
constexpr const char* kHorizontalRange =
    "Horizontal crop dimensions are outside the range of the original image.\n"
    "Remember to crop first and scale second.";

constexpr TCropSide kCropSides[] = {
    {"croptop", &TEngineOptions::CropTop, &TEngineOptions::FrameHeight,
     "Top crop size must be a multiple of 2", kVerticalRange},
    {"cropbottom", &TEngineOptions::CropBottom, &TEngineOptions::FrameHeight,
     "Bottom crop size must be a multiple of 2", kVerticalRange},
    {"cropleft", &TEngineOptions::CropLeft, &TEngineOptions::FrameWidth,
     "Left crop size must be a multiple of 2", kHorizontalRange},
    {"cropright", &TEngineOptions::CropRight, &TEngineOptions::FrameWidth,
     "Right crop size must be a multiple of 2", kHorizontalRange},
};

struct TPadSide {
  std::string_view option;
  int TEngineOptions::*pad;
  const char* oddMessage;
};

constexpr TPadSide kPadSides[] = {
    {"padtop", &TEngineOptions::PadTop, "Top pad size must be a multiple of 2"},
    {"padbottom", &TEngineOptions::PadBottom, "Bottom pad size must be a multiple of 2"},
    {"padleft", &TEngineOptions::PadLeft, "Left pad size must be a multiple of 2"},
    {"padright", &TEngineOptions::PadRight, "Right pad size must be a multiple of 2"},
};

template <typename TSide, std::size_t N>
const TSide& FindSide(const TSide (&sides)[N], const std::string& name) {
  for (const TSide& s : sides)
    if (s.option == name) return s;
  throw TAssertionError("not a crop or pad option: " + name);
}

}  // namespace

void SetFrameRate(TCustomFFmpeg& e, const std::string& value) {
  if (value.empty()) return;
  AVRational rate{0, 0};
  if (ff.av_parse_video_rate(&rate, value.c_str()) < 0)
    throw FFmpegException("Incorrect frame rate");
  e.FrameRate = rate;
}

void SetFrameSize(TCustomFFmpeg& e, const std::string& value) {
  if (value.empty()) return;
  int width = 0, height = 0;
  if (!ParseFrameSize(value, width, height)) throw FFmpegException("Incorrect frame size");
  e.FrameWidth = width;
  e.FrameHeight = height;
  // The size is stored and marked as given before the parity test, so an odd size throws with the
  // fields already changed.
  e.FrameSizeGiven = true;
  if (width % 2 != 0 || height % 2 != 0)
    throw FFmpegException("Frame size must be a multiple of 2");
}

void SetFrameAspectRatio(TCustomFFmpeg& e, const std::string& value) {
  if (value.empty()) return;
  double aspect = 0;
  std::size_t colon = value.find(':');
  if (colon != std::string::npos) {
    long long x = AspectTerm(value.substr(0, colon));
    long long y = AspectTerm(value.substr(colon + 1));
    // "16:9" gives about 1.778, and a height term of 0 or less gives 0 and so the error.
    aspect = y > 0 ? double(x) / double(y) : 0;
  } else if (!value_text::ParseWholeDouble(value, aspect)) {
    aspect = 0;
  }
  if (aspect == 0) throw FFmpegException("Incorrect aspect ratio specification.");
  e.FrameAspectRatio = float(aspect);
}

void SetFrameCrop(TCustomFFmpeg& e, const std::string& name, int value) {
  const TCropSide& side = FindSide(kCropSides, name);
  // Negative values mean "not given" and are ignored, but only after the name has been checked.
  if (value < 0) return;
  if (value % 2 != 0) throw FFmpegException(side.oddMessage);
  // The crop must leave at least one line: on a height of 240, croptop 240 is refused and 238
  // leaves 2.
  if (value >= e.*side.frameSide) throw FFmpegException(side.rangeMessage);
  e.*side.crop = value;
  // Each crop shrinks the frame dimension, so top 20 then bottom 20 on 240 leaves 200, and later
  // crops are checked against what is left.
  e.*side.frameSide -= value;
}

void SetFramePad(TCustomFFmpeg& e, const std::string& name, int value) {
  const TPadSide& side = FindSide(kPadSides, name);
  if (value < 0) return;
  if (value % 2 != 0) throw FFmpegException(side.oddMessage);
  e.*side.pad = value;
}

void SetPadColor(TCustomFFmpeg& e, int color) {
  // The bytes are taken from the unsigned value, so a negative int still gives parts from 0 to
  // 255.
  const auto rgb = static_cast<unsigned>(color);
  const int r = int(rgb & 0xFF), g = int((rgb >> 8) & 0xFF), b = int((rgb >> 16) & 0xFF);
  // Full-range BT.601 scaled by 1024; >> on a negative int rounds towards
  // minus infinity, as the chroma terms need.
  const int y = (307 * r + 602 * g + 117 * b + 512) >> 10;
  // For white (255, 255, 255) the chroma weights sum to -1, giving (-255 + 511) >> 10 = 0, so u
  // and v are 128 and y is 255.
  const int u = ((-173 * r - 340 * g + 512 * b + 511) >> 10) + 128;
  const int v = ((512 * r - 429 * g - 84 * b + 511) >> 10) + 128;
  e.PadColor = {y, u, v};
}
