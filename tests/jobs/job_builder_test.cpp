// Adding real files as jobs and rebuilding the converter's tasks from them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "converter/ffmpeg_vcl.h"
#include "jobs/job_builder.h"
#include "jobs/task_rebuild.h"
#include "profiles/option_dialog_model.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Profile indexes go into TOptionSettings::ProfileIndex through Chosen. In the tests below, the
// AVI one keeps ".avi". The FLAC one gives ".flac" with video disabled. The DVD one gives
// "_PAL.mpg" with target 3 and norm 1.
constexpr int kAviProfile = 1;    // "电脑上使用的AVI/MPEG视频"
constexpr int kFlacProfile = 36;  // "FLAC音频格式"
constexpr int kDvdProfile = 23;   // "DVD影碟视频格式"

// Counts registrations and reports them as done.
class TCountingFrameServer : public IFrameServerRegistration {
 public:
  // Each call counts one registration and reports success. The rebuild test can then compare the
  // number of calls with kScriptReopenAttempts without any real frame server.
  bool Register() override {
    ++Count;
    return true;
  }
  int Count = 0;
};

// The builder's message stands between two empty lines of the log.
bool HasMessage(const TJobLog& log, const std::string& message) {
  // The loop starts at 1 and stops before the last line, so both neighbours of a candidate always
  // exist. A log of fewer than three lines never matches. For example, {"", msg, ""} matches at i
  // = 1.
  const std::vector<std::string> lines = log.Lines();
  for (std::size_t i = 1; i + 1 < lines.size(); ++i)
    if (lines[i] == message && lines[i - 1].empty() && lines[i + 1].empty()) return true;
  return false;
}

class JobBuilderTest : public ::testing::Test {
 protected:
  // Libraries are loaded before the converter is used. Converter events at info level and above
  // are then routed into log_, which HasMessage and the refusal tests read. Each test gets a
  // fresh, empty output folder.
  void SetUp() override {
    EnsureLibrariesLoaded();
    vcl_.SetLogLevel(llInfo);
    vcl_.OnLog = [this](int index, TLogLevel level, const std::string& msg) {
      log_.AppendEvent(index, level, msg);
    };
    out_ = dir_.File("out");
    std::filesystem::create_directory(out_);
  }

  // A spec without a container is written as AVI, so Fixture("clip.avi") needs no spec. Callers
  // set the container for other kinds, such as "matroska" or "mpeg".
  std::string Fixture(const std::string& name, TFixtureSpec fixture = {}) {
    const std::string path = dir_.File(name);
    fixture.container = fixture.container.empty() ? "avi" : fixture.container;
    MakeMediaFile(fixture, path);
    return path;
  }

  // The option settings dialog confirmed with the profile's preselected items.
  TOptionSettings Chosen(int profile, const std::string& source) {
    // Only the profile and source are set. Show fills in the profile's preselected items for out_,
    // and Accept returning nullopt means the choice was taken without a complaint. Both checks are
    // EXPECT, so on failure the test goes on with whatever s then holds.
    TOptionSettings s;
    s.ProfileIndex = profile;
    s.SourceFileName = source;
    TOptionDialogModel dialog;
    EXPECT_TRUE(dialog.Show(out_, s));
    EXPECT_EQ(dialog.Accept(s), std::nullopt);
    return s;
  }

  TAddResult Add(const TOptionSettings& s, TAddMode mode,
                 TExistingOutputPolicy policy = eoNewName) {
    // The request carries no reserved names, so only files on disk and the policy decide the
    // output name. The frame server is the fixture's one that does nothing.
    return AddJob(vcl_, s, TAddRequest{out_, policy, mode}, slots_, log_, frameServer_);
  }

  TempDir dir_;
  std::string out_;
  TJobLog log_;
  TJobSlots slots_{};
  TNoFrameServer frameServer_;
  TFFmpegVCL vcl_;
};

