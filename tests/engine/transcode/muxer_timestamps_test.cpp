// Every packet the muxer gets has a decode timestamp that increases within
// its stream: sources whose audio times overlap or jitter, and joins of a
// file with itself, convert instead of being refused by the muxer, and
// audio stays with the video.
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

// The options the "AVI for computers" profile gives the engine.
constexpr char kAviWithMp3[] =
    "vcodec=mpeg4\nvtag=DX50\nb=800000\nacodec=libmp3lame\nab=128000\nar=44100\nac=2";

class MuxerTimestampsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureLibrariesLoaded();
    e.Reinitialize();
    e.OnLog = [this](TCustomFFmpeg&, int level, const std::string& text) {
      if (level <= 0)
        errors.push_back(text);
      else
        lines.push_back(text);
    };
  }

  // Converts the sources (joined when there are several) and reads the output back.
  TReadBack Convert(const std::vector<std::string>& sources, const std::string& target,
                    const std::string& options) {
    for (const std::string& s : sources) EXPECT_TRUE(OpenInputFile(e, s)) << e.LastError;
    ApplyOptionList(e, options, false);
    const bool join = sources.size() > 1;
    if (join)
      EXPECT_EQ(OpenOutputFile(e, target, true), int(sources.size())) << e.LastError;
    else
      EXPECT_TRUE(OpenOutputFile(e, target)) << e.LastError;
    e.Start(false);
    EXPECT_FALSE(e.ExceptionRaised) << e.ExceptionMessage;
    EXPECT_TRUE(e.Finished);
    return ReadBack(target);
  }

  bool Logged(const std::string& part) const {
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  TempDir dir;
  TCustomFFmpeg e;
  std::vector<std::string> errors, lines;
};

// Audio packets that overlap the one before: the times computed from them
// go back by less than a frame, which the AVI muxer's coarse MP3 clock
// turns into repeated timestamps.
TEST_F(MuxerTimestampsTest, OverlappingAudioConvertsToAviWithMp3) {
  if (!HasEncoder("mp3")) GTEST_SKIP() << "no MP3 encoder in this build";
  const std::string source = dir.File("phone.mkv");
  MakeMediaFile(
      {.container = "matroska", .duration = 3.0, .frameRateNum = 30, .audioOverlap = 0.02}, source);
  const double sourceAudio = ReadBack(source).Find("audio")->duration;
  const TReadBack back = Convert({source}, dir.File("phone.avi"), kAviWithMp3);
  EXPECT_TRUE(errors.empty()) << errors.front();
  const TStreamReadBack* video = back.Find("video");
  const TStreamReadBack* audio = back.Find("audio");
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->codec, "mp3");
  // No audio is dropped: at most the encoder's last frame is added.
  EXPECT_NEAR(audio->duration, sourceAudio, 0.06);
  // No shift of the video for the encoder's priming samples.
  EXPECT_NEAR(video->startTime, 0.0, 1.0 / 30);
}

TEST_F(MuxerTimestampsTest, ACopiedFileJoinedWithItselfKeepsIncreasingTimes) {
  const std::string source = dir.File("clip.mp4");
  MakeMediaFile({.container = "mp4", .duration = 1.0, .audioCodec = "aac", .audioBitRate = 0},
                source);
  const TReadBack back =
      Convert({source, source}, dir.File("twice.mp4"), "vcodec=copy\nacodec=copy");
  EXPECT_TRUE(errors.empty()) << errors.front();
  const TStreamReadBack* video = back.Find("video");
  const TStreamReadBack* audio = back.Find("audio");
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_NEAR(video->duration, 2.0, 0.1);
  EXPECT_NEAR(audio->duration, 2.0, 0.1);
  EXPECT_TRUE(Logged("non-increasing timestamp"));
}

// Real files that ended with the muxer's refusal.
TEST_F(MuxerTimestampsTest, RealFilesConvertToAviWithMp3) {
  QV_SHARED_MEDIA_OR_SKIP(media);
  if (!HasEncoder("mp3")) GTEST_SKIP() << "no MP3 encoder in this build";
  const char* sources[] = {"file-type/fixture.3gp", "file-type/fixture.wmv.asf",
                           "androidx-media/avi/sample.avi"};
  for (const char* name : sources) {
    SCOPED_TRACE(name);
    SetUp();
    errors.clear();
    const std::string source = media + "/" + name;
    const TReadBack in = ReadBack(source);
    const TReadBack back = Convert({source}, dir.File("real.avi"), kAviWithMp3);
    EXPECT_TRUE(errors.empty()) << errors.front();
    const TStreamReadBack* audio = back.Find("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_NEAR(audio->duration, in.Find("audio")->duration,
                0.05 * in.Find("audio")->duration + 0.06);
  }
}

TEST_F(MuxerTimestampsTest, ARealMp4JoinedWithItselfConverts) {
  QV_SHARED_MEDIA_OR_SKIP(media);
  const std::string source = media + "/androidx-media/mp4/sample.mp4";
  const TReadBack back = Convert({source, source}, dir.File("joined.mp4"), "acodec=aac");
  EXPECT_TRUE(errors.empty()) << errors.front();
  const TStreamReadBack* video = back.Find("video");
  ASSERT_NE(video, nullptr);
  EXPECT_NEAR(video->duration, 2 * 1.024, 0.1);
}

}  // namespace
