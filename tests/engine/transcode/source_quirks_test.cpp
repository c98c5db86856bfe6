// Sources whose properties the encoders cannot take as they are: odd frame
// rates, sizes outside an encoder's limits, and pictures that change size
// or pixel format mid-way. They convert, with a log line saying what the
// engine changed; an explicit size the encoder refuses still fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "engine/output/output_file.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/read_back.h"
#include "tests/support/shared_media.h"
#include "tests/support/temp_dir.h"

namespace {

// Every test owns one engine, one temporary directory and two log lists; loops call SetUp again,
// so each case starts from a reinitialized engine and empty logs while earlier outputs stay in the
// directory.
class SourceQuirksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureLibrariesLoaded();
    e.Reinitialize();
    errors.clear();
    lines.clear();
    // Text at level 0 or below goes to errors and everything else to lines. Logged searches only
    // lines, so the notes it looks for must come above level 0.
    e.OnLog = [this](TCustomFFmpeg&, int level, const std::string& text) {
      if (level <= 0)
        errors.push_back(text);
      else
        lines.push_back(text);
    };
  }

  // Opens, creates the output and runs; false when the output was refused.
  bool Convert(const std::string& source, const std::string& target, const std::string& options) {
    // A failed input open is recorded but does not stop the call; only a refused output returns
    // false before Start.
    EXPECT_TRUE(OpenInputFile(e, source)) << e.LastError;
    ApplyOptionList(e, options, false);
    if (!OpenOutputFile(e, target)) return false;
    e.Start(false);
    // The result reflects only a raised exception: entries in errors do not make it false.
    return !e.ExceptionRaised;
  }

  // Substring match over every informational line, so one call covers notes whose wording around
  // the searched part varies.
  bool Logged(const std::string& part) const {
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  TempDir dir;
  TCustomFFmpeg e;
  std::vector<std::string> errors, lines;
};

TEST_F(SourceQuirksTest, AnOddSourceRateBecomesOneTheEncoderCodes) {
  // 15 fps stored as 500000/33333, as some cameras write it.
  const std::string source = dir.File("odd.avi");
  MakeMediaFile({.container = "avi",
                 .duration = 1.0,
                 .videoCodec = "mjpeg",
                 .frameRateNum = 500000,
                 .frameRateDen = 33333,
                 .audio = false},
                source);
  ASSERT_TRUE(Convert(source, dir.File("odd_out.avi"), "vcodec=mpeg4")) << e.ExceptionMessage;
  const TReadBack videoBack = ReadBack(dir.File("odd_out.avi"));
  const TStreamReadBack* video = videoBack.Find("video");
  ASSERT_NE(video, nullptr);
  // 500000 / 33333 is about 15.00015, so the rate read back must stay within 0.01 of the source's
  // own rate.
  EXPECT_NEAR(video->frameRate, 500000.0 / 33333, 0.01);
  EXPECT_NEAR(video->duration, 1.0, 0.1);
}

// Each row pairs a source size with the size the output must have after the engine adjusts it for
// that encoder, for example 200x150 becoming 208x160 for rv20.
TEST_F(SourceQuirksTest, SourceSizesMeetTheEncodersLimits) {
  const struct {
    int width, height;
    const char* target;
    const char* options;
    int outWidth, outHeight;
  } cases[] = {
      {320, 180, "rv.rm", "vcodec=rv10\nacodec=ac3", 320, 176},
      {200, 150, "rv20.rm", "vcodec=rv20\nacodec=ac3", 208, 160},
      {320, 240, "h263.3gp", "vcodec=h263\nacodec=aac", 352, 288},
      {176, 100, "qcif.3gp", "vcodec=h263\nacodec=aac", 176, 144},
      {1920, 1080, "big.3gp", "vcodec=h263\nacodec=aac", 1408, 1152},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // Resets the engine and logs for this row; target names differ per row because the directory
    // is shared.
    SetUp();
    const std::string source = dir.File(std::string(c.target) + ".avi");
    MakeMediaFile({.container = "avi", .duration = 0.4, .width = c.width, .height = c.height},
                  source);
    // Besides converting, the row must log a "changed to" note; a silent adjustment fails it.
    ASSERT_TRUE(Convert(source, dir.File(c.target), c.options)) << e.ExceptionMessage;
    EXPECT_TRUE(Logged("changed to")) << c.target;
    const TReadBack videoBack = ReadBack(dir.File(c.target));
    const TStreamReadBack* video = videoBack.Find("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->width, c.outWidth);
    EXPECT_EQ(video->height, c.outHeight);
  }
}

TEST_F(SourceQuirksTest, AnExplicitSizeTheEncoderRefusesStillFails) {
  const std::string source = dir.File("small.avi");
  MakeMediaFile({.container = "avi", .duration = 0.2}, source);
  // Here the size comes from s=, not from the source, so no adjustment is made and the output is
  // refused or the run raises.
  EXPECT_FALSE(Convert(source, dir.File("refused.3gp"), "vcodec=h263\ns=320x240\nacodec=aac"));
}

TEST_F(SourceQuirksTest, PicturesThatChangeSizeOrFormatAreConverted) {
  const struct {
    const char* name;
    int laterWidth, laterHeight;
    const char* laterFormat;
  } cases[] = {
      {"size.avi", 320, 180, ""},
      {"format.avi", 0, 0, "yuvj422p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const std::string source = dir.File(c.name);
    MakeMediaFile({.container = "avi",
                   .duration = 1.0,
                   .videoCodec = "mjpeg",
                   .width = 352,
                   .height = 288,
                   .laterWidth = c.laterWidth,
                   .laterHeight = c.laterHeight,
                   .laterPixelFormat = c.laterFormat},
                  source);
    // The first picture size, 352x288, sets the output size, so later pictures of another size or
    // pixel format must be converted into it.
    ASSERT_TRUE(Convert(source, dir.File(std::string("out_") + c.name), "vcodec=mpeg4"))
        << e.ExceptionMessage;
    EXPECT_TRUE(Logged("changed to"));
    const TReadBack videoBack = ReadBack(dir.File(std::string("out_") + c.name));
    const TStreamReadBack* video = videoBack.Find("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->width, 352);
    EXPECT_EQ(video->height, 288);
    // 25 packets expected from the one-second source: no picture is dropped at the change.
    EXPECT_EQ(video->packets, 25);
  }
}

// The DV sample's pictures are not what its stream header says.
TEST_F(SourceQuirksTest, TheDvSampleConvertsToAvi) {
  QV_SHARED_MEDIA_OR_SKIP(media);
  const std::string source = media + "/qtavplayer/1.dv";
  ASSERT_TRUE(Convert(source, dir.File("dv.avi"), "vcodec=mpeg4\nacodec=mp2"))
      << e.ExceptionMessage;
  const TReadBack back = ReadBack(dir.File("dv.avi"));
  const TStreamReadBack* video = back.Find("video");
  ASSERT_NE(video, nullptr);
  // The allowed difference is 0.05 * 0.7 + 0.04, which is 0.075 seconds, between the output's and
  // the source's video durations.
  EXPECT_NEAR(video->duration, ReadBack(source).Find("video")->duration, 0.05 * 0.7 + 0.04);
}

}  // namespace