TEST_F(JobBuilderTest, ExistingOutputsGetNewNamesUnlessOverwritten) {
  const std::string clip = Fixture("clip.avi");
  // An earlier file at the plain output name, so eoNewName must move on to "(New_1)".
  std::ofstream(out_ + "/clip.avi") << "earlier";
  const TOptionSettings s = Chosen(kAviProfile, clip);

  TAddResult first = Add(s, amOneFile);
  ASSERT_EQ(first.Outcome, aoAdded) << first.Reason;
  EXPECT_EQ(first.OutputPath, out_ + "/clip(New_1).avi");
  // The fixture's slots start all free, so the first stored job lands in slot 0.
  EXPECT_EQ(first.Slot, 0);
  EXPECT_EQ(slots_[0].OutputOptions.FileName, out_ + "/clip(New_1).avi");
  EXPECT_EQ(slots_[0].SlotState, ssUsed);
  // Adding makes nothing at the output's name; the queue reserves its jobs'
  // output names, so the next add of that source gets the next free one.
  EXPECT_FALSE(std::filesystem::exists(first.OutputPath));
  // The second request lists the first output as reserved. That file does not exist on disk, so
  // only the reservation moves the name on to New_2.
  TAddResult second = AddJob(vcl_, s, TAddRequest{out_, eoNewName, amOneFile, {first.OutputPath}},
                             slots_, log_, frameServer_);
  ASSERT_EQ(second.Outcome, aoAdded) << second.Reason;
  EXPECT_EQ(second.OutputPath, out_ + "/clip(New_2).avi");

  // With eoOverwrite and no reservation, the existing plain file's name is taken back.
  TAddResult third = Add(s, amOneFile, eoOverwrite);
  ASSERT_EQ(third.Outcome, aoAdded) << third.Reason;
  EXPECT_EQ(third.OutputPath, out_ + "/clip.avi");
  // Each successful add leaves its task in the converter, so three adds give three tasks.
  EXPECT_EQ(vcl_.Tasks.Count(), 3);
  EXPECT_TRUE(HasMessage(log_, std::string(kAddedLogLine)));
}

TEST_F(JobBuilderTest, SeveralFilesGetTheProfileExtension) {
  const std::string a = Fixture("a.avi");
  const std::string b = Fixture("b.mkv", {.container = "matroska"});
  const TOptionSettings chosen = Chosen(kFlacProfile, a);
  // b is added first, so it takes slot 0 and a takes slot 1. The FLAC profile's extension replaces
  // both ".mkv" and ".avi".
  for (const std::string& source : {b, a}) {
    TOptionSettings s = chosen;
    s.SourceFileName = source;
    const TAddResult r = Add(s, amSeveralFiles);
    ASSERT_EQ(r.Outcome, aoAdded) << r.Reason;
  }
  EXPECT_EQ(slots_[0].OutputOptions.FileName, out_ + "/b.flac");
  EXPECT_EQ(slots_[1].OutputOptions.FileName, out_ + "/a.flac");
  EXPECT_TRUE(slots_[0].OutputOptions.DisableVideo);
  EXPECT_EQ(slots_[0].OutputOptions.AudioCodec, "flac");
}

TEST_F(JobBuilderTest, DiscSuffixOnlyForOneFile) {
  const std::string clip = Fixture("clip.avi");
  // With one file, the DVD profile's composed name keeps its "_PAL" suffix, and the output record
  // gets target 3 and norm 1.
  const TAddResult one = Add(Chosen(kDvdProfile, clip), amOneFile);
  ASSERT_EQ(one.Outcome, aoAdded) << one.Reason;
  EXPECT_EQ(one.OutputPath, out_ + "/clip_PAL.mpg");
  EXPECT_EQ(slots_[0].OutputOptions.Target, 3);
  EXPECT_EQ(slots_[0].OutputOptions.TargetNorm, 1);
  // Files added together take the extension of the composed name.
  const TAddResult several = Add(Chosen(kDvdProfile, clip), amSeveralFiles);
  ASSERT_EQ(several.Outcome, aoAdded) << several.Reason;
  EXPECT_EQ(several.OutputPath, out_ + "/clip.mpg");
}

