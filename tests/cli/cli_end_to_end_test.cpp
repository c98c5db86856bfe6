// The built quorvex-cli run on generated media: conversions, the result
// table, exit statuses and Ctrl-C.
#include <gtest/gtest.h>

#include <locale.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/child_process.h"
#include "tests/support/folder_contents.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/media_info_tool.h"
#include "tests/support/read_back.h"
#include "tests/support/shared_media.h"
#include "tests/support/stream_timeline.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCli = QUORVEX_CLI_PATH;
constexpr const char* kFlacProfile = "36";  // "FLAC音频格式"
constexpr const char* kAviProfile = "1";    // "电脑上使用的AVI/MPEG视频"
// "Apple(苹果) iPhone MP4视频": MP4, 25 pictures a second, AAC sound at 48 kHz.
constexpr const char* kIPhoneProfile = "8";

// A progress line of output that is not a terminal: "name: 40% ...".
bool IsProgressLine(const std::string& line) {
  return line.find("% ") != std::string::npos && line.find(": ") != std::string::npos;
}

// A progress line past 0 %: the output holds frames by then (the engine
// reports no converted time while nothing is written).
bool ShowsWrittenFrames(const std::string& line) {
  if (!IsProgressLine(line)) return false;
  std::size_t end = line.find("% ");
  std::size_t start = end;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(line[start - 1]))) --start;
  return start < end && std::stoi(line.substr(start, end - start)) > 0;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class CliEndToEndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    media_ = new TempDir;
    MakeMediaFile({.container = "avi", .duration = 1.0}, media_->File("clip.avi"));
    // Long enough, and converted to a large enough size, to be caught running.
    MakeMediaFile({.container = "avi", .duration = 12.0, .width = 160, .height = 120},
                  media_->File("long.avi"));
    fs::copy_file(media_->File("long.avi"), media_->File("long2.avi"));
    std::ofstream(media_->File("broken.avi")) << "this is no video";
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }

  TChildResult Run(const std::vector<std::string>& args,
                   const std::function<void(const std::string&, pid_t)>& onLine = {}) {
    return RunChild(kCli, args, home_.File("stderr.txt"), {"HOME=" + home_.Path()}, onLine);
  }
  std::string Out(const std::string& name) const { return home_.File("out/" + name); }
  static std::string Media(const std::string& name) { return media_->File(name); }

  static TempDir* media_;
  TempDir home_;
};

TempDir* CliEndToEndTest::media_ = nullptr;

TEST_F(CliEndToEndTest, ProfileConversionToTheDefaultFolder) {
  const TChildResult r = Run({"--profile", kFlacProfile, Media("clip.avi")});
  ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
  const std::string output = home_.File("Video_Directory/clip.flac");
  const TReadBack file = ReadBack(output);
  ASSERT_EQ(file.streams.size(), 1u);
  EXPECT_EQ(file.streams[0].codec, "flac");
  EXPECT_NEAR(file.streams[0].duration, 1.0, 0.1);
  EXPECT_NE(r.Out.find("完成"), std::string::npos);
  EXPECT_NE(r.Out.find(output), std::string::npos);
}

