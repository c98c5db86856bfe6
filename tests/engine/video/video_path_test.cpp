// The video path over real files: frame dropping and duplication against
// the clock, the frame limit, stop requests, crop, scale and pad,
// deinterlacing, the custom hook's edits, previews, two-pass statistics and
// the encoder drain. Most tests run the engine whole; those that watch one
// output stream's counters run the stream set-up and hand the decoded
// pictures to PreProcessPicture and DoVideoOut themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/input/input_file.h"
#include "engine/output/output_file.h"
#include "engine/video/previewer_factory.h"
#include "engine/core/stream_contexts.h"
#include "engine/setup/stream_setup.h"
#include "engine/video/video_output.h"
#include "libbinding/ffapi.h"
#include "libbinding/unicode_protocol.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_dir.h"

namespace {

int Sample(const AVFrame* f, int plane, int x, int y) {
  return f->data[plane][std::ptrdiff_t(y) * f->linesize[plane] + x];
}

class VideoPathTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    media_ = new TempDir;
    MakeMediaFile({.container = "avi", .duration = 1.0, .audio = false}, Source("25fps.avi"));
    MakeMediaFile({.container = "avi",
                   .duration = 0.4,
                   .videoCodec = "rawvideo",
                   .pixelFormat = "yuv420p",
                   .interlaced = true,
                   .audio = false},
                  Source("raw.avi"));
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }
  static std::string Source(const char* name) { return media_->File(name); }

  void SetUp() override {
    e.Reinitialize();
    errors.clear();
    notes.clear();
    e.OnLog = [this](TCustomFFmpeg&, int level, const std::string& text) {
      (level <= 0 ? errors : notes).push_back(text);
    };
  }
  void TearDown() override {
    // The run's tables go before the engine's codec contexts.
    t.reset();
    e.ReleaseResources();
  }

  // Opens the source, lets `configure` set the option state for the video
  // output, creates it and runs the stream set-up.
  void Open(const char* source, const std::function<void(TCustomFFmpeg&)>& configure,
            const std::string& output = "out.avi") {
    outPath = out.File(output);
    ASSERT_TRUE(OpenInputFile(e, Source(source))) << e.LastError;
    e.AudioDisable = true;
    if (configure) configure(e);
    ASSERT_TRUE(OpenOutputFile(e, outPath)) << e.LastError;
    t = std::make_unique<TRunTables>();
    SetupStreams(e, *t);
    ASSERT_EQ(t->OutputStreams.size(), 1u);
  }
  // A whole run of the engine from the source to `output`.
  TReadBack RunEngine(const char* source, const std::function<void(TCustomFFmpeg&)>& configure,
                      const std::string& output = "out.avi") {
    outPath = out.File(output);
    EXPECT_TRUE(OpenInputFile(e, Source(source))) << e.LastError;
    e.AudioDisable = true;
    if (configure) configure(e);
    EXPECT_TRUE(OpenOutputFile(e, outPath)) << e.LastError;
    e.Start(false);
    EXPECT_FALSE(e.ExceptionRaised) << e.ExceptionMessage;
    return ReadBack(outPath);
  }
  OutputStream& Out() { return *t->OutputStreams[0]; }
  InputStream& In() { return *t->InputStreams[std::size_t(Out().SourceIndex)]; }

  // Decodes the source and hands every picture through the video path;
  // `before` runs ahead of each picture's video output and may end the
  // run by returning false.
  void Run(const std::function<bool(AVFrame*)>& before = {}) {
    InputStream& ist = In();
    AVCodecContext* dec = DecoderContext(e, ist);
    TFramePtr frame(ff.av_frame_alloc());
    TPacketPtr pkt(ff.av_packet_alloc());
    bool more = true;
    auto receive = [&] {
      while (more && ff.avcodec_receive_frame(dec, frame.get()) >= 0) {
        ist.Pts =
            ff.av_rescale_q(frame->best_effort_timestamp, ist.Stream->time_base, AV_TIME_BASE_Q);
        PreProcessPicture(e, ist, frame.get());
        more = !before || before(frame.get());
        if (more) DoVideoOut(e, *t, Out(), ist, frame.get(), float(frame->quality));
        ff.av_frame_unref(frame.get());
      }
    };
    while (more && ff.av_read_frame(e.InputFiles[0].get(), pkt.get()) >= 0) {
      if (pkt->stream_index == ist.Index) {
        ASSERT_GE(ff.avcodec_send_packet(dec, pkt.get()), 0);
      }
      ff.av_packet_unref(pkt.get());
      receive();
    }
    ff.avcodec_send_packet(dec, nullptr);
    receive();
  }
  // Drains the encoder, ends the file and reads it back.
  TReadBack Finish() {
    DrainVideoEncoder(e, *t, Out());
    EXPECT_GE(ff.av_write_trailer(e.OutputFiles[0]), 0);
    ff.avio_flush(e.OutputFiles[0]->pb);
    return ReadBack(outPath);
  }
  int Packets(const TReadBack& r) {
    const TStreamReadBack* v = r.Find("video");
    return v ? v->packets : -1;
  }

  static TempDir* media_;
  TempDir out;
  std::string outPath;
  TCustomFFmpeg e;
  std::unique_ptr<TRunTables> t;
  std::vector<std::string> errors, notes;
};

