// The frame of a join: the size the user asks for, else the first input's;
// inputs of another shape are fitted into it with borders, not stretched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "engine/output/output_file.h"
#include "libbinding/ffapi.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/picture_borders.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_dir.h"

namespace {

class JoinFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    media_ = new TempDir;
    // A long clip of 11:9 and a short tail of 16:9.
    MakeMediaFile(
        {.container = "avi", .duration = 2.0, .width = 176, .height = 144, .audio = false},
        Source("long.avi"));
    MakeMediaFile(
        {.container = "avi", .duration = 0.4, .width = 320, .height = 180, .audio = false},
        Source("tail.avi"));
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }
  static std::string Source(const std::string& name) { return media_->File(name); }

  void SetUp() override { e.Reinitialize(); }
  void TearDown() override { e.ReleaseResources(); }

  static TempDir* media_;
  TempDir out;
  TCustomFFmpeg e;
};

TempDir* JoinFrameTest::media_ = nullptr;

TEST_F(JoinFrameTest, TheFrameIsTheUsersOrTheFirstInputs) {
  const struct {
    const char* why;
    std::vector<std::string> sources;
    const char* options;
    int width, height;
    // A picture of the input whose shape differs from the frame, and
    // whether it sits between bars above and below (else at the sides).
    int fittedPicture;
    bool topAndBottom;
  } cases[] = {
      {"first input's frame; the 16:9 tail gets bars above and below",
       {"long.avi", "tail.avi"},
       "",
       176,
       144,
       55,
       true},
      {"first input's frame; the 11:9 clip gets bars at the sides",
       {"tail.avi", "long.avi"},
       "",
       320,
       180,
       20,
       false},
      {"the user's size", {"long.avi", "tail.avi"}, "s=352x288", 352, 288, 55, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    SetUp();
    for (const std::string& source : c.sources)
      ASSERT_TRUE(OpenInputFile(e, Source(source))) << e.LastError;
    ApplyOptionList(e, std::string("vcodec=mpeg4\n") + c.options, false);
    const std::string path = out.File("joined.avi");
    ASSERT_EQ(OpenOutputFile(e, path, true), 2) << e.LastError;
    e.Start(false);
    ASSERT_FALSE(e.ExceptionRaised) << e.ExceptionMessage;
    const TReadBack back = ReadBack(path);
    const TStreamReadBack* video = back.Find("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->width, c.width);
    EXPECT_EQ(video->height, c.height);
    EXPECT_NEAR(video->duration, 2.4, 0.05);
    const TFramePtr picture = PictureAt(path, c.fittedPicture);
    ASSERT_TRUE(picture);
    const TPictureBorders b = MeasureBlackBorders(picture.get());
    if (c.topAndBottom) {
      EXPECT_GT(b.Top + b.Bottom, 0);
      EXPECT_EQ(b.Left + b.Right, 0);
    } else {
      EXPECT_GT(b.Left + b.Right, 0);
      EXPECT_EQ(b.Top + b.Bottom, 0);
    }
    TearDown();
  }
}

}  // namespace