TEST_F(CliEndToEndTest, ChosenItemsReachTheOutput) {
  const TChildResult r =
      Run({"--profile", kAviProfile, "--set", "resolution=320*240", "--set",
           "video-encoder=MPEG4 视频压缩器", "--set", "audio-encoder=2", "--filters", "hflip",
           "--cut", "00:00:00-00:00:05", "--out", home_.File("out"), Media("long.avi")});
  ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
  const TReadBack file = ReadBack(Out("long.avi"));
  const TStreamReadBack* video = file.Find("video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->codec, "mpeg4");
  EXPECT_EQ(video->width, 320);
  EXPECT_EQ(video->height, 240);
  EXPECT_NEAR(video->duration, 5.0, 0.3);
  ASSERT_NE(file.Find("audio"), nullptr);
  EXPECT_EQ(file.Find("audio")->codec, "flac");
}

// Phone recordings cut through the profile form into an iPhone MP4 with
// H.264 pictures: sound and pictures both hold the window of the source,
// found by where the source's mark (picture and tone from `mark` on) lands.
TEST_F(CliEndToEndTest, ACutHoldsItsWindowInSoundAndPictures) {
  if (!HasEncoder("libx264")) GTEST_SKIP() << "this build of the libraries has no H.264 encoder";
  const auto recording = [](double duration, double mark) {
    return TFixtureSpec{.container = "mp4",
                        .duration = duration,
                        .videoCodec = "libx264",
                        .width = 160,
                        .height = 120,
                        .audioCodec = "aac",
                        .blankUntil = mark};
  };
  TFixtureSpec ntsc = recording(14, 6);
  ntsc.frameRateNum = 30000;
  ntsc.frameRateDen = 1001;
  ntsc.sampleRate = 48000;
  ntsc.audioStart = 0.3;
  const struct {
    const char* name;
    TFixtureSpec source;
    const char* cut;
    double start, length;
  } cases[] = {
      // Pictures kept at 25 a second, sound resampled from 44.1 kHz.
      {"phone", recording(29, 6), "00:00:05-00:00:12", 5, 7},
      // 29.97 pictures a second become 25; the sound starts 0.3 s after the
      // pictures and keeps its rate.
      {"29.97 pictures a second", ntsc, "00:00:05-00:00:12", 5, 7},
      // A window that ends where the recording does.
      {"to the end", recording(10, 4), "00:00:03-00:00:10", 3, kToTheSourcesEnd},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "phone" + std::to_string(n++) + ".mp4";
    const std::string source = home_.File(name);
    MakeMediaFile(c.source, source);
    const TChildResult r =
        Run({"--profile", kIPhoneProfile, "--set", "video-encoder=H264/AVC高清视频压缩器", "--cut",
             c.cut, "--out", home_.File("out"), source});
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    const TReadBack back = ReadBack(Out(name));
    ASSERT_NE(back.Find("video"), nullptr);
    ASSERT_NE(back.Find("audio"), nullptr);
    EXPECT_EQ(back.Find("video")->codec, "h264");
    EXPECT_EQ(back.Find("audio")->codec, "aac");
    ExpectHoldsWindow(ReadTimelines(source), ReadTimelines(Out(name)), c.start, c.length);
  }
}

// The profile form picks the aspect item nearest the source's shape, as
// the dialog does: a wide source is not shown squeezed into 4:3.
TEST_F(CliEndToEndTest, TheProfileFormKeepsTheSourcesShape) {
  MakeMediaFile({.container = "avi", .duration = 0.4, .width = 320, .height = 180},
                home_.File("wide.avi"));
  const TChildResult r =
      Run({"--profile", "2", "--out", home_.File("out"), home_.File("wide.avi")});
  ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
  const TReadBack back = ReadBack(Out("wide.avi"));
  const TStreamReadBack* video = back.Find("video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->width, 320);
  EXPECT_EQ(video->height, 240);
  EXPECT_NEAR(video->width * video->sampleAspect / video->height, 16.0 / 9.0, 0.02);
}

TEST_F(CliEndToEndTest, ExistingOutputsGetNewNamesUnlessOverwritten) {
  fs::create_directories(home_.File("out"));
  std::ofstream(Out("clip.flac")) << "keep me";
  const std::vector<std::string> args{"--profile", kFlacProfile, "--out", home_.File("out"),
                                      Media("clip.avi")};
  ASSERT_EQ(Run(args).Status, 0);
  ASSERT_EQ(Run(args).Status, 0);
  std::ifstream kept(Out("clip.flac"));
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "keep me");
  EXPECT_EQ(ReadBack(Out("clip(New_1).flac")).streams.at(0).codec, "flac");
  EXPECT_EQ(ReadBack(Out("clip(New_2).flac")).streams.at(0).codec, "flac");

  std::vector<std::string> overwrite = args;
  overwrite.insert(overwrite.begin(), "--overwrite");
  ASSERT_EQ(Run(overwrite).Status, 0);
  EXPECT_EQ(ReadBack(Out("clip.flac")).streams.at(0).codec, "flac");
  EXPECT_FALSE(fs::exists(Out("clip(New_3).flac")));
}

TEST_F(CliEndToEndTest, TheSourceIsNeverOverwritten) {
  const std::string folder = home_.File("same");
  fs::create_directories(folder);
  fs::copy_file(Media("clip.avi"), folder + "/clip.avi");
  const auto size = fs::file_size(folder + "/clip.avi");
  const TChildResult r =
      Run({"--profile", kAviProfile, "--overwrite", "--out", folder, folder + "/clip.avi"});
  ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
  EXPECT_EQ(fs::file_size(folder + "/clip.avi"), size);
  EXPECT_EQ(ReadBack(folder + "/clip(New_1).avi").Find("video")->codec, "mpeg4");
}

TEST_F(CliEndToEndTest, AFileThatCannotBeConvertedFailsAndTheNextOneConverts) {
  const TChildResult r = Run({"--profile", kFlacProfile, "--out", home_.File("out"),
                              Media("broken.avi"), home_.File("missing.avi"), Media("clip.avi")});
  EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
  EXPECT_EQ(Count(r.Out, "失败"), 2u) << r.Out;
  EXPECT_NE(r.Err.find("无法识别的音频或视频文件！" + Media("broken.avi")), std::string::npos)
      << r.Err;
  EXPECT_NE(r.Err.find("missing.avi"), std::string::npos) << r.Err;
  EXPECT_EQ(ReadBack(Out("clip.flac")).streams.at(0).codec, "flac");
  EXPECT_FALSE(fs::exists(Out("broken.flac")));
}

// A 30-second source cut to a third: its output is kept, the run warns and
// ends with 1, or with 0 when incomplete sources are accepted. A source
// that holds no sound fails an audio profile and leaves no file.
TEST_F(CliEndToEndTest, IncompleteSourcesWarnAndSoundlessOnesFail) {
  const std::string cut = home_.File("cut.wav");
  MakeMediaFile({.container = "wav",
                 .duration = 30.0,
                 .video = false,
                 .audioCodec = "pcm_s16le",
                 .sampleRate = 8000,
                 .channels = 1},
                cut);
  TruncateFile(cut, std::int64_t(fs::file_size(cut) / 3));
  TChildResult r = Run({"--profile", kFlacProfile, "--out", home_.File("out"), cut});
  EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
  EXPECT_NE(r.Out.find("完成(不完整)"), std::string::npos) << r.Out;
  EXPECT_NE(r.Err.find("警告 [" + cut + "]: 源文件不完整"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("--accept-incomplete"), std::string::npos) << r.Err;
  EXPECT_NEAR(ReadBack(Out("cut.flac")).streams.at(0).duration, 10.0, 0.2);

  r = Run({"--profile", kFlacProfile, "--out", home_.File("out"), "--overwrite",
           "--accept-incomplete", cut});
  EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
  EXPECT_NE(r.Err.find("源文件不完整"), std::string::npos) << r.Err;

  const std::string tiny = home_.File("tiny.wav");
  MakeMediaFile({.container = "wav", .duration = 1.0, .video = false, .audioCodec = "pcm_s16le"},
                tiny);
  TruncateFile(tiny, 100);
  r = Run({"--profile", kFlacProfile, "--out", home_.File("out"), tiny});
  EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
  EXPECT_NE(r.Err.find("源文件中没有可以转换的声音"), std::string::npos) << r.Err;
  EXPECT_FALSE(fs::exists(Out("tiny.flac")));
}

TEST_F(CliEndToEndTest, TwoFilesRunAtOnce) {
  const TChildResult r = Run({"--profile", kAviProfile, "--set", "resolution=1280*720", "-j", "2",
                              "--out", home_.File("out"), Media("long.avi"), Media("long2.avi")});
  ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
  // Both report progress before either has finished.
  const std::string beforeEnd = r.Out.substr(0, r.Out.find("[完成]"));
  EXPECT_NE(beforeEnd.find("long.avi: "), std::string::npos) << r.Out;
  EXPECT_NE(beforeEnd.find("long2.avi: "), std::string::npos) << r.Out;
  for (const char* name : {"long.avi", "long2.avi"})
    EXPECT_EQ(ReadBack(Out(name)).Find("video")->width, 1280);
}

TEST_F(CliEndToEndTest, StopSignalsStopWithAPlayableOutput) {
  // Ctrl-C, kill/timeout/service managers, a closed terminal.
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& c : cases) {
    const std::string out = home_.File("out" + std::to_string(c.signal));
    bool signalled = false;
    const TChildResult r = Run(
        {"--profile", kAviProfile, "--set", "resolution=1280*720", "--out", out, Media("long.avi")},
        [&](const std::string& line, pid_t pid) {
          if (!signalled && ShowsWrittenFrames(line)) {
            signalled = true;
            kill(pid, c.signal);
          }
        });
    ASSERT_TRUE(signalled) << r.Out;
    EXPECT_EQ(r.Status, c.status) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("停止"), std::string::npos) << r.Out;
    // Never under the target's name; closed with its index: the partial
    // file reads back to its last packet.
    EXPECT_FALSE(fs::exists(fs::symlink_status(out + "/long.avi")));
    EXPECT_EQ(TemporaryFiles(out), 0);
    const TReadBack file = ReadBack(out + "/long(未完成).avi");
    ASSERT_NE(file.Find("video"), nullptr);
    EXPECT_GT(file.Find("video")->packets, 0);
    EXPECT_LT(file.Find("video")->duration, 12.0);
    EXPECT_GT(file.duration, 0);
  }
}