TEST_F(JobBuilderTest, DatSourcesOpenAsProgramStreams) {
  // An upper-case ".DAT" name holding an MPEG-1 program stream. The input record then names the
  // "mpeg" demuxer, both in the stored slot and in the converter's task.
  const std::string dat = Fixture("clip.DAT", {.container = "mpeg", .videoCodec = "mpeg1video"});
  const TAddResult r = Add(Chosen(kAviProfile, dat), amOneFile);
  ASSERT_EQ(r.Outcome, aoAdded) << r.Reason;
  EXPECT_EQ(slots_[0].InputOptions.FileFormat, "mpeg");
  EXPECT_EQ(vcl_.Tasks.Get(r.Task).InputOptions.FileFormat, "mpeg");
}

TEST_F(JobBuilderTest, SourcesThatDoNotOpenAreRefused) {
  // The first file is unreadable content under a media extension, and the second is a script name
  // with content that is not a script.
  const std::string broken = dir_.File("broken.avi");
  std::ofstream(broken) << "not a media file";
  const std::string script = dir_.File("movie.avs");
  std::ofstream(script) << "not a script either";
  struct Case {
    std::string source;
    TAddOutcome outcome;
    std::string message;
  } cases[] = {
      {dir_.File("missing.avi"), aoMissing, ""},
      {broken, aoOpenFailed, std::string(kUnrecognizedFileMessage) + broken},
      // No frame server here: the user is not told to add it again.
      {script, aoOpenFailed, std::string(kUnrecognizedFileMessage) + script},
  };
  // The log is cleared for each case, so HasMessage sees only this add's lines. A missing source
  // gets no user message; the other two get kUnrecognizedFileMessage followed by the path. Slot -1
  // means nothing was stored.
  for (const Case& c : cases) {
    log_.Clear();
    const TAddResult r = Add(Chosen(kAviProfile, c.source), amOneFile);
    EXPECT_EQ(r.Outcome, c.outcome) << c.source;
    EXPECT_EQ(r.UserMessage, c.message);
    EXPECT_EQ(r.Slot, -1);
    if (c.outcome == aoOpenFailed) {
      EXPECT_FALSE(r.Reason.empty());
      EXPECT_TRUE(HasMessage(log_, std::string(kOpenFailedLogPrefix) + r.Reason));
    }
  }
  // After all three refusals, no task remains and slot 0 is still free.
  EXPECT_EQ(vcl_.Tasks.Count(), 0);
  EXPECT_EQ(slots_[0].SlotState, ssFree);
}

TEST_F(JobBuilderTest, RefusedOutputRemovesTheTestTask) {
  TOptionSettings s = Chosen(kAviProfile, Fixture("clip.avi"));
  // An encoder name no library knows. The source opens, but the output is refused.
  s.VideoCodec = "no_such_encoder";
  const TAddResult r = Add(s, amOneFile);
  EXPECT_EQ(r.Outcome, aoOutputRefused);
  EXPECT_FALSE(r.Reason.empty());
  // The task made while testing is removed, the reason is logged after kCannotConvertLogPrefix,
  // and no file appears at the output name.
  EXPECT_EQ(vcl_.Tasks.Count(), 0);
  EXPECT_TRUE(HasMessage(log_, std::string(kCannotConvertLogPrefix) + r.Reason));
  EXPECT_FALSE(std::filesystem::exists(out_ + "/clip.avi"));
}

