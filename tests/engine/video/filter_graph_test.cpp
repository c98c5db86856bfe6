// The video filter graph of one stream: the refused option combinations,
// the encoder size it settles, the scaler ahead of the description, and
// pictures pushed through it.
#include "engine/video/filter_graph.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/run_tables.h"
#include "libbinding/ffapi.h"
#include "tests/support/library_setup.h"

namespace {

const char kCropMessage[] = "Cannot enable crop options and filters at the same time.";
const char kPadMessage[] =
    "Cannot enable pad options and the filters which resize frame at the same time. "
    "(crop, rotate, scale, transpose, etc.)";

TCodecContextPtr PictureContext(int width, int height) {
  TCodecContextPtr c(ff.avcodec_alloc_context3(nullptr));
  c->codec_type = AVMEDIA_TYPE_VIDEO;
  c->width = width;
  c->height = height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  return c;
}

// One decoder of the source size and one encoder, as opening an input and
// creating an output leave them.
class FilterGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureLibrariesLoaded();
    e.Reinitialize();
  }

  // Source srcW x srcH; the option state asks for an encoder of the frame
  // size plus the pads, as output creation makes it.
  void Streams(int srcW, int srcH, int frameW, int frameH) {
    e.FrameWidth = frameW;
    e.FrameHeight = frameH;
    e.InputCodecContexts[0][0] = PictureContext(srcW, srcH);
    e.OutputCodecContexts[0][0] =
        PictureContext(frameW + e.PadLeft + e.PadRight, frameH + e.PadTop + e.PadBottom);
    // The codec set-up hands the engine's pads to the output stream.
    ost.PadTop = e.PadTop, ost.PadBottom = e.PadBottom;
    ost.PadLeft = e.PadLeft, ost.PadRight = e.PadRight;
  }
  AVCodecContext* Encoder() { return e.OutputCodecContexts[0][0].get(); }
  // The filters of the graph, by their type names, in creation order.
  std::string FilterTypes() const {
    std::string names;
    for (unsigned i = 0; ist.FilterGraph && i < ist.FilterGraph->nb_filters; ++i)
      names += std::string(names.empty() ? "" : ",") + ist.FilterGraph->filters[i]->filter->name;
    return names;
  }

  TCustomFFmpeg e;
  InputStream ist;
  OutputStream ost;
};