TEST_F(CliEndToEndTest, AStoppedConversionLeavesAnExistingFileAsItWas) {
  fs::create_directories(home_.File("out"));
  std::ofstream(Out("long.avi")) << "keep me";
  bool signalled = false;
  const TChildResult r = Run({"--profile", kAviProfile, "--set", "resolution=1280*720",
                              "--overwrite", "--out", home_.File("out"), Media("long.avi")},
                             [&](const std::string& line, pid_t pid) {
                               if (!signalled && ShowsWrittenFrames(line)) {
                                 signalled = true;
                                 kill(pid, SIGTERM);
                               }
                             });
  ASSERT_TRUE(signalled) << r.Out;
  EXPECT_EQ(r.Status, 143) << r.Err;
  std::ifstream kept(Out("long.avi"));
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "keep me");
  EXPECT_GT(ReadBack(Out("long(未完成).avi")).Find("video")->packets, 0);
}

// The raw form with odd output names: a "%" in the folder or the name, a
// "file:" name, a link at the name. Without --overwrite nothing that is
// there is written; with it, a stopped or failed run still leaves it as it
// was, and a link's target is never made or changed.
TEST_F(CliEndToEndTest, RawFormOutputsLoseNothingWhateverTheirNames) {
  const std::string folder = home_.File("100%");
  fs::create_directories(folder);
  const std::string elsewhere = home_.File("elsewhere");
  fs::create_directories(elsewhere);
  const struct {
    const char* name;
    bool file;  // given as a "file:" name
    bool link;  // a link leading nowhere at the name
    bool stop;  // Ctrl-C once frames are written
  } cases[] = {{"50%.avi", false, false, true},
               {"50%.avi", true, false, true},
               {"b%03d.avi", true, false, false},
               {"dangling.avi", false, true, true},
               {"dangling.avi", true, true, false}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = folder + "/" + std::to_string(n++) + c.name;
    SCOPED_TRACE(path + (c.file ? " as file:" : "") + (c.stop ? " stopped" : " failed"));
    const std::string pointsTo = elsewhere + "/target" + std::to_string(n) + ".avi";
    if (c.link)
      fs::create_symlink(pointsTo, path);
    else
      std::ofstream(path) << "a file the user keeps";
    const std::string output = c.file ? "file:" + path : path;
    const std::string before = Bytes(path);

    const TChildResult refused = Run({"-i", Media("long.avi"), "-vn", output});
    EXPECT_EQ(refused.Status, 1) << refused.Out << refused.Err;
    EXPECT_NE(refused.Err.find("--overwrite"), std::string::npos) << refused.Err;

    bool signalled = false;
    // A stopped run is caught while it writes; a failing one sets up a crop
    // larger than the picture, which the filter graph refuses when it runs.
    const std::vector<std::string> args =
        c.stop ? std::vector<std::string>{"-y",       "-i",      Media("long.avi"), "-s",
                                          "1280x720", "-vcodec", "mpeg4",           output}
               : std::vector<std::string>{
                     "-y", "-i", Media("long.avi"), "-vfilters", "crop=9999:9999", output};
    const TChildResult r = Run(args, [&](const std::string& line, pid_t pid) {
      if (c.stop && !signalled && ShowsWrittenFrames(line)) {
        signalled = true;
        kill(pid, SIGINT);
      }
    });
    EXPECT_EQ(r.Status, c.stop ? 130 : 1) << r.Out << r.Err;
    EXPECT_EQ(signalled, c.stop);
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(path)), c.link);
    EXPECT_EQ(Bytes(path), before);
    EXPECT_FALSE(fs::exists(pointsTo)) << "written through the link";
    const std::string partial = path.substr(0, path.size() - 4) + "(未完成).avi";
    if (c.stop)
      EXPECT_GT(ReadBack(partial).Find("video")->packets, 0);
    else
      EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(TemporaryFiles(folder), 0);
  }
}