TempDir* VideoPathTest::media_ = nullptr;

TEST_F(VideoPathTest, TheClockDropsAndDuplicatesPictures) {
  const struct {
    const char* name;
    int syncMethod;
    int rate;
    int minDuplicated, maxDuplicated, minDropped, maxDropped;
  } cases[] = {
      // One second at 25 frames per second encoded at 30: about every
      // fifth picture twice.
      {"25 to 30", 1, 30, 4, 5, 0, 0},
      {"25 to 30 without sync", 0, 30, 0, 0, 0, 0},
      {"25 to 10", 1, 10, 0, 0, 12, 16},
      // Variable frame rate: the clock jumps ahead instead of duplicating.
      {"25 to 30 variable", 2, 30, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Open("25fps.avi", [&](TCustomFFmpeg& en) {
      en.VideoSyncMethod = c.syncMethod;
      en.FrameRate = {c.rate, 1};
    });
    e.Verbose = 3;
    Run();
    const TReadBack r = Finish();
    EXPECT_GE(e.FramesDuplicated, c.minDuplicated);
    EXPECT_LE(e.FramesDuplicated, c.maxDuplicated);
    EXPECT_GE(e.FramesDropped, c.minDropped);
    EXPECT_LE(e.FramesDropped, c.maxDropped);
    EXPECT_EQ(Out().FrameNumber, 25 + e.FramesDuplicated - e.FramesDropped);
    EXPECT_EQ(Packets(r), Out().FrameNumber);
    EXPECT_GT(e.VideoSize, 0);
    EXPECT_TRUE(Out().HasQualityStats);
    EXPECT_GT(Out().LastQuality, 0);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "*** drop!"), e.FramesDropped);
    int duplicated = 0;
    for (const std::string& note : notes)
      if (note.rfind("*** ", 0) == 0 && note.find(" dup!") != std::string::npos)
        duplicated += std::stoi(note.substr(4));
    EXPECT_EQ(duplicated, e.FramesDuplicated);
    TearDown();
  }
}

// The same through a whole run of the engine.
TEST_F(VideoPathTest, AWholeRunDuplicatesToTheOutputRate) {
  const TReadBack r = RunEngine("25fps.avi", [](TCustomFFmpeg& en) {
    en.VideoSyncMethod = 1;
    en.FrameRate = {30, 1};
  });
  EXPECT_GE(e.FramesDuplicated, 4);
  EXPECT_LE(e.FramesDuplicated, 5);
  EXPECT_EQ(Packets(r), 25 + e.FramesDuplicated);
}

