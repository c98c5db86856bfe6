// quorvex-cli keeps what a source says about itself — tags and its cover
// picture — in both forms, and none of it with --strip-tags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/child_process.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/source_descriptions.h"
#include "tests/support/temp_dir.h"

namespace {

// The command-line program is run as a separate process at the path given by the QUORVEX_CLI_PATH
// macro, so these cases check its real arguments and output files.
constexpr const char* kCli = QUORVEX_CLI_PATH;
// Passed unchanged to --profile in the two profile-form cases, which expect a FLAC file named
// after the source inside the --out folder.
constexpr const char* kFlacProfile = "36";

class CliStripTagsTest : public ::testing::Test {
 protected:
  // Builds the tagged source once for the whole suite: first a plain FLAC file, then song.flac
  // from it with two tags, one of them in Chinese, and a cover picture.
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    // Kept on the heap behind a static pointer so the files outlive each test and are removed only
    // in TearDownTestSuite.
    media_ = new TempDir;
    const std::string plain = media_->File("plain.flac");
    MakeMediaFile({.container = "flac", .video = false, .audioCodec = "flac"}, plain);
    TSourceDescription song;
    song.tags = {{"title", "夜曲"}, {"artist", "The Testers"}};
    song.cover = true;
    DescribeMediaFile(plain, song, media_->File("song.flac"));
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }

  TChildResult Run(const std::vector<std::string>& args) {
    // Each test has its own home_ folder, set as HOME, so the child never sees another test's
    // home; its stderr goes to a file in that folder.
    return RunChild(kCli, args, home_.File("stderr.txt"), {"HOME=" + home_.Path()}, {});
  }

  static TempDir* media_;
  TempDir home_;
};

TempDir* CliStripTagsTest::media_ = nullptr;

TEST_F(CliStripTagsTest, BothFormsKeepTagsUnlessStripped) {
  const std::string song = media_->File("song.flac");
  const struct {
    std::vector<std::string> args;
    std::string output;
    bool kept;
  } cases[] = {
      {{"--profile", kFlacProfile, "--out", home_.File("kept"), song},
       home_.File("kept/song.flac"),
       true},
      {{"--profile", kFlacProfile, "--strip-tags", "--out", home_.File("bare"), song},
       home_.File("bare/song.flac"),
       false},
      {{"-i", song, "-acodec", "flac", home_.File("raw.flac")}, home_.File("raw.flac"), true},
      {{"-i", song, "-acodec", "flac", "--strip-tags", home_.File("rawbare.flac")},
       home_.File("rawbare.flac"),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const TChildResult r = Run(c.args);
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    const TDescriptionReadBack back = ReadDescription(c.output);
    // A missing tag is read as an empty string rather than calling at() on an absent key, so a
    // stripped output compares against "".
    EXPECT_EQ(back.tags.count("title") ? back.tags.at("title") : "", c.kept ? "夜曲" : "");
    EXPECT_EQ(back.tags.count("artist") ? back.tags.at("artist") : "", c.kept ? "The Testers" : "");
    EXPECT_EQ(back.coverPictures, c.kept ? 1 : 0);
    // Every output must have no video stream, so a kept cover is expected as a cover picture
    // rather than as an ordinary video stream.
    EXPECT_EQ(back.videoStreams, 0);
  }
}

}  // namespace