// A picture sequence is written directly, numbered file by file; one of
// them named by a link fails the run instead of writing through it.
TEST_F(CliEndToEndTest, APictureSequenceNeverWritesThroughALink) {
  const std::string folder = home_.File("sequence");
  fs::create_directories(folder);
  const std::string pointsTo = home_.File("elsewhere.jpg");
  fs::create_symlink(pointsTo, folder + "/f002.jpg");
  const TChildResult r =
      Run({"-i", Media("clip.avi"), "-an", "-vcodec", "mjpeg", "-t", "0.5", folder + "/f%03d.jpg"});
  EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
  EXPECT_GT(fs::file_size(folder + "/f001.jpg"), 0u);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder + "/f002.jpg")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(pointsTo)));
  EXPECT_EQ(TemporaryFiles(folder), 0);
}

// A killed program leaves its hidden temporary; the next run into that
// folder removes it and nothing else.
TEST_F(CliEndToEndTest, TheNextRunRemovesWhatAKilledRunLeft) {
  const std::string folder = home_.File("out");
  fs::create_directories(folder);
  std::ofstream(folder + "/.mine.avi") << "hidden, but the user's";
  std::ofstream(folder + "/.x.avi.qvpart-1234567.avi") << "not quite the pattern";
  bool killed = false;
  const TChildResult r =
      Run({"-i", Media("long.avi"), "-s", "1280x720", "-vcodec", "mpeg4", folder + "/long.avi"},
          [&](const std::string& line, pid_t pid) {
            if (!killed && ShowsWrittenFrames(line)) {
              killed = true;
              kill(pid, SIGKILL);
            }
          });
  ASSERT_TRUE(killed) << r.Out;
  EXPECT_EQ(r.Status, 128 + SIGKILL);
  EXPECT_FALSE(fs::exists(folder + "/long.avi"));
  EXPECT_EQ(TemporaryFiles(folder), 2);  // the killed run's and the look-alike

  const TChildResult next =
      Run({"-i", Media("clip.avi"), "-vn", "-acodec", "flac", folder + "/clip.flac"});
  ASSERT_EQ(next.Status, 0) << next.Out << next.Err;
  EXPECT_EQ(TemporaryFiles(folder), 1);
  EXPECT_EQ(Bytes(folder + "/.x.avi.qvpart-1234567.avi"), "not quite the pattern");
  EXPECT_EQ(Bytes(folder + "/.mine.avi"), "hidden, but the user's");
  EXPECT_EQ(ReadBack(folder + "/clip.flac").streams.at(0).codec, "flac");
}

