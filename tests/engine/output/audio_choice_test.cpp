// Every audio encoder that a profile's list offers gives a file of the
// profile's container that the libraries read back: combinations the
// container cannot carry fall back to its default audio encoder.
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

TEST_P(AudioChoiceTest, GivesAFileTheLibrariesRead) {
  const TAudioPair pair = GetParam();
  SCOPED_TRACE(std::string(Profile(pair.profile).Caption) + " / " + pair.item);
  static int serial = 0;
  const std::string out = dir_->File("out" + std::to_string(++serial));
  std::filesystem::create_directory(out);

  TOptionSettings s;
  s.ProfileIndex = pair.profile;
  s.SourceFileName = source_;
  TOptionDialogModel dialog;
  ASSERT_TRUE(dialog.Show(out, s));
  ASSERT_TRUE(dialog.ChooseItem(olAudioEncoder, pair.item));
  ASSERT_EQ(dialog.Accept(s), std::nullopt);

  TFFmpegVCL vcl;
  TJobLog log;
  TJobSlots slots{};
  TNoFrameServer frameServer;
  bool finished = false;
  std::string failure;
  vcl.OnTerminate = [&](int index, bool done, bool exception, const std::string& msg) {
    if (index != 0) return;
    finished = done && !exception;
    failure = msg;
  };
  const TAddResult added =
      AddJob(vcl, s, TAddRequest{out, eoNewName, amOneFile}, slots, log, frameServer);
  ASSERT_EQ(added.Outcome, aoAdded) << added.Reason;
  const TRebuildResult rebuilt = RebuildTasks(vcl, slots, out, eoNewName, log, frameServer);
  ASSERT_TRUE(rebuilt.Ok) << rebuilt.Message;
  ASSERT_EQ(rebuilt.Tasks.size(), 1u);
  ASSERT_TRUE(rebuilt.Tasks[0].OutputOpened) << rebuilt.Tasks[0].OutputError;
  vcl.StartConvert(0);
  ASSERT_TRUE(finished) << failure;

  const TReadBack back = ReadBack(rebuilt.Tasks[0].OutputName);
  const TStreamReadBack* audio = back.Find("audio");
  ASSERT_NE(audio, nullptr);
  EXPECT_GT(audio->duration, 0.5);
  EXPECT_EQ(back.Find("video") == nullptr, s.AudioOnly);
}

std::string PairName(const ::testing::TestParamInfo<TAudioPair>& info) {
  return "profile" + std::to_string(info.param.profile) + "_item" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, AudioChoiceTest, ::testing::ValuesIn(AllPairs()), PairName);

}  // namespace
