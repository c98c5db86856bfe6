// Pictures keep their shape and come out upright: a frame of another shape
// gets the picture scaled to fit with black borders, disc targets get the
// display aspects their players take, a source's display rotation is
// applied to the pictures and not passed on, and encoders of subsampled
// formats get sizes on their chroma grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/core/custom_ffmpeg.h"
#include "engine/input/input_file.h"
#include "engine/options/value_options.h"
#include "engine/output/output_file.h"
#include "libbinding/ffapi.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/picture_borders.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_dir.h"

namespace {

int Luma(const AVFrame* f, int x, int y) {
  return f->data[0][std::ptrdiff_t(y) * f->linesize[0] + x];
}

class PictureShapeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureLibrariesLoaded(); }
  void SetUp() override {
    e.Reinitialize();
    e.OnLog = [this](TCustomFFmpeg&, int level, const std::string& text) {
      if (level <= 0) errors += text + "\n";
    };
  }
  void TearDown() override { e.ReleaseResources(); }

  std::string MakeSource(TFixtureSpec spec, const std::string& name) {
    spec.duration = 0.4;
    spec.audio = false;
    const std::string path = dir.File(name);
    MakeMediaFile(spec, path);
    return path;
  }
  // A whole run from the source to `output` with the options `configure`
  // sets; the output read back.
  TReadBack Convert(const std::string& source, const std::string& output,
                    const std::function<void(TCustomFFmpeg&)>& configure) {
    outPath = dir.File(output);
    EXPECT_TRUE(OpenInputFile(e, source)) << e.LastError;
    e.AudioDisable = true;
    if (configure) configure(e);
    EXPECT_TRUE(OpenOutputFile(e, outPath)) << e.LastError;
    e.Start(false);
    EXPECT_FALSE(e.ExceptionRaised) << e.ExceptionMessage << errors;
    return ReadBack(outPath);
  }

  TCustomFFmpeg e;
  TempDir dir;
  std::string outPath;
  std::string errors;
};

struct TShapeCase {
  const char* why;
  int width, height, sarNum, sarDen;  // source
  const char* size;                   // "s", or empty
  const char* aspect;                 // "aspect", or empty
  const char* target;                 // "target", or empty
  const char* output;
  int outWidth, outHeight;
  double outAspect;   // the frame's display aspect
  bool topAndBottom;  // borders above and below (else at the sides, or none)
  bool bordered;
};

constexpr double k43 = 4.0 / 3.0, k169 = 16.0 / 9.0;

constexpr TShapeCase kShapeCases[] = {
    // A chosen aspect that differs from the source's: borders, not stretching.
    {"16:9 into a 4:3 size", 320, 180, 0, 0, "176x144", "4:3", "", "a.mp4", 176, 144, k43, true,
     true},
    {"16:9 shown as 4:3 at its own size", 320, 180, 0, 0, "", "4:3", "", "b.mp4", 320, 180, k43,
     true, true},
    {"square into 16:9", 240, 240, 0, 0, "320x240", "16:9", "", "c.mp4", 320, 240, k169, false,
     true},
    {"anamorphic 16:9 shown as 4:3", 352, 288, 16, 11, "", "4:3", "", "d.mp4", 352, 288, k43, true,
     true},
    // No aspect chosen: the frame takes the source's shape through its
    // pixel shape, and nothing needs a border.
    {"16:9 at a 4:3 size, aspect kept", 320, 180, 0, 0, "176x144", "", "", "e.mp4", 176, 144, k169,
     false, false},
    // Discs: the nearest aspect their players take, the picture inside it.
    {"2.2:1 on DVD", 352, 160, 0, 0, "", "", "pal-dvd", "f.mpg", 720, 576, k169, true, true},
    {"16:9 on VCD", 320, 180, 0, 0, "", "", "pal-vcd", "g.mpg", 352, 288, k43, true, true},
    {"11:9 on DVD", 352, 288, 0, 0, "", "", "pal-dvd", "i.mpg", 720, 576, k43, false, true},
    {"5:4 on SVCD", 320, 256, 0, 0, "", "", "pal-svcd", "h.mpg", 480, 576, k43, false, true},
};

class ShapeCaseTest : public PictureShapeTest, public ::testing::WithParamInterface<TShapeCase> {};