TEST_F(CliEndToEndTest, SourcesOfOneNameGetDistinctOutputs) {
  // Three "sample" sources from different folders and one named like an
  // output: with --overwrite nothing is written twice and no source changes.
  for (const char* folder : {"d1", "d2", "d3"}) {
    fs::create_directories(home_.File(folder));
    fs::copy_file(Media("clip.avi"), home_.File(std::string(folder) + "/sample.avi"));
  }
  fs::create_directories(home_.File("out"));
  const TChildResult first =
      Run({"--profile", kFlacProfile, "--out", home_.File("out"), home_.File("d1/sample.avi")});
  ASSERT_EQ(first.Status, 0) << first.Err;
  const std::string flacSource = Out("sample.flac");
  const auto flacSize = fs::file_size(flacSource);
  const TChildResult r =
      Run({"--profile", kFlacProfile, "--overwrite", "-j", "2", "--out", home_.File("out"),
           home_.File("d1/sample.avi"), home_.File("d2/sample.avi"), home_.File("d3/sample.avi"),
           flacSource});
  ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
  EXPECT_EQ(fs::file_size(flacSource), flacSize);
  for (const char* name :
       {"sample(New_1).flac", "sample(New_2).flac", "sample(New_3).flac", "sample(New_4).flac"})
    EXPECT_EQ(ReadBack(Out(name)).streams.at(0).codec, "flac") << name;
}

TEST_F(CliEndToEndTest, MoreFilesThanTheWindowsQueueHolds) {
  MakeMediaFile({.container = "wav", .duration = 0.1, .video = false, .audioCodec = "pcm_s16le"},
                home_.File("tone.wav"));
  std::vector<std::string> args{"--profile", kFlacProfile, "-j", "4", "--out", home_.File("out")};
  constexpr int kFiles = 103;  // the window's queue holds 101
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = home_.File("tone" + std::to_string(i) + ".wav");
    fs::create_hard_link(home_.File("tone.wav"), name);
    args.push_back(name);
  }
  const TChildResult r = Run(args);
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Count(r.Out, "[完成]"), std::size_t(kFiles));
  EXPECT_EQ(ReadBack(Out("tone102.flac")).streams.at(0).codec, "flac");
}

TEST_F(CliEndToEndTest, RawFormRefusesWhatTheEngineWouldPassOver) {
  const std::vector<std::vector<std::string>> cases = {
      {"-b", "abc"},
      {"-b", "-500"},
      {"-ab", "abc"},
      {"-ar", "0"},
      {"-ac", "0"},
      {"-t", "0"},
      {"-t", "-3"},
      {"-ss", "-5"},
      {"-pix_fmt", "nosuch"},
      {"-vf", "nosuch"},
      {"-nosuchopt", "5"},
      {"-zzz"},
      // Options of the encoders' and muxers' own tables.
      {"-crf", "abc"},
      {"-movflags", "+nosuchflag"},
  };
  for (const auto& option : cases) {
    std::vector<std::string> args{"-i", Media("clip.avi")};
    args.insert(args.end(), option.begin(), option.end());
    args.push_back(home_.File("x.avi"));
    const TChildResult r = Run(args);
    EXPECT_EQ(r.Status, 2) << option[0] << r.Err;
    const std::string named = option[0] == "-vf" ? "-vfilters" : option[0];
    EXPECT_NE(r.Err.find(named), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(home_.File("x.avi"))) << option[0];
  }
  EXPECT_EQ(Run({"--profile", kFlacProfile, "--profile", kAviProfile, Media("clip.avi")}).Status,
            2);
  // Usable values of the same options still convert.
  EXPECT_EQ(Run({"-i", Media("clip.avi"), "-b", "500k", "-t", "0.5", "-vf", "hflip",
                 home_.File("ok.avi")})
                .Status,
            0);
  if (HasEncoder("libx264")) {
    const std::string quality = home_.File("quality.mp4");
    const TChildResult r = Run({"-i", Media("clip.avi"), "-vcodec", "libx264", "-crf", "30",
                                "-preset", "ultrafast", "-movflags", "+faststart", quality});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // x264 writes its settings into the stream.
    const std::string bytes = Bytes(quality);
    EXPECT_NE(bytes.find("rc=crf"), std::string::npos);
    EXPECT_NE(bytes.find("crf=30.0"), std::string::npos);
  }
}

