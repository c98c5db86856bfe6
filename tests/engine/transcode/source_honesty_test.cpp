// A run finishes only with what its source really holds: an output stream
// that received nothing fails the run and leaves no file, a leap in the
// source's clock is not filled with hours of repeated pictures or silence,
// and a source that holds less than it declares, or changes while it is
// read, finishes with a note saying so.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "engine/output/output_file.h"
#include "engine/input/source_gap.h"
#include "tests/support/engine_run.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/read_back.h"
#include "tests/support/shared_media.h"
#include "tests/support/temp_dir.h"

namespace {

class SourceHonestyTest : public EngineRunTest {
 protected:
  bool Convert(const std::string& source, const std::string& target, const std::string& options) {
    return EngineRunTest::Convert(source, "", target, options);
  }
};

// A WAV cut to 100 bytes holds a header and a few bytes of no whole sample
// frame: no sound comes out of it, whatever encoder the profile names.
TEST_F(SourceHonestyTest, ASoundOutputWithoutSoundFailsAndLeavesNoFile) {
  const std::string source = dir.File("tiny.wav");
  MakeMediaFile({.container = "wav", .duration = 1.0, .video = false, .audioCodec = "pcm_s16le"},
                source);
  TruncateFile(source, 100);
  const struct {
    const char* target;
    const char* options;
  } cases[] = {
      {"tiny.flac", "acodec=flac"},  // wrote a header with 0 samples and finished
      {"tiny.mp2", "acodec=mp2"},
      {"tiny_out.wav", "acodec=pcm_s16le"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    e.Reinitialize();
    EXPECT_FALSE(Convert(source, dir.File(c.target), c.options));
    EXPECT_NE(e.ExceptionMessage.find("the source holds no"), std::string::npos)
        << e.ExceptionMessage;
    EXPECT_FALSE(std::filesystem::exists(dir.File(c.target)));
  }
}

// One leap of 4 h 40 min in a 2-second recording: the output stays about
// as long as the source, in a container without timestamps (AVI, where the
// gap would be repeated pictures) and in ones with them.
TEST_F(SourceHonestyTest, ALeapInTheSourcesClockIsNotFilled) {
  const std::string source = dir.File("leap.flv");
  MakeMediaFile({.container = "flv",
                 .duration = 2.0,
                 .videoCodec = "flv",
                 .audioCodec = "mp3",
                 .sampleRate = 44100,
                 .jumpAt = 1.0,
                 .jumpBy = 16800.0},
                source);
  const struct {
    const char* target;
    const char* options;
  } cases[] = {
      {"leap.avi", "vcodec=mpeg4\nacodec=mp2"},
      {"leap.mp4", "vcodec=mpeg4\nacodec=aac"},
      {"leap.mkv", "vcodec=mpeg4\nacodec=mp2"},
  };
  if (!HasEncoder("mp3")) GTEST_SKIP() << "no MP3 encoder in this build";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    e.Reinitialize();
    lines.clear();
    ASSERT_TRUE(Convert(source, dir.File(c.target), c.options)) << e.ExceptionMessage;
    const TReadBack back = ReadBack(dir.File(c.target));
    for (const TStreamReadBack& s : back.streams) {
      SCOPED_TRACE(s.type);
      EXPECT_LT(s.duration, 4.0);
    }
    EXPECT_LT(back.duration, 4.0);
    EXPECT_LT(e.FramesDuplicated, 50);
    // Said once per stream that met it, not once per picture.
    const int said = Logged("taken as a discontinuity");
    EXPECT_GE(said, 1);
    EXPECT_LE(said, 2);
  }
}

// A pause shorter than the bound is still filled: a late audio start and a
// still picture keep their place in time.
TEST_F(SourceHonestyTest, AGapBelowTheBoundIsStillFilled) {
  const std::string source = dir.File("gap.flv");
  MakeMediaFile({.container = "flv",
                 .duration = 2.0,
                 .videoCodec = "flv",
                 .audio = false,
                 .jumpAt = 1.0,
                 .jumpBy = 3.0},
                source);
  ASSERT_LT(3.0, kLongestFilledGapSeconds);
  ASSERT_TRUE(Convert(source, dir.File("gap.avi"), "vcodec=mpeg4")) << e.ExceptionMessage;
  const TReadBack back = ReadBack(dir.File("gap.avi"));
  ASSERT_NE(back.Find("video"), nullptr);
  EXPECT_NEAR(back.Find("video")->duration, 5.0, 0.2);
  EXPECT_EQ(Logged("taken as a discontinuity"), 0);
}

// 30 seconds made, 10 kept: the output is kept and the run says so.
TEST_F(SourceHonestyTest, ASourceCutShortFinishesWithANote) {
  const struct {
    const char* source;
    TFixtureSpec spec;
    const char* target;
    const char* options;
  } cases[] = {
      // Its data chunk promises 30 s; the demuxer stops at the cut packet.
      {"cut.wav",
       {.container = "wav",
        .duration = 30.0,
        .video = false,
        .audioCodec = "pcm_s16le",
        .sampleRate = 8000,
        .channels = 1},
       "cut.mp2",
       "acodec=mp2"},
      {"cut.mkv",
       {.container = "matroska", .duration = 30.0, .width = 64, .height = 48, .frameRateNum = 10},
       "cut.avi",
       "vcodec=mpeg4\nacodec=mp2"},
      {"cut.avi",
       {.container = "avi", .duration = 30.0, .width = 64, .height = 48, .frameRateNum = 10},
       "cut_out.avi",
       "vcodec=mpeg4\nacodec=mp2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    e.Reinitialize();
    lines.clear();
    const std::string source = dir.File(c.source);
    MakeMediaFile(c.spec, source);
    TruncateFile(source, std::int64_t(std::filesystem::file_size(source) / 3));
    ASSERT_TRUE(Convert(source, dir.File(c.target), c.options)) << e.ExceptionMessage;
    EXPECT_TRUE(e.Finished);
    EXPECT_NE(e.IncompleteSource.find(") is incomplete: "), std::string::npos)
        << e.IncompleteSource;
    EXPECT_TRUE(std::filesystem::exists(dir.File(c.target)));
    EXPECT_EQ(Logged(e.IncompleteSource), 1);
  }
}

// Ordinary files end within a frame or an encoder delay of what they
// declare: no note.
TEST_F(SourceHonestyTest, CompleteSourcesFinishWithoutANote) {
  const struct {
    const char* source;
    TFixtureSpec spec;
  } cases[] = {
      {"whole.wav",
       {.container = "wav", .duration = 3.0, .video = false, .audioCodec = "pcm_s16le"}},
      {"whole.mp4", {.container = "mp4", .duration = 3.0, .audioCodec = "aac"}},
      {"whole.avi", {.container = "avi", .duration = 3.0}},
      {"whole.mkv", {.container = "matroska", .duration = 3.0}},
      {"whole.flv", {.container = "flv", .duration = 3.0, .videoCodec = "flv", .audio = false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    e.Reinitialize();
    const std::string source = dir.File(c.source);
    MakeMediaFile(c.spec, source);
    ASSERT_TRUE(Convert(source, dir.File(std::string(c.source) + ".avi"),
                        c.spec.video ? "vcodec=mpeg4\nacodec=mp2" : "acodec=mp2"))
        << e.ExceptionMessage;
    EXPECT_EQ(e.IncompleteSource, "");
  }
}

// The shared sample files are whole, but for one fixture kept short of
// what its header declares (13 kB of a 2.6-second WMA).
// A start time skips the beginning: the frames not read are not missing.
TEST_F(SourceHonestyTest, AStartTimeIsNoShortfall) {
  const std::string source = dir.File("whole30.avi");
  MakeMediaFile(
      {.container = "avi", .duration = 30.0, .width = 64, .height = 48, .frameRateNum = 10},
      source);
  ApplyOptionList(e, "ss=20", false);
  ASSERT_TRUE(Convert(source, dir.File("tail.avi"), "vcodec=mpeg4\nacodec=mp2"))
      << e.ExceptionMessage;
  EXPECT_EQ(e.IncompleteSource, "");
}

TEST_F(SourceHonestyTest, SharedSampleFilesGetANoteOnlyWhenCutShort) {
  QV_SHARED_MEDIA_OR_SKIP(folder);
  const std::string cutShort = "fixture.wma.asf";
  int converted = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    const std::string file = entry.path().string();
    SCOPED_TRACE(file);
    e.Reinitialize();
    if (!OpenInputFile(e, file)) continue;
    ApplyOptionList(e, "acodec=mp2\nvcodec=mpeg4", false);
    if (!OpenOutputFile(e, dir.File("shared.avi"))) continue;
    e.Start(false);
    if (e.ExceptionRaised) continue;  // what fails is another test's business
    ++converted;
    if (entry.path().filename() == cutShort)
      EXPECT_NE(e.IncompleteSource.find("it ends at 0.6 s of the 2.6 s its header declares"),
                std::string::npos)
          << e.IncompleteSource;
    else
      EXPECT_EQ(e.IncompleteSource, "");
  }
  EXPECT_GT(converted, 0);
}

// The source shrinks while it is read (a download restarted, a file being
// replaced): the run notices at its end.
TEST_F(SourceHonestyTest, ASourceThatChangesWhileReadFinishesWithANote) {
  const std::string source = dir.File("shrinking.wav");
  MakeMediaFile({.container = "wav", .duration = 5.0, .video = false, .audioCodec = "pcm_s16le"},
                source);
  const auto size = std::int64_t(std::filesystem::file_size(source));
  bool cut = false;
  e.ProgressInterval = 0;
  e.OnProgress = [&](TCustomFFmpeg&, int, int, int, float, float, std::int64_t, int) {
    if (!std::exchange(cut, true)) TruncateFile(source, size / 2);
  };
  ASSERT_TRUE(Convert(source, dir.File("shrinking.mp2"), "acodec=mp2")) << e.ExceptionMessage;
  ASSERT_TRUE(cut);
  EXPECT_NE(e.IncompleteSource.find("size changed from " + std::to_string(size) + " to " +
                                    std::to_string(size / 2) + " bytes"),
            std::string::npos)
      << e.IncompleteSource;
  EXPECT_TRUE(std::filesystem::exists(dir.File("shrinking.mp2")));
}

// Junk before the first frame of an MP3 (a damaged download, a tag the
// reader does not know) must not make the probe take the file for a short
// one: every second of the sound comes out.
TEST_F(SourceHonestyTest, LeadingJunkBeforeAnMp3CostsNoneOfItsSound) {
  const std::string clean = dir.File("clean.mp3");
  MakeMediaFile({.container = "mp3", .duration = 13.6, .video = false, .audioCodec = "libmp3lame"},
                clean);
  std::string body;
  {
    std::ifstream in(clean, std::ios::binary);
    body.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string random(100 * 1024, '\0');
  std::uint32_t seed = 12345;
  for (char& c : random) c = char((seed = seed * 1103515245u + 12345u) >> 24);
  const struct {
    const char* name;
    std::string junk;
  } cases[] = {
      {"zeros.mp3", std::string(100 * 1024, '\0')},
      {"ones.mp3", std::string(100 * 1024, '\xff')},
      {"random.mp3", random},
      {"text.mp3", std::string(100 * 1024, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir.File(c.name);
    {
      std::ofstream out(source, std::ios::binary);
      out << c.junk << body;
    }
    e.Reinitialize();
    const std::string target = dir.File(std::string(c.name) + ".wav");
    ASSERT_TRUE(Convert(source, target, "acodec=pcm_s16le")) << e.ExceptionMessage;
    EXPECT_NEAR(ReadBack(target).duration, 13.6, 0.3);
  }
}

}  // namespace
