// A join of inputs that do not all have sound and pictures: an input
// without sound gets silence of its length, one without pictures black
// pictures, so what follows stays in place and nothing is dropped.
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
#include "tests/support/stream_timeline.h"
#include "tests/support/temp_dir.h"

namespace {

class JoinFillTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    media_ = new TempDir;
    // Two seconds each; the marked ones start with a tone and a bright
    // picture half a second in.
    MakeMediaFile({.container = "avi", .duration = 2.0, .audio = false, .blankUntil = 0.5},
                  Source("pictures.avi"));
    MakeMediaFile({.container = "avi", .duration = 2.0, .blankUntil = 0.5}, Source("both.avi"));
    MakeMediaFile({.container = "wav",
                   .duration = 2.0,
                   .video = false,
                   .audioCodec = "pcm_s16le",
                   .blankUntil = 0.5},
                  Source("sound.wav"));
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }
  static std::string Source(const std::string& name) { return media_->File(name); }

  static TempDir* media_;
  TempDir out;
};

TempDir* JoinFillTest::media_ = nullptr;

TEST_F(JoinFillTest, MissingSoundOrPicturesAreFilledForTheirInputsLength) {
  const struct {
    const char* why;
    std::vector<std::string> sources;
    // Where the first tone and the first bright picture lie in the output.
    double soundMark, pictureMark;
  } orders[] = {
      {"pictures only, then both: silence first", {"pictures.avi", "both.avi"}, 2.5, 0.5},
      {"both, then pictures only: silence after", {"both.avi", "pictures.avi"}, 0.5, 0.5},
      {"sound only, then both: black pictures first", {"sound.wav", "both.avi"}, 0.5, 2.5},
      {"both, then sound only: black pictures after", {"both.avi", "sound.wav"}, 0.5, 0.5},
  };
  // A fixed-rate container and one that keeps each picture's time.
  const char* const containers[] = {"avi", "mkv"};
  for (const char* container : containers) {
    for (const auto& c : orders) {
      SCOPED_TRACE(std::string(container) + ": " + c.why);
      TCustomFFmpeg e;
      e.Reinitialize();
      for (const std::string& source : c.sources)
        ASSERT_TRUE(OpenInputFile(e, Source(source))) << e.LastError;
      ApplyOptionList(e, "vcodec=mpeg4\nacodec=mp2\nar=44100\nac=2\n", false);
      const std::string path = out.File(std::string("joined.") + container);
      ASSERT_EQ(OpenOutputFile(e, path, true), 2) << e.LastError;
      e.Start(false);
      ASSERT_FALSE(e.ExceptionRaised) << e.ExceptionMessage;
      e.ReleaseResources();

      const TFileTimelines joined = ReadTimelines(path);
      for (const auto& [name, stream, mark] :
           {std::tuple{"sound", joined.Audio, c.soundMark},
            std::tuple{"pictures", joined.Video, c.pictureMark}}) {
        SCOPED_TRACE(name);
        EXPECT_NEAR(stream.Start, 0.0, 0.05);
        EXPECT_NEAR(stream.Mark, mark, 0.06);
        EXPECT_NEAR(stream.End, 4.0, 0.08);
      }
    }
  }
}

}  // namespace