TEST_F(CliEndToEndTest, RawFormDropsStreamsAfterTheInput) {
  struct Case {
    const char* option;
    const char* gone;
    const char* kept;
  } cases[] = {{"-an", "audio", "video"}, {"-vn", "video", "audio"}};
  for (const Case& c : cases) {
    const std::string out = home_.File(std::string(c.option + 1) + ".avi");
    ASSERT_EQ(Run({"-i", Media("clip.avi"), c.option, out}).Status, 0);
    const TReadBack file = ReadBack(out);
    EXPECT_EQ(file.Find(c.gone), nullptr) << c.option;
    EXPECT_NE(file.Find(c.kept), nullptr) << c.option;
  }
}

TEST_F(CliEndToEndTest, MessagesFollowTheTerminalsCodeSet) {
  if (locale_t gbk = newlocale(LC_ALL_MASK, "zh_CN.GBK", nullptr))
    freelocale(gbk);
  else
    GTEST_SKIP() << "the zh_CN.GBK locale is not installed";
  const TChildResult r = RunChild(kCli, {"--profile", kFlacProfile, home_.File("missing.avi")},
                                  home_.File("stderr.txt"),
                                  {"HOME=" + home_.Path(), "LC_ALL=zh_CN.GBK", "LANG=zh_CN.GBK"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Out.find("\xCA\xA7\xB0\xDC"), std::string::npos) << r.Out;
  EXPECT_EQ(r.Out.find("失败"), std::string::npos);
}

TEST_F(CliEndToEndTest, ASourceThatCannotBeReachedSaysWhy) {
  fs::create_symlink(home_.File("loop"), home_.File("loop"));
  const TChildResult r =
      Run({"--profile", kFlacProfile, "--out", home_.File("out"), home_.File("loop")});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("Too many levels of symbolic links"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Err.find("文件不存在"), std::string::npos) << r.Err;
}

// A local socket that accepts a reader and never sends: the raw form's
// opening of it waits until a stop signal, which the peer's credentials let
// the test send once the program is really waiting.
TEST_F(CliEndToEndTest, AStopSignalEndsAnOpeningThatWaits) {
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& c : cases) {
    const std::string socketPath = home_.File("silent" + std::to_string(c.signal) + ".sock");
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(server, 1), 0);
    int peer = -1;
    std::thread silent([&] {
      peer = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
      ucred credentials{};
      socklen_t size = sizeof credentials;
      if (peer >= 0 && getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0)
        kill(credentials.pid, c.signal);
    });
    const std::string output = home_.File("never" + std::to_string(c.signal) + ".avi");
    const TChildResult r = Run({"-i", "unix:" + socketPath, output});
    silent.join();
    if (peer >= 0) close(peer);
    close(server);
    EXPECT_EQ(r.Status, c.status) << r.Err;
    EXPECT_NE(r.Err.find("已停止"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(output));
  }
}

TEST_F(CliEndToEndTest, RawFormNamesAMissingInputOnce) {
  const std::string missing = home_.File("missing.avi");
  const TChildResult r = Run({"-i", missing, home_.File("x.avi")});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(Count(r.Err, missing), 1u) << r.Err;
  EXPECT_FALSE(fs::exists(home_.File("x.avi")));
}

// The probe of a file with junk before its first frame logs decoder errors
// while the file is added; in a list of files such a line names its file.
TEST_F(CliEndToEndTest, ErrorLinesWhileAddingNameTheirFile) {
  const std::string song = home_.File("song.mp3");
  MakeMediaFile({.container = "mp3", .duration = 2.0, .video = false, .audioCodec = "libmp3lame"},
                song);
  const std::string junk = home_.File("junk.mp3");
  {
    std::mt19937 bytes(7);
    std::ofstream out(junk, std::ios::binary);
    for (int i = 0; i < 100000; ++i) out.put(char(bytes() & 0xFF));
    std::ifstream in(song, std::ios::binary);
    out << in.rdbuf();
  }
  const TChildResult r = Run(
      {"-v", "2", "--profile", kFlacProfile, "--out", home_.File("out"), junk, Media("clip.avi")});
  // The first decoder error comes from adding the file.
  const std::size_t first = r.Err.find("Header missing");
  ASSERT_NE(first, std::string::npos) << r.Err;
  const std::size_t lineStart = r.Err.rfind('\n', first);
  const std::string line =
      r.Err.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
                   first - (lineStart == std::string::npos ? 0 : lineStart + 1));
  EXPECT_EQ(line.rfind("错误 [" + junk + "]: ", 0), 0u) << line;
}