TEST_P(ShapeCaseTest, PictureIsFittedNeverStretched) {
  const TShapeCase c = GetParam();
  SCOPED_TRACE(c.why);
  const std::string source = MakeSource({.container = "avi",
                                         .width = c.width,
                                         .height = c.height,
                                         .sampleAspectNum = c.sarNum,
                                         .sampleAspectDen = c.sarDen},
                                        "source.avi");
  const TReadBack r = Convert(source, c.output, [&](TCustomFFmpeg& en) {
    en.FrameRate = {25, 1};
    if (*c.target) SetTarget(en, c.target);
    if (*c.size) SetFrameSize(en, c.size);
    if (*c.aspect) SetFrameAspectRatio(en, c.aspect);
    en.VideoQScale = 2;
  });
  const TStreamReadBack* video = r.Find("video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->width, c.outWidth);
  EXPECT_EQ(video->height, c.outHeight);
  const double frameAspect = video->width * video->sampleAspect / video->height;
  EXPECT_NEAR(frameAspect / c.outAspect, 1.0, 0.02) << frameAspect;

  const TFramePtr picture = PictureAt(outPath, 1);
  ASSERT_TRUE(picture);
  const TPictureBorders b = MeasureBlackBorders(picture.get());
  if (!c.bordered) {
    EXPECT_EQ(b.Top + b.Bottom + b.Left + b.Right, 0);
  } else if (c.topAndBottom) {
    EXPECT_GT(b.Top, 0);
    EXPECT_GT(b.Bottom, 0);
    EXPECT_EQ(b.Left + b.Right, 0);
  } else {
    EXPECT_GT(b.Left, 0);
    EXPECT_GT(b.Right, 0);
    EXPECT_EQ(b.Top + b.Bottom, 0);
  }
  // What lies inside the borders is shown in the source's own shape.
  const double sourceSar = c.sarNum > 0 ? double(c.sarNum) / c.sarDen : 1.0;
  const double sourceAspect = c.width * sourceSar / c.height;
  const int innerWidth = picture->width - b.Left - b.Right;
  const int innerHeight = picture->height - b.Top - b.Bottom;
  const double shown = innerWidth * video->sampleAspect / innerHeight;
  EXPECT_NEAR(shown / sourceAspect, 1.0, 0.04)
      << innerWidth << "x" << innerHeight << " borders " << b.Top << "," << b.Bottom << ","
      << b.Left << "," << b.Right;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapeCaseTest, ::testing::ValuesIn(kShapeCases));

// Where pixel (x, y) of the stored picture appears once the player (or
// the conversion) has turned it clockwise.
struct TTurnCase {
  int rotation;
  const char* filters;  // applied after the turn
  int outWidth, outHeight;
};

constexpr TTurnCase kTurnCases[] = {
    {90, "", 180, 320},
    {180, "", 320, 180},
    {270, "", 180, 320},
    // The user's filters work on the upright picture.
    {90, "hflip", 180, 320},
};

class TurnCaseTest : public PictureShapeTest, public ::testing::WithParamInterface<TTurnCase> {};

TEST_P(TurnCaseTest, PhonePictureComesOutUpright) {
  const TTurnCase c = GetParam();
  SCOPED_TRACE(std::to_string(c.rotation) + " " + c.filters);
  const std::string source =
      MakeSource({.container = "mp4", .width = 320, .height = 180, .displayRotation = c.rotation},
                 "phone.mp4");
  ASSERT_TRUE(ReadBack(source).Find("video")->displayMatrix);
  const TReadBack r = Convert(source, "upright.mp4", [&](TCustomFFmpeg& en) {
    en.VideoQScale = 2;
    en.VideoFilters = c.filters;
  });
  const TStreamReadBack* video = r.Find("video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->width, c.outWidth);
  EXPECT_EQ(video->height, c.outHeight);
  EXPECT_NEAR(video->sampleAspect, 1.0, 0.01);
  EXPECT_FALSE(video->displayMatrix);
  EXPECT_FALSE(video->rotateTag);

  const TFramePtr stored = PictureAt(source, 1);
  const TFramePtr out = PictureAt(outPath, 1);
  ASSERT_TRUE(stored && out);
  const int w = stored->width, h = stored->height;
  // Mean difference between the output and the stored picture turned as
  // the case says; the picture left as stored (or, with a filter, turned
  // but not filtered) must not match.
  const bool flipped = std::string(c.filters) == "hflip";
  long right = 0, wrong = 0, samples = 0;
  for (int y = 4; y < h - 4; y += 7)
    for (int x = 4; x < w - 4; x += 7) {
      int tx = x, ty = y;
      if (c.rotation == 90) tx = h - 1 - y, ty = x;
      if (c.rotation == 180) tx = w - 1 - x, ty = h - 1 - y;
      if (c.rotation == 270) tx = y, ty = w - 1 - x;
      const int original = Luma(stored.get(), x, y);
      if (flipped) {
        wrong += std::abs(Luma(out.get(), tx, ty) - original);
        tx = out->width - 1 - tx;
      } else if (x < out->width && y < out->height) {
        wrong += std::abs(Luma(out.get(), x, y) - original);
      }
      right += std::abs(Luma(out.get(), tx, ty) - original);
      ++samples;
    }
  EXPECT_LT(right / samples, 10);
  EXPECT_GT(wrong / samples, 25);
}

INSTANTIATE_TEST_SUITE_P(Turns, TurnCaseTest, ::testing::ValuesIn(kTurnCases));

// Copied pictures are not turned, so the copy keeps the request to turn them.
TEST_F(PictureShapeTest, StreamCopyKeepsTheDisplayRotation) {
  const std::string source = MakeSource(
      {.container = "mp4", .width = 320, .height = 180, .displayRotation = 90}, "phone.mp4");
  const TReadBack r = Convert(
      source, "copy.mp4", [](TCustomFFmpeg& en) { SetCodecName(en, TCodecKind::Video, "copy"); });
  const TStreamReadBack* video = r.Find("video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->width, 320);
  EXPECT_EQ(video->height, 180);
  EXPECT_TRUE(video->displayMatrix);
}

// libx264 codes 4:2:0 pictures, whose sides must be even; an odd source
// keeps its size less the odd line and column.
TEST_F(PictureShapeTest, OddSizedSourceConvertsWithH264) {
  if (!HasEncoder("h264")) GTEST_SKIP() << "no H.264 encoder";
  const std::string source = MakeSource({.container = "avi",
                                         .videoCodec = "rawvideo",
                                         .width = 161,
                                         .height = 121,
                                         .pixelFormat = "yuv420p"},
                                        "odd.avi");
  const TReadBack r = Convert(
      source, "odd.mp4", [](TCustomFFmpeg& en) { SetCodecName(en, TCodecKind::Video, "libx264"); });
  const TStreamReadBack* video = r.Find("video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->width, 160);
  EXPECT_EQ(video->height, 120);
  EXPECT_EQ(video->packets, 10);
  EXPECT_NEAR(video->width * video->sampleAspect / video->height, 161.0 / 121.0, 0.02);
}

}  // namespace