TEST_F(JobBuilderTest, RebuildCutsTheNewNameAndMakesTheFolder) {
  const std::string clip = Fixture("clip.avi");
  std::ofstream(out_ + "/clip.avi") << "earlier";
  // The plain file exists, so the add stores "(New_1)". Removing the plain file afterwards lets
  // the rebuild cut the suffix back.
  ASSERT_EQ(Add(Chosen(kAviProfile, clip), amOneFile).OutputPath, out_ + "/clip(New_1).avi");
  std::filesystem::remove(out_ + "/clip.avi");

  // The rebuild recreates tasks from the slots. A count of 1 shows the task made at the add was
  // replaced, not kept beside the new one.
  const TRebuildResult free = RebuildTasks(vcl_, slots_, out_, eoNewName, log_, frameServer_);
  ASSERT_TRUE(free.Ok) << free.Message;
  ASSERT_EQ(free.Tasks.size(), 1u);
  EXPECT_EQ(free.Tasks[0].OutputName, out_ + "/clip.avi");
  EXPECT_TRUE(free.Tasks[0].OutputOpened) << free.Tasks[0].OutputError;
  EXPECT_EQ(vcl_.Tasks.Count(), 1);

  // Another output folder, made at start.
  const std::string later = dir_.File("later/deeper");
  const TRebuildResult moved = RebuildTasks(vcl_, slots_, later, eoNewName, log_, frameServer_);
  ASSERT_TRUE(moved.Ok) << moved.Message;
  EXPECT_EQ(moved.Tasks[0].OutputName, later + "/clip.avi");
  EXPECT_TRUE(std::filesystem::is_directory(later));
  EXPECT_EQ(vcl_.Tasks.Count(), 1);
}

TEST_F(JobBuilderTest, RebuildLeavesOutASourceThatNoLongerOpens) {
  const std::string a = Fixture("a.avi");
  const std::string b = Fixture("b.avi");
  const std::string c = Fixture("c.avi");
  for (const std::string& source : {a, b, c})
    ASSERT_EQ(Add(Chosen(kAviProfile, source), amSeveralFiles).Outcome, aoAdded);
  // The middle source is removed after its job was stored. The rebuild still succeeds, reports
  // slot 1 as unopened with a message, and leaves only two tasks.
  std::filesystem::remove(b);
  const TRebuildResult r = RebuildTasks(vcl_, slots_, out_, eoNewName, log_, frameServer_);
  EXPECT_TRUE(r.Ok) << r.Message;
  ASSERT_EQ(r.Unopened.size(), 1u);
  EXPECT_EQ(r.Unopened[0].Slot, 1);
  EXPECT_FALSE(r.Unopened[0].Message.empty());
  // The others keep their tasks, in slot order.
  ASSERT_EQ(r.Tasks.size(), 2u);
  EXPECT_EQ(r.Tasks[0].Slot, 0);
  EXPECT_EQ(r.Tasks[1].Slot, 2);
  EXPECT_EQ(r.Tasks[1].OutputName, out_ + "/c.avi");
  EXPECT_EQ(vcl_.Tasks.Count(), 2);
}

TEST_F(JobBuilderTest, TenSecondSourcesAreReopenedOnlyWhenTheyAreScripts) {
  // A ten-second video named as a script shows the failed-script duration.
  const std::string video = Fixture("ten.avi", {.duration = 10.0, .width = 32, .height = 32});
  const std::string script = dir_.File("ten.avs");
  std::filesystem::copy_file(video, script);
  // The same counting frame server is passed to both adds and the rebuild, so its count covers
  // every registration they make.
  TCountingFrameServer counting;
  for (const std::string& source : {video, script}) {
    TOptionSettings s = Chosen(kAviProfile, source);
    s.SourceFileName = source;
    ASSERT_EQ(
        AddJob(vcl_, s, TAddRequest{out_, eoNewName, amOneFile}, slots_, log_, counting).Outcome,
        aoAdded);
  }
  const TRebuildResult r = RebuildTasks(vcl_, slots_, out_, eoNewName, log_, counting);
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(vcl_.Tasks.Count(), 2);
  // The plain AVI and the ".avs" copy have the same content and length. The test expects the total
  // registrations to equal the attempts made for one script source.
  EXPECT_EQ(counting.Count, kScriptReopenAttempts);
}

}  // namespace