TEST_F(FilterGraphTest, SettlesTheEncoderSizeOrRefusesTheCombination) {
  const struct {
    const char* description;
    int cropLeft, padTop;
    int srcW, srcH, frameW, frameH;
    int result;
    const char* error;
    int encW, encH;
  } cases[] = {
      {"hflip", 16, 0, 176, 144, 160, 144, -1, kCropMessage, 0, 0},
      // The graph keeps the size: the pad comes on top of the filtered picture.
      {"hflip,vflip", 0, 16, 176, 144, 176, 144, 0, "", 176, 160},
      // The description resizes to something else than the frame size.
      {"scale=320:240", 0, 16, 176, 144, 352, 288, -1, kPadMessage, 0, 0},
      // Without pads the encoder takes whatever size the graph delivers.
      {"scale=320:240", 0, 0, 176, 144, 176, 144, 0, "", 320, 240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    e.Reinitialize();
    ist = InputStream{};
    e.VideoFilters = c.description;
    e.FiltersEnabled = true;
    e.CropLeft = c.cropLeft;
    e.PadTop = c.padTop;
    Streams(c.srcW, c.srcH, c.frameW, c.frameH);
    e.LastError.clear();
    EXPECT_EQ(SetupFilterGraph(e, ost, ist), c.result);
    EXPECT_EQ(e.LastError, c.error);
    if (c.result != 0) continue;
    EXPECT_EQ(Encoder()->width, c.encW);
    EXPECT_EQ(Encoder()->height, c.encH);
    EXPECT_NE(ist.InputFilter, nullptr);
    EXPECT_NE(ist.OutputFilter, nullptr);
  }
}

TEST_F(FilterGraphTest, ScalesToTheEncoderSizeAheadOfTheDescription) {
  e.VideoFilters = "hflip";
  Streams(640, 480, 320, 240);
  ASSERT_EQ(SetupFilterGraph(e, ost, ist), 0);
  // Source, sink, scaler, then the description; the sink's format
  // conversion adds nothing for a source already in the encoder's format.
  EXPECT_EQ(FilterTypes(), "buffer,buffersink,scale,hflip");
  EXPECT_EQ(Encoder()->width, 320);
  EXPECT_EQ(Encoder()->height, 240);
}

TEST_F(FilterGraphTest, KeepsTheSizeWithoutAScaler) {
  Streams(176, 144, 176, 144);
  e.VideoFilters = "negate";
  ASSERT_EQ(SetupFilterGraph(e, ost, ist), 0);
  EXPECT_EQ(FilterTypes().find("scale"), std::string::npos) << FilterTypes();
}

TEST_F(FilterGraphTest, MirrorsPushedPicturesAndKeepsTheirTimes) {
  constexpr int W = 64, H = 48;
  Streams(W, H, W, H);
  e.VideoFilters = "hflip";
  ASSERT_EQ(SetupFilterGraph(e, ost, ist), 0);

  TFramePtr frame(ff.av_frame_alloc());
  TFramePtr out(ff.av_frame_alloc());
  for (int n = 0; n < 3; ++n) {
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = W;
    frame->height = H;
    ASSERT_GE(ff.av_frame_get_buffer(frame.get(), 0), 0);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) frame->data[0][y * frame->linesize[0] + x] = uint8_t(x * 3 + n);
    for (int p = 1; p < 3; ++p)
      for (int y = 0; y < H / 2; ++y)
        for (int x = 0; x < W / 2; ++x) frame->data[p][y * frame->linesize[p] + x] = uint8_t(128);
    const std::int64_t pts = 40000 * (n + 1);
    ASSERT_GE(PushPicture(ist, frame.get(), pts, {1, 1}), 0);
    ff.av_frame_unref(frame.get());

    ASSERT_TRUE(FetchFilteredPicture(ist, out.get()));
    EXPECT_TRUE(ist.HasFilterFrame);
    EXPECT_EQ(ist.Pts, pts);
    ASSERT_EQ(out->width, W);
    for (int y = 0; y < H; y += 7)
      for (int x = 0; x < W; x += 5)
        ASSERT_EQ(out->data[0][y * out->linesize[0] + x], uint8_t((W - 1 - x) * 3 + n))
            << "x " << x << " y " << y;
    EXPECT_FALSE(FetchFilteredPicture(ist, out.get())) << "one picture in, one out";
    ReleaseFilteredPicture(ist);
    EXPECT_FALSE(ist.HasFilterFrame);
  }
}

TEST_F(FilterGraphTest, DeliversTheEncodersPixelFormat) {
  Streams(64, 48, 64, 48);
  Encoder()->pix_fmt = AV_PIX_FMT_YUV422P;
  e.VideoFilters = "vflip";
  ASSERT_EQ(SetupFilterGraph(e, ost, ist), 0);
  TFramePtr frame(ff.av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = 64;
  frame->height = 48;
  ASSERT_GE(ff.av_frame_get_buffer(frame.get(), 0), 0);
  ASSERT_GE(PushPicture(ist, frame.get(), 0, {0, 1}), 0);
  TFramePtr out(ff.av_frame_alloc());
  ASSERT_TRUE(FetchFilteredPicture(ist, out.get()));
  EXPECT_EQ(out->format, AV_PIX_FMT_YUV422P);
}

TEST_F(FilterGraphTest, ABrokenDescriptionFailsWithoutAMessage) {
  Streams(64, 48, 64, 48);
  e.VideoFilters = "nosuchfilter";
  e.LastError.clear();
  EXPECT_EQ(SetupFilterGraph(e, ost, ist), -1);
  EXPECT_EQ(e.LastError, "");
  EXPECT_EQ(ist.InputFilter, nullptr);
}

}  // namespace