// A custom hook that stops on its second picture: that picture carries its
// edit, the later ones come through untouched.
TEST_F(VideoPathTest, TheCustomHooksLastEditReachesTheOutput) {
  int calls = 0;
  RunEngine("raw.avi", [&](TCustomFFmpeg& en) {
    en.VideoCodecName = "rawvideo";
    en.FramePixFmt = AV_PIX_FMT_YUV420P;
    en.OnCustomHook = [&](TCustomFFmpeg&, TBitmap& bitmap, int, std::int64_t, bool&, bool& stop) {
      std::fill(bitmap.Pixels.begin(), bitmap.Pixels.end(), 255);
      stop = ++calls == 2;
    };
  });
  EXPECT_EQ(calls, 2);
  const TFramePtr source = PictureAt(Source("raw.avi"), 2);
  for (int index : {0, 1, 2}) {
    const TFramePtr picture = PictureAt(outPath, index);
    ASSERT_TRUE(picture && source);
    if (index < 2) {
      EXPECT_NEAR(Sample(picture.get(), 0, 10, 10), 235, 2) << index;  // white
    } else {
      EXPECT_EQ(Sample(picture.get(), 0, 10, 10), Sample(source.get(), 0, 10, 10));
    }
  }
}

// One picture that the clock wants five times, against the frame limit and
// a stop request raised while the copies are encoded.
TEST_F(VideoPathTest, DuplicationRunsEndAtTheLimitOrAStop) {
  const struct {
    const char* name;
    int maxFrames;
    int framesBefore;
    bool stopOnFirstPreview;
    int written;
  } cases[] = {
      {"free run", INT_MAX, 0, false, 5},
      {"limit 100 at frame 99", 100, 99, false, 1},
      {"limit reached", 100, 100, false, 0},
      {"stop request", INT_MAX, 0, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Open("25fps.avi", [](TCustomFFmpeg& en) {
      en.VideoSyncMethod = 1;
      en.FrameRate = {25, 1};
    });
    e.MaxFrames[AVMEDIA_TYPE_VIDEO] = c.maxFrames;
    Out().FrameNumber = c.framesBefore;
    if (c.stopOnFirstPreview) {
      e.PreviewInterval = -1;
      e.SetPreviewFlags(pfPreviewBitmap);
      e.OnPreviewBitmap = [](TCustomFFmpeg& s, TBitmap&, int, std::int64_t) {
        s.StopRequested = true;
      };
    }
    int size = -1;
    Run([&](AVFrame* picture) {
      // The sync input is five frames ahead of the output.
      In().Pts = 5 * 40000;
      size = DoVideoOut(e, *t, Out(), In(), picture, 0);
      return false;
    });
    EXPECT_EQ(Out().FrameNumber - c.framesBefore, c.written);
    EXPECT_EQ(e.FramesDuplicated, 4);
    EXPECT_EQ(size > 0, c.written > 0);
    EXPECT_EQ(Packets(Finish()), c.written);
    TearDown();
  }
}

// A stream that changes its picture size on the way: the chain set up for
// the old size must not read past the new, smaller planes.
TEST_F(VideoPathTest, APictureSmallerThanTheSetUpEndsTheRun) {
  for (int width : {176, 88}) {  // same size (no scaler), scaled
    SCOPED_TRACE(width);
    SetUp();
    Open("raw.avi", [&](TCustomFFmpeg& en) {
      en.FrameWidth = width;
      en.FrameHeight = width * 144 / 176;
    });
    EXPECT_EQ(Out().VideoResample, width != 176);
    TFramePtr small(ff.av_frame_alloc());
    small->format = AV_PIX_FMT_YUV420P;
    small->width = 64;
    small->height = 48;
    ASSERT_GE(ff.av_frame_get_buffer(small.get(), 0), 0);
    std::string failure;
    try {
      DoVideoOut(e, *t, Out(), In(), small.get(), 0);
    } catch (const FFmpegException& x) {
      failure = x.what();
    }
    EXPECT_NE(failure.find("Video picture 64x48 (yuv420p) does not fit"), std::string::npos)
        << failure;
    EXPECT_EQ(Out().FrameNumber, 0);
    TearDown();
  }
}

// Crop, scale and pad on a raw-video output, whose pixels come back exactly.
TEST_F(VideoPathTest, CropScaleAndPadGiveTheEncoderItsPicture) {
  const struct {
    const char* name;
    int cropTop, cropBottom, cropLeft, cropRight;
    int padTop, padBottom, padLeft, padRight;
    int frameWidth, frameHeight;  // before the pads
    int width, height;            // of the output
    bool sameContent;             // pixel (0,0) inside the pads is the source's (crop left, top)
  } cases[] = {
      {"crop", 16, 8, 32, 16, 0, 0, 0, 0, 128, 120, 128, 120, true},
      {"scale", 0, 0, 0, 0, 0, 0, 0, 0, 88, 72, 88, 72, false},
      {"pad", 0, 0, 0, 0, 8, 16, 16, 32, 176, 144, 224, 168, true},
      {"crop and pad", 16, 16, 16, 16, 16, 16, 16, 16, 144, 112, 176, 144, true},
      {"crop, scale and pad", 16, 16, 16, 16, 8, 8, 8, 8, 88, 72, 104, 88, false},
  };
  const TFramePtr source = PictureAt(Source("raw.avi"));
  ASSERT_TRUE(source);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const TReadBack r = RunEngine("raw.avi", [&](TCustomFFmpeg& en) {
      en.VideoCodecName = "rawvideo";
      en.FramePixFmt = AV_PIX_FMT_YUV420P;
      en.CropTop = c.cropTop, en.CropBottom = c.cropBottom;
      en.CropLeft = c.cropLeft, en.CropRight = c.cropRight;
      en.PadTop = c.padTop, en.PadBottom = c.padBottom;
      en.PadLeft = c.padLeft, en.PadRight = c.padRight;
      en.PadColor = {200, 60, 100};
      en.FrameWidth = c.frameWidth;
      en.FrameHeight = c.frameHeight;
    });
    const TStreamReadBack* v = r.Find("video");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->width, c.width);
    EXPECT_EQ(v->height, c.height);
    const TFramePtr picture = PictureAt(outPath);
    ASSERT_TRUE(picture);
    if (c.padTop + c.padLeft > 0) {
      // The border, in every plane, and its far corner.
      for (int plane = 0; plane < 3; ++plane) {
        EXPECT_EQ(Sample(picture.get(), plane, 0, 0), e.PadColor[std::size_t(plane)]);
        EXPECT_EQ(Sample(picture.get(), plane, (c.width >> (plane ? 1 : 0)) - 1,
                         (c.height >> (plane ? 1 : 0)) - 1),
                  e.PadColor[std::size_t(plane)]);
      }
    }
    if (c.sameContent) {
      for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane ? 1 : 0;
        EXPECT_EQ(Sample(picture.get(), plane, (c.padLeft >> shift) + 3, (c.padTop >> shift) + 2),
                  Sample(source.get(), plane, (c.cropLeft >> shift) + 3, (c.cropTop >> shift) + 2))
            << "plane " << plane;
      }
    }
    EXPECT_TRUE(errors.empty());
    TearDown();
  }
}

