/*
 * Tests FrameToBitmap, which turns a decoded picture into a packed 24-bit BGR bitmap held in a
 * TBitmapContext. Frames come from the library's own allocator. Each is filled with a solid YUV
 * colour or with a pattern that differs per pixel in RGB or BGR order, then handed over as a
 * TPicture of four plane pointers and strides. The tests check pixel values and which context
 * members (scaler, buffer, picture in use) each source format sets. They also check that one
 * context follows frames of changing size, that refused input leaves the last bitmap untouched,
 * and that ResetBitmapContext returns the members to their starting values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/video/frame_to_bitmap.h"
#include "engine/core/library_handles.h"
#include "libbinding/ffapi.h"
#include "libbinding/loader.h"

namespace {

// Only the four plane pointers and strides are copied; the pixels stay owned by the frame, so the
// picture is usable only while the frame lives.
TPicture PictureOf(const AVFrame& frame) {
  TPicture picture;
  std::copy_n(frame.data, 4, picture.data);
  std::copy_n(frame.linesize, 4, picture.linesize);
  return picture;
}

class BitmapContextTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite; the loader's last error is printed if a required library cannot
  // be loaded.
  static void SetUpTestSuite() {
    ASSERT_TRUE(TFFmpegLoader::Instance().LoadLibraries(RequiredLibraries))
        << TFFmpegLoader::Instance().LastError();
  }

  // av_frame_get_buffer with alignment 0 lets the library choose the alignment, so linesize may
  // exceed width times bytes per pixel; every writer below steps rows by linesize for that reason.
  static TFramePtr NewFrame(AVPixelFormat format, int width, int height) {
    TFramePtr frame(ff.av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // a failure still marks the test failed.
    EXPECT_GE(ff.av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
  }

  // FrameToBitmap takes the height before the width, the opposite of the frame's own field order.
  static bool Convert(TBitmapContext& context, const AVFrame& frame) {
    return FrameToBitmap(context, PictureOf(frame), AVPixelFormat(frame.format), frame.height,
                         frame.width);
  }

  static void FillPlane(AVFrame& frame, int plane, int width, int height, uint8_t value) {
    for (int y = 0; y < height; ++y)
      std::memset(frame.data[plane] + y * frame.linesize[plane], value, width);
  }

  // For 4:2:0 the chroma planes are half size rounded up, e.g. a 35x21 frame has 18x11 samples in
  // each of U and V.
  static TFramePtr SolidYuv420(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
    TFramePtr frame = NewFrame(AV_PIX_FMT_YUV420P, width, height);
    FillPlane(*frame, 0, width, height, y);
    FillPlane(*frame, 1, (width + 1) / 2, (height + 1) / 2, u);
    FillPlane(*frame, 2, (width + 1) / 2, (height + 1) / 2, v);
    return frame;
  }

  // A pattern that differs in every pixel, row and channel, so a swapped
  // channel, a flipped or shifted row or a wrong stride all show.
  static void PatternPixel(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b) {
    // The uint8_t casts wrap values modulo 256; e.g. pixel (1,2) gives r = 8, g = 24, b = 13.
    r = uint8_t(x * 7 + 1);
    g = uint8_t(y * 11 + 2);
    b = uint8_t(x * 3 + y * 5);
  }

  // A packed picture of the pattern, in RGB24 or BGR24.
  static TFramePtr Pattern(AVPixelFormat format, int width, int height) {
    TFramePtr frame = NewFrame(format, width, height);
    for (int y = 0; y < height; ++y) {
      uint8_t* row = frame->data[0] + y * frame->linesize[0];
      for (int x = 0; x < width; ++x) {
        uint8_t r, g, b;
        PatternPixel(x, y, r, g, b);
        // Row 0 is RGB order and row 1 BGR, picked by the comparison converted to an index.
        const uint8_t bytes[2][3] = {{r, g, b}, {b, g, r}};
        std::memcpy(row + 3 * x, bytes[format == AV_PIX_FMT_BGR24], 3);
      }
    }
    return frame;
  }

  static void ExpectPattern(const TBitmap& bitmap, int width, int height) {
    ASSERT_EQ(bitmap.Width, width);
    ASSERT_EQ(bitmap.Height, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t r, g, b;
        PatternPixel(x, y, r, g, b);
        // The bitmap is BGR whatever the source order was, so byte 0 of a pixel is blue and byte 2
        // red.
        const uint8_t* p = bitmap.Row(y) + 3 * x;
        ASSERT_EQ(p[0], b) << x << "," << y;
        ASSERT_EQ(p[1], g) << x << "," << y;
        ASSERT_EQ(p[2], r) << x << "," << y;
      }
  }
};

// BT.601 limited-range colours and the BGR values they stand for.
TEST_F(BitmapContextTest, SolidYuvColoursGiveTheirBgrValues) {
  const struct {
    const char* name;
    uint8_t y, u, v;
  } colours[] = {{"black", 16, 128, 128}, {"white", 235, 128, 128}, {"grey", 126, 128, 128},
                 {"red", 81, 90, 240},    {"green", 145, 54, 34},   {"blue", 41, 240, 110}};
  for (const auto& c : colours) {
    SCOPED_TRACE(c.name);
    // Limited-range luma starts at 16 and is stretched by 1.164. For red (81,90,240): luma 75.7,
    // blue 75.7 - 76.7 = -1.0 clamps to 0, green 75.7 - 91.1 + 14.9 = -0.5 clamps to 0, red 75.7 +
    // 178.8 = 254.4.
    const double luma = 1.164 * (c.y - 16);
    // The expected values are in B, G, R order, the bitmap's byte order.
    const double expected[3] = {luma + 2.018 * (c.u - 128),
                                luma - 0.813 * (c.v - 128) - 0.391 * (c.u - 128),
                                luma + 1.596 * (c.v - 128)};
    TBitmapContext context;
    // Odd sizes exercise the rounded-up chroma planes.
    TFramePtr frame = SolidYuv420(35, 21, c.y, c.u, c.v);
    ASSERT_TRUE(Convert(context, *frame));
    const TBitmap& bitmap = *context.Bitmap;
    ASSERT_EQ(bitmap.Width, 35);
    ASSERT_EQ(bitmap.Height, 21);
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 35; ++x)
        for (int ch = 0; ch < 3; ++ch)
          ASSERT_NEAR(bitmap.Row(y)[3 * x + ch], std::clamp(expected[ch], 0.0, 255.0), 3)
              << "pixel " << x << "," << y << " channel " << ch;
  }
}

TEST_F(BitmapContextTest, RgbSourceKeepsChannelsRowsAndColumns) {
  TBitmapContext context;
  TFramePtr frame = Pattern(AV_PIX_FMT_RGB24, 35, 21);
  ASSERT_TRUE(Convert(context, *frame));
  ExpectPattern(*context.Bitmap, 35, 21);
  // An RGB source needs a scaler to reach BGR, and the converted picture is placed in the
  // context's own Picture.
  EXPECT_NE(context.ToBgr, nullptr);
  EXPECT_EQ(context.PictureInUse, &context.Picture);
}

TEST_F(BitmapContextTest, BgrSourceIsCopiedWithoutScalerOrBuffer) {
  TBitmapContext context;
  TFramePtr frame = Pattern(AV_PIX_FMT_BGR24, 35, 21);
  const TPicture source = PictureOf(*frame);
  // Called directly with a local picture so that PictureInUse can be compared with that picture's
  // address.
  ASSERT_TRUE(FrameToBitmap(context, source, AV_PIX_FMT_BGR24, 21, 35));
  ExpectPattern(*context.Bitmap, 35, 21);
  // A BGR24 source needs neither a scaler nor an intermediate buffer.
  EXPECT_EQ(context.ToBgr, nullptr);
  EXPECT_EQ(context.Buffer, nullptr);
  EXPECT_EQ(context.BufferSize, 0);
  EXPECT_EQ(context.PictureInUse, &source);
}

// One context through frames of changing sizes: the scaler, the buffer and
// the bitmap follow each frame.
TEST_F(BitmapContextTest, SizeChangesRebuildTheConversion) {
  // 64x48 appears twice, so growing, shrinking and then growing back to an earlier size are all
  // covered.
  const struct { int width, height; } sizes[] = {{32, 16}, {64, 48}, {17, 9}, {64, 48}};
  TBitmapContext context;
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
    TFramePtr frame = Pattern(AV_PIX_FMT_RGB24, s.width, s.height);
    ASSERT_TRUE(Convert(context, *frame));
    ExpectPattern(*context.Bitmap, s.width, s.height);
    // The buffer must hold at least one 24-bit frame of the current size, e.g. 64 x 48 x 3 = 9216
    // bytes.
    EXPECT_GE(context.BufferSize, s.width * s.height * 3);
  }
}

TEST_F(BitmapContextTest, RefusedConversionLeavesTheBitmapAsItWas) {
  TBitmapContext context;
  TFramePtr frame = Pattern(AV_PIX_FMT_RGB24, 35, 21);
  ASSERT_TRUE(Convert(context, *frame));
  // A copy of the pixels from the good conversion, kept so that every refused call can be compared
  // against it.
  const std::vector<uint8_t> before = context.Bitmap->Pixels;
  // Unknown formats (NONE and the NB count marker), a hardware format at the same size and at a
  // new size, a zero width and a negative height must all be refused.
  const struct {
    AVPixelFormat format;
    int width, height;
  } refused[] = {{AV_PIX_FMT_NONE, 35, 21},  {AV_PIX_FMT_NB, 35, 21},
                 {AV_PIX_FMT_VAAPI, 35, 21},  // hardware surfaces have no scaler
                 {AV_PIX_FMT_VAAPI, 64, 48}, {AV_PIX_FMT_RGB24, 0, 21},
                 {AV_PIX_FMT_BGR24, 35, -1}};
  for (const auto& r : refused) {
    SCOPED_TRACE(testing::Message() << r.format << " " << r.width << "x" << r.height);
    EXPECT_FALSE(FrameToBitmap(context, PictureOf(*frame), r.format, r.height, r.width));
    ASSERT_EQ(context.Bitmap->Width, 35);
    ASSERT_EQ(context.Bitmap->Height, 21);
    EXPECT_EQ(context.Bitmap->Pixels, before);
    // A refused call still clears PictureInUse, even though the bitmap keeps its earlier pixels.
    EXPECT_EQ(context.PictureInUse, nullptr);
  }
  // The context recovers with the next good frame.
  ASSERT_TRUE(Convert(context, *frame));
  ExpectPattern(*context.Bitmap, 35, 21);
}

TEST_F(BitmapContextTest, ResetRestoresTheInitialState) {
  TBitmapContext context;
  TFramePtr frame = Pattern(AV_PIX_FMT_RGB24, 35, 21);
  ASSERT_TRUE(Convert(context, *frame));
  // The conversion leaves FromBgr alone, so a scaler is set here by hand to show that the reset
  // frees it too.
  context.FromBgr.reset(ff.sws_getContext(35, 21, AV_PIX_FMT_BGR24, 35, 21, AV_PIX_FMT_YUV420P,
                                          SWS_BICUBIC, nullptr, nullptr, nullptr));
  ASSERT_NE(context.FromBgr, nullptr);

  ResetBitmapContext(context);
  EXPECT_EQ(context.TargetPixFmt, AV_PIX_FMT_BGR24);
  EXPECT_EQ(context.BitsPerPixel, 24);
  EXPECT_EQ(context.Bitmap, nullptr);
  EXPECT_EQ(context.Buffer, nullptr);
  EXPECT_EQ(context.BufferSize, 0);
  EXPECT_EQ(context.ToBgr, nullptr);
  EXPECT_EQ(context.FromBgr, nullptr);
  EXPECT_EQ(context.PictureInUse, nullptr);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(context.Picture.data[i], nullptr);
    EXPECT_EQ(context.Picture.linesize[i], 0);
  }

  // A smaller frame after the reset shows the context rebuilds from nothing instead of reusing old
  // sizes.
  TFramePtr smaller = Pattern(AV_PIX_FMT_RGB24, 8, 6);
  ASSERT_TRUE(Convert(context, *smaller));
  ExpectPattern(*context.Bitmap, 8, 6);
}

}  // namespace