TEST_F(CliEndToEndTest, RawForm) {
  const TChildResult r = Run({"-i", Media("clip.avi"), "-i", Media("clip.avi"), "--join", "-vn",
                              "-acodec", "flac", home_.File("joined.flac")});
  ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
  const TReadBack file = ReadBack(home_.File("joined.flac"));
  ASSERT_EQ(file.streams.size(), 1u);
  EXPECT_NEAR(file.streams[0].duration, 2.0, 0.15);
  // The output exists now: not replaced without permission.
  const TChildResult again = Run({"-i", Media("clip.avi"), "-vn", home_.File("joined.flac")});
  EXPECT_EQ(again.Status, 1);
  EXPECT_NEAR(ReadBack(home_.File("joined.flac")).streams[0].duration, 2.0, 0.15);
  // An option the engine refuses.
  const TChildResult refused =
      Run({"-i", Media("clip.avi"), "-vcodec", "no_such_codec", home_.File("x.avi")});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_NE(refused.Err.find("no_such_codec"), std::string::npos) << refused.Err;
}

TEST_F(CliEndToEndTest, Info) {
  const TChildResult r = Run({"--info", Media("clip.avi")});
  EXPECT_EQ(r.Status, 0);
  EXPECT_NE(r.Out.find("Format Name: avi"), std::string::npos) << r.Out;
  EXPECT_EQ(Run({"--info", Media("broken.avi")}).Status, 1);
}

TEST_F(CliEndToEndTest, BadUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--profile", "99", Media("clip.avi")},
      {"--profile", kAviProfile, "--set", "resolution=999*999", Media("clip.avi")},
      {"--profile", kFlacProfile, "--set", "resolution=2", Media("clip.avi")},
      {"--profile", kAviProfile, "--cut", "00:00:01-00:00:02", Media("clip.avi"),
       Media("clip.avi")},
  };
  for (const auto& args : cases) {
    const TChildResult r = Run(args);
    EXPECT_EQ(r.Status, 2) << r.Err;
    EXPECT_FALSE(r.Err.empty());
  }
  // The cut window's own refusals.
  const TChildResult late =
      Run({"--profile", kAviProfile, "--cut", "00:00:00-00:00:30", Media("clip.avi")});
  EXPECT_EQ(late.Status, 2);
  EXPECT_NE(late.Err.find("截取时间设置错误，不允许停止时间大于时间长度！"), std::string::npos);
  const TChildResult reversed =
      Run({"--profile", kAviProfile, "--cut", "00:00:02-00:00:01", Media("long.avi")});
  EXPECT_EQ(reversed.Status, 2);
  EXPECT_NE(reversed.Err.find("截取时间设置错误，不允许起始时间大于等于停止时间！"),
            std::string::npos);
  EXPECT_NE(Run({"--help"}).Out.find("--profile"), std::string::npos);
}

TEST_F(CliEndToEndTest, RealFilesConvertOrFailClearly) {
  const char* media = std::getenv("QUORVEX_MEDIA");
  if (!media || !fs::is_directory(media)) GTEST_SKIP() << "QUORVEX_MEDIA is not set";
  std::vector<std::string> args{"--profile", kFlacProfile, "--out", home_.File("out")};
  for (const char* name : {"androidx-media/avi/sample.avi", "androidx-media/mp4/sample.mp4",
                           "androidx-media/ogg/bear_vorbis.ogg", "file-type/fixture-corrupt.mkv",
                           "file-type/fixture.wma.asf"})
    if (fs::exists(fs::path(media) / name)) args.push_back((fs::path(media) / name).string());
  const TChildResult r = Run(args);
  EXPECT_LE(r.Status, 1) << r.Out << r.Err;  // no crash
  for (std::size_t at = r.Out.find("失败"); at != std::string::npos;
       at = r.Out.find("失败", at + 1))
    EXPECT_NE(r.Err.find("失败 "), std::string::npos) << "a failure without its reason\n" << r.Err;
}

// What the media-information tool reads of a profile's outputs.
struct TTodayProfile {
  const char* profile;
  const char* containers;  // General Format, several separated by "/"
  const char* video;       // Video Format|CodecID; empty: any (copied)
  const char* audio;       // Audio Format|SamplingRate; empty: any (copied)
  bool streamable;         // MP4 index before the media
};