TEST_F(VideoPathTest, DeinterlacedOutputBlendsNeighbouringRows) {
  const TFramePtr source = PictureAt(Source("raw.avi"));
  ASSERT_TRUE(source);
  RunEngine("raw.avi", [](TCustomFFmpeg& en) {
    en.VideoCodecName = "rawvideo";
    en.FramePixFmt = AV_PIX_FMT_YUV420P;
    en.Deinterlace = true;
  });
  const TFramePtr picture = PictureAt(outPath);
  ASSERT_TRUE(picture);
  int differing = 0;
  for (int y = 0; y < source->height; ++y)
    for (int x = 0; x < source->width; ++x) {
      const int above = Sample(source.get(), 0, x, y > 0 ? y - 1 : y);
      const int below = Sample(source.get(), 0, x, y + 1 < source->height ? y + 1 : y);
      const int blended = (above + 2 * Sample(source.get(), 0, x, y) + below + 2) / 4;
      EXPECT_EQ(Sample(picture.get(), 0, x, y), blended) << x << "," << y;
      differing += blended != Sample(source.get(), 0, x, y);
      if (HasFailure()) return;
    }
  // The fixture moves, so the blend changed something.
  EXPECT_GT(differing, 0);
}

// With a filter graph the graph delivers the encoder's size less the pads;
// only the border is added here.
TEST_F(VideoPathTest, FilteredPicturesGetThePadBorder) {
  const TReadBack r = RunEngine("raw.avi", [](TCustomFFmpeg& en) {
    en.VideoCodecName = "rawvideo";
    en.FramePixFmt = AV_PIX_FMT_YUV420P;
    en.VideoFilters = "hflip";
    en.PadTop = en.PadBottom = en.PadLeft = en.PadRight = 8;
    en.PadColor = {30, 140, 150};
  });
  ASSERT_TRUE(r.Find("video"));
  EXPECT_EQ(r.Find("video")->width, 192);
  EXPECT_EQ(r.Find("video")->height, 160);
  EXPECT_EQ(Packets(r), 10);
  const TFramePtr source = PictureAt(Source("raw.avi"));
  const TFramePtr picture = PictureAt(outPath);
  ASSERT_TRUE(source && picture);
  for (int plane = 0; plane < 3; ++plane)
    EXPECT_EQ(Sample(picture.get(), plane, 0, 0), e.PadColor[std::size_t(plane)]);
  // Flipped: the first column inside the border is the source's last.
  EXPECT_EQ(Sample(picture.get(), 0, 8, 8), Sample(source.get(), 0, 175, 0));
}

