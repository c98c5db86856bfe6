// Conversions through the profile path: every audio encoder that a
// profile's list offers gives a file of the profile's container that the
// libraries read back (combinations the container cannot carry fall back to
// its default audio encoder), and real files convert with the profiles
// most used.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "converter/ffmpeg_vcl.h"
#include "jobs/job_builder.h"
#include "jobs/task_rebuild.h"
#include "profiles/option_dialog_model.h"
#include "profiles/profile_catalogue.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/read_back.h"
#include "tests/support/shared_media.h"
#include "tests/support/temp_dir.h"

namespace {

struct TAudioPair {
  int profile;
  std::string item;
};

void PrintTo(const TAudioPair& pair, std::ostream* os) {
  *os << "profile " << pair.profile << " / " << pair.item;
}

std::vector<TAudioPair> AllPairs() {
  std::vector<TAudioPair> pairs;
  for (const TProfile& p : Profiles())
    for (std::string_view item : p.List(olAudioEncoder).Items)
      pairs.push_back({p.Index, std::string(item)});
  return pairs;
}

class AudioChoiceTest : public ::testing::TestWithParam<TAudioPair> {
 protected:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    dir_ = new TempDir;
    source_ = dir_->File("clip.avi");
    MakeMediaFile({.container = "avi", .duration = 1.0, .width = 352, .height = 288}, source_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static TempDir* dir_;
  static std::string source_;
};

TempDir* AudioChoiceTest::dir_ = nullptr;
std::string AudioChoiceTest::source_;

// What one conversion through the profile path gave.
struct TProfileRun {
  bool Finished = false;
  std::string Failure;
  std::string Output;
  bool AudioOnly = false;
};

// Adds the source as a job of the profile (with the audio item when one is
// named) the way the windows do, and runs the queue.
void ConvertWithProfile(int profile, const std::string& source, const std::string& out,
                        const std::string& audioItem, TProfileRun& run) {
  std::filesystem::create_directory(out);
  TOptionSettings s;
  s.ProfileIndex = profile;
  s.SourceFileName = source;
  TOptionDialogModel dialog;
  ASSERT_TRUE(dialog.Show(out, s));
  if (!audioItem.empty()) {
    ASSERT_TRUE(dialog.ChooseItem(olAudioEncoder, audioItem));
  }
  ASSERT_EQ(dialog.Accept(s), std::nullopt);
  run.AudioOnly = s.AudioOnly;

  TFFmpegVCL vcl;
  TJobLog log;
  TJobSlots slots{};
  TNoFrameServer frameServer;
  vcl.OnTerminate = [&](int index, bool done, bool exception, const std::string& msg) {
    if (index != 0) return;
    run.Finished = done && !exception;
    run.Failure = msg;
  };
  const TAddResult added =
      AddJob(vcl, s, TAddRequest{out, eoNewName, amOneFile}, slots, log, frameServer);
  if (added.Outcome != aoAdded) {
    run.Failure = added.Reason;
    return;
  }
  const TRebuildResult rebuilt = RebuildTasks(vcl, slots, out, eoNewName, log, frameServer);
  ASSERT_TRUE(rebuilt.Ok) << rebuilt.Message;
  ASSERT_EQ(rebuilt.Tasks.size(), 1u);
  if (!rebuilt.Tasks[0].OutputOpened) {
    run.Failure = rebuilt.Tasks[0].OutputError;
    return;
  }
  run.Output = rebuilt.Tasks[0].OutputName;
  vcl.StartConvert(0);
}

TEST_P(AudioChoiceTest, GivesAFileTheLibrariesRead) {
  const TAudioPair pair = GetParam();
  SCOPED_TRACE(std::string(Profile(pair.profile).Caption) + " / " + pair.item);
  static int serial = 0;
  TProfileRun run;
  ConvertWithProfile(pair.profile, source_, dir_->File("out" + std::to_string(++serial)), pair.item,
                     run);
  ASSERT_TRUE(run.Finished) << run.Failure;

  const TReadBack back = ReadBack(run.Output);
  const TStreamReadBack* audio = back.Find("audio");
  ASSERT_NE(audio, nullptr);
  EXPECT_GT(audio->duration, 0.5);
  EXPECT_EQ(back.Find("video") == nullptr, run.AudioOnly);
}

// Files nobody on this project made, with the video profile most users
// start with and the MP3 audio profile: each converts to a file no longer
// than its source, or (lacking the stream the profile needs) fails with a
// message.
TEST(RealFileProfileTest, ConvertWithTheAviAndMp3Profiles) {
  QV_SHARED_MEDIA_OR_SKIP(media);
  EnsureLibrariesLoaded();
  TempDir dir;
  const char* sources[] = {
      "androidx-media/avi/sample.avi",
      "androidx-media/mp4/sample.mp4",
      "androidx-media/mp4/bbb_176x144_192kbps_15fps_mpeg4.mp4",
      "androidx-media/mp4/bt601.mov",
      "androidx-media/mkv/sample_with_srt.mkv",
      "androidx-media/vp9/bear-vp9-odd-dimensions.webm",
      "androidx-media/flv/sample.flv",
      "file-type/fixture.wmv.asf",
      "androidx-media/ts/sample_h262_mpeg_audio.ps",
      "androidx-media/ts/bbb_2500ms.ts",
      "file-type/fixture.3gp",
      "file-type/fixture-realmedia-video.rm",
      "qtavplayer/1.dv",
      "androidx-media/mp3/bear-vbr-xing-header.mp3",
      "androidx-media/wav/sample.wav",
      "androidx-media/flac/bear.flac",
      "androidx-media/ogg/bear_vorbis.ogg",
      "androidx-media/mp4/bbb_1ch_8kHz_aac_lc.m4a",
      "file-type/fixture.wma.asf",
      "androidx-media/amr/sample_nb.amr",
  };
  int serial = 0;
  for (const char* name : sources) {
    const std::string source = media + "/" + name;
    const TReadBack in = ReadBack(source);
    for (const int profile : {1, 29}) {
      SCOPED_TRACE(std::string(name) + " / profile " + std::to_string(profile));
      TProfileRun run;
      ConvertWithProfile(profile, source, dir.File("real" + std::to_string(++serial)), "", run);
      const bool needsVideo = profile == 1;
      const bool hasStream = in.Find(needsVideo ? "video" : "audio") != nullptr;
      if (!run.Finished) {
        EXPECT_FALSE(hasStream) << run.Failure;
        EXPECT_FALSE(run.Failure.empty());
        continue;
      }
      const TReadBack out = ReadBack(run.Output);
      // Beyond the tenth, one audio frame and the encoder's delay may be added.
      if (in.duration > 0 && out.duration > 0) {
        EXPECT_LE(out.duration, in.duration * 1.10 + 0.06) << in.duration;
      }
      for (const char* type : {"video", "audio"}) {
        const TStreamReadBack* from = in.Find(type);
        const TStreamReadBack* to = out.Find(type);
        if (!from || !to) continue;
        EXPECT_GE(to->duration, from->duration * 0.90 - 0.06) << type;
      }
    }
  }
}

std::string PairName(const ::testing::TestParamInfo<TAudioPair>& info) {
  return "profile" + std::to_string(info.param.profile) + "_item" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, AudioChoiceTest, ::testing::ValuesIn(AllPairs()), PairName);

}  // namespace