// Every sample file through each profile of today's formats: each file that
// has the streams the profile needs converts, and the independent tool finds
// the container, codecs, the "hvc1" mark, the index in front and Opus at
// 48 kHz; re-wrapping keeps every stream. The rest fail with their reason.
TEST_F(CliEndToEndTest, TodaysProfilesConvertTheSampleMedia) {
  QV_SHARED_MEDIA_OR_SKIP(media);
  if (!MediaInfoText(media + "/SOURCES.md", "General;%Format%"))
    GTEST_SKIP() << "mediainfo is not installed";
  const TTodayProfile profiles[] = {
      {"39", "MPEG-4", "HEVC|hvc1", "AAC|", true},
      {"40", "WebM", "VP9|V_VP9", "Opus|48000", false},
      {"41", "Matroska", "AV1|V_AV1", "Opus|48000", false},
      {"42", "MPEG-4", "AVC|avc1", "AAC|", true},
      {"43", "MPEG-4/Matroska", "", "", false},
      {"44", "Ogg", "", "Opus|48000", false},
  };
  // Files expected to fail, with a word of the reason.
  const struct {
    const char* profile;  // empty: every profile
    const char* file;
    const char* reason;
  } refusals[] = {
      {"", "fixture-corrupt.mkv", "无法识别"},
      // RealVideo has a name in Matroska, but no muxer writes it.
      {"43", "fixture-realmedia-video.rm", "rv10"},
  };
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(media))
    if (entry.is_regular_file() && entry.path().extension() != ".md") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  const std::string counts = "General;%VideoCount%|%AudioCount%|%TextCount%";
  int n = 0;
  for (const TTodayProfile& p : profiles) {
    for (const fs::path& file : files) {
      SCOPED_TRACE(std::string(p.profile) + " " + file.string());
      const std::string out = home_.File("today" + std::to_string(n++));
      const TChildResult r = Run({"--profile", p.profile, "--out", out, file.string()});
      const auto refused =
          std::find_if(std::begin(refusals), std::end(refusals), [&](const auto& x) {
            return (!*x.profile || p.profile == std::string(x.profile)) &&
                   file.filename() == x.file;
          });
      const std::string sourceCounts = MediaInfoText(file.string(), counts).value_or("");
      // "videos|sounds|captions", an empty field for none.
      const std::size_t bar = sourceCounts.find('|');
      const bool soundless = bar != std::string::npos && sourceCounts.compare(bar, 2, "||") == 0;
      if (refused != std::end(refusals) || (std::string(p.profile) == "44" && soundless)) {
        EXPECT_EQ(r.Status, 1) << r.Err;
        EXPECT_NE(
            r.Err.find(refused != std::end(refusals) ? refused->reason : "没有可以转换的声音"),
            std::string::npos)
            << r.Err;
        continue;
      }
      EXPECT_LE(r.Status, 1) << r.Err;  // 1: an incomplete source, said so
      std::vector<std::string> outputs;
      for (const auto& entry : fs::directory_iterator(out)) outputs.push_back(entry.path());
      ASSERT_EQ(outputs.size(), 1u) << r.Out << r.Err;
      const std::string& output = outputs[0];
      const std::string general =
          MediaInfoText(output, "General;%Format%|%IsStreamable%").value_or("");
      const std::string format = general.substr(0, general.find('|'));
      EXPECT_NE((std::string("/") + p.containers + "/").find("/" + format + "/"), std::string::npos)
          << general;
      if (p.streamable) EXPECT_EQ(general, format + "|Yes");
      auto first = [&](const char* inform) {
        const std::string all = MediaInfoText(output, inform).value_or("");
        return all.substr(0, all.find('\n'));
      };
      if (std::string(p.profile) == "43") {
        // Every picture, sound and caption stream copied, as the libraries
        // count them (a DV file's sound pairs appear while it is read, which
        // the tool counts apart); data streams are left out with a log line.
        auto kinds = [](const TReadBack& back) {
          std::multiset<std::string> types;
          for (const TStreamReadBack& st : back.streams)
            if (st.type != "data") types.insert(st.type);
          return types;
        };
        EXPECT_EQ(kinds(ReadBack(output)), kinds(ReadBack(file.string())));
        continue;
      }
      const std::string video = first("Video;%Format%|%CodecID%\n");
      if (*p.video && !video.empty()) EXPECT_EQ(video, p.video);
      if (std::string(p.profile) == "44") EXPECT_EQ(video, "");
      const std::string audio = first("Audio;%Format%|%SamplingRate%\n");
      if (!audio.empty()) EXPECT_EQ(audio.substr(0, std::strlen(p.audio)), p.audio);
    }
  }
}

}  // namespace