TEST_F(VideoPathTest, FirstPassStatisticsGoToTheLogFile) {
  RunEngine("raw.avi", [&](TCustomFFmpeg& en) {
    en.VideoCodecName = "mpeg4";
    en.PassNumber = 1;
    en.PassLogFilePrefix = out.File("stats");
  });
  std::FILE* f = std::fopen(out.File("stats-0.log").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  int lines = 0;
  for (int ch; (ch = std::fgetc(f)) != EOF;) lines += ch == '\n';
  std::fclose(f);
  EXPECT_EQ(lines, 10);  // one line per picture
}

// A previewer that counts its pictures and reports its window closed after
// `open` of them.
struct TCountingPreviewer : TFramePreviewer {
  TCountingPreviewer(int& shown, int open) : shown_(shown), open_(open) {}
  bool Preview(const TBitmap& bitmap, int, std::int64_t) override {
    EXPECT_EQ(bitmap.Width, 176);
    return ++shown_ < open_;
  }
  int& shown_;
  int open_;
};

TEST_F(VideoPathTest, PreviewsAreLimitedByTheirIntervalAndBits) {
  const struct {
    const char* name;
    TPreviewFlags flags;
    std::int64_t interval;
    bool factory;
    int open;  // pictures until the window is closed
    int bitmaps, shown;
    TPreviewFlags flagsAfter;
  } cases[] = {
      {"every picture", pfPreviewBitmap, -1, false, 0, 10, 0, pfPreviewBitmap},
      {"one per hour", pfPreviewBitmap, 3600000000LL, false, 0, 1, 0, pfPreviewBitmap},
      {"bitmaps before the window", pfPreviewBitmap | pfPreview, -1, true, 100, 10, 0,
       pfPreviewBitmap | pfPreview},
      {"window closed after 3", pfPreview, -1, true, 3, 0, 3, 0},
      {"no window without a factory", pfPreview, -1, false, 0, 0, 0, pfPreview},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    int bitmaps = 0, shown = 0;
    std::vector<int> frameNumbers;
    if (c.factory)
      SetFramePreviewerFactory([&] { return std::make_unique<TCountingPreviewer>(shown, c.open); });
    RunEngine("raw.avi", [&](TCustomFFmpeg& en) {
      en.VideoCodecName = "mpeg4";
      en.PreviewInterval = c.interval;
      en.SetPreviewFlags(c.flags);
      en.OnPreviewBitmap = [&](TCustomFFmpeg&, TBitmap& bitmap, int frame, std::int64_t) {
        EXPECT_EQ(bitmap.Height, 144);
        frameNumbers.push_back(frame);
        ++bitmaps;
      };
    });
    SetFramePreviewerFactory(nullptr);
    EXPECT_EQ(bitmaps, c.bitmaps);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(e.PreviewFlags, c.flagsAfter);
    if (!frameNumbers.empty()) {
      EXPECT_EQ(frameNumbers[0], 1);
    }
    TearDown();
  }
}

// An encoder that holds pictures back gives them all at the drain.
TEST_F(VideoPathTest, TheDrainWritesDelayedPictures) {
  if (!HasEncoder("h264")) {
    GTEST_SKIP() << "no H.264 encoder";
  }
  const TReadBack r = RunEngine(
      "raw.avi", [](TCustomFFmpeg& en) { en.VideoCodecName = "libx264"; }, "out.mkv");
  EXPECT_EQ(Packets(r), 10);
}

}  // namespace
