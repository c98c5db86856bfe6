// A cut holds the window asked for in every converted stream: sound and
// pictures start at the start time (sound to the sample, pictures to the
// frame) and end at the stop, found by where a mark in the source (black
// and silence turning into picture and tone) lands in the output. A window
// past what the source holds fails with its reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/audio/audio_decode.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "engine/output/output_file.h"
#include "tests/support/engine_run.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/stream_timeline.h"
#include "tests/support/temp_dir.h"

namespace {

using CutWindowTest = EngineRunTest;

constexpr double kSoundTolerance = 0.030;  // s

// Sources of the kinds the findings named, each with its mark 1 s into the
// 5–12 s window, converted to a phone's MP4 (MPEG-4 video, AAC) or, for
// sound only, to MP2. A baseline conversion of the whole source gives
// where the mark lands without a cut, so encoder delays cancel out.
TEST(CutWindowTable, EveryStreamHoldsTheWindow) {
  EnsureLibrariesLoaded();
  const char* h264 = HasEncoder("h264") ? "h264" : "mpeg4";
  // A small source with its mark at `mark` seconds.
  auto source = [](const char* container, const char* video, const char* audio, double duration,
                   double mark) {
    return TFixtureSpec{.container = container,
                        .duration = duration,
                        .videoCodec = video,
                        .width = 96,
                        .height = 64,
                        .audioCodec = audio,
                        .blankUntil = mark};
  };
  constexpr const char* kPhone = "vcodec=mpeg4\nacodec=aac";
  const struct {
    const char* name;
    TFixtureSpec source;
    const char* extension;      // of the source
    const char* target;         // output file name
    const char* outputOptions;  // the conversion's codecs
    const char* inputCut;       // option lines before the opening
    const char* outputCut;      // option lines after it
    double start, length;
  } cases[] = {
      // The phone recording of the findings; the typed cut and the raw
      // option list both reach the engine as the input's start time.
      {"mp4", source("mp4", h264, "aac", 29, 6), "mp4", "cut.mp4", kPhone, "ss=5", "t=7", 5, 7},
      // The start time given for the output instead.
      {"mp4 output ss", source("mp4", h264, "aac", 14, 6), "mp4", "cut.mp4", kPhone, "",
       "ss=5\nt=7", 5, 7},
      {"mpeg-ps", source("mpeg", "mpeg2video", "mp2", 14, 6), "mpg", "cut.mp4", kPhone, "ss=5",
       "t=7", 5, 7},
      // Sound only from a DVD-style file: 10–20 s.
      {"mpeg-ps sound only", source("mpeg", "mpeg2video", "mp2", 24, 11), "mpg", "cut.mp2",
       "vn=1\nacodec=mp2", "ss=10", "t=10", 10, 10},
      {"asf", source("asf", "wmv2", "wmav2", 14, 6), "wmv", "cut.mp4", kPhone, "ss=5", "t=7", 5, 7},
      {"mkv", source("matroska", "mpeg4", "aac", 14, 6), "mkv", "cut.mp4", kPhone, "ss=5", "t=7", 5,
       7},
      {"rm", source("rm", "rv10", "ac3", 14, 6), "rm", "cut.mp4", kPhone, "ss=5", "t=7", 5, 7},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir.File(std::string("source.") + c.extension);
    MakeMediaFile(c.source, source);
    const bool video = std::string(c.outputOptions).find("vn=1") == std::string::npos;

    auto convert = [&](const std::string& target, const std::string& in, const std::string& out) {
      TCustomFFmpeg e;
      e.Reinitialize();
      ApplyOptionList(e, in, false);
      EXPECT_TRUE(OpenInputFile(e, source)) << e.LastError;
      ApplyOptionList(e, std::string(c.outputOptions) + "\n" + out, false);
      EXPECT_TRUE(OpenOutputFile(e, target)) << e.LastError;
      e.Start(false);
      EXPECT_FALSE(e.ExceptionRaised) << e.ExceptionMessage;
      return ReadTimelines(target);
    };
    const TFileTimelines whole = convert(dir.File(std::string("whole_") + c.target), "", "");
    const TFileTimelines cut = convert(dir.File(c.target), c.inputCut, c.outputCut);

    // The mark lies `into` the window in the source; on the output's clock
    // it lands `start` earlier than in the whole conversion.
    const double into = c.source.blankUntil - c.start;
    ASSERT_GE(cut.Audio.Mark, 0);
    EXPECT_NEAR(cut.Audio.Mark, whole.Audio.Mark - c.start, kSoundTolerance);
    EXPECT_NEAR(cut.Audio.End - cut.Audio.Start, c.length, kSoundTolerance);
    // The source's own coding delay at most.
    EXPECT_NEAR(cut.Audio.Mark - cut.Audio.Start, into, 0.1);
    if (!video) continue;
    const double frame = double(c.source.frameRateDen) / c.source.frameRateNum;
    ASSERT_GE(cut.Video.Mark, 0);
    EXPECT_NEAR(cut.Video.Mark, whole.Video.Mark - c.start, frame * 1.01);
    EXPECT_NEAR(cut.Video.Mark - cut.Video.Start, into, frame * 1.01);
    EXPECT_NEAR(cut.Video.End - cut.Video.Start, c.length, frame * 1.01);
    // Both streams start together.
    EXPECT_NEAR(cut.Video.Start, cut.Audio.Start, kSoundTolerance);
  }
}

// Copied streams cannot start between keyframes: the log says so once, when
// a stream is copied from an input read from a start time.
TEST_F(CutWindowTest, CopiedStreamsKeepTheKeyframeRuleAndSaySo) {
  const std::string source = dir.File("copy.avi");
  MakeMediaFile({.container = "avi", .duration = 6, .width = 64, .height = 48}, source);
  const struct {
    const char* inputCut;
    const char* outputOptions;
    int notes;
  } cases[] = {
      {"ss=2", "vcodec=copy\nacodec=mp2\nt=2", 1},
      {"ss=2", "vcodec=copy\nacodec=copy\nt=2", 1},
      {"ss=2", "vcodec=mpeg4\nacodec=mp2\nt=2", 0},
      {"", "vcodec=copy\nacodec=mp2\nt=2", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.inputCut) + " " + c.outputOptions);
    SetUp();
    lines.clear();
    ASSERT_TRUE(Convert(source, c.inputCut, dir.File("copy_out.avi"), c.outputOptions))
        << e.ExceptionMessage;
    EXPECT_EQ(Logged("Copied streams start at the keyframe"), c.notes);
  }
}

// A window that lies past what the source holds, whole or cut short, is no
// finished conversion.
TEST_F(CutWindowTest, AWindowPastTheSourcesContentFails) {
  const std::string whole = dir.File("short.mkv"), truncated = dir.File("truncated.mkv");
  const TFixtureSpec spec{.container = "matroska", .duration = 6, .width = 64, .height = 48};
  MakeMediaFile(spec, whole);
  MakeMediaFile(spec, truncated);
  TruncateFile(truncated, std::filesystem::file_size(truncated) / 3);
  const struct {
    const std::string& source;
    const char* cut;
  } cases[] = {
      {whole, "ss=8"},
      {truncated, "ss=4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " " + c.cut);
    SetUp();
    lines.clear();
    EXPECT_FALSE(Convert(c.source, c.cut, dir.File("past.mp4"), "vcodec=mpeg4\nacodec=aac"));
    EXPECT_NE(e.ExceptionMessage.find("the start time lies at or past the end"), std::string::npos)
        << e.ExceptionMessage;
  }
}

// Sample-exact trimming of one buffer of intermediate audio (stereo: 4
// bytes a sample frame; 1000 Hz: 1000 µs a sample).
TEST(CutWindowTrim, BuffersAreCutAtTheSample) {
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kOpen = std::numeric_limits<std::int64_t>::max();
  const struct {
    std::int64_t time, start, stop;
    int offset, bytes;
    std::int64_t kept;  // the time of the first sample kept
  } cases[] = {
      {0, kNone, kOpen, 0, 400, 0},           // no window: everything
      {0, 30000, kOpen, 120, 280, 30000},     // the start inside: 30 samples dropped
      {0, 100000, kOpen, 0, 0, 0},            // the start after the buffer: nothing
      {0, kNone, 60000, 0, 240, 0},           // the stop inside: 60 samples kept
      {50000, kNone, 40000, 0, 0, 50000},     // the buffer after the stop: nothing
      {10000, 30000, 60000, 80, 120, 30000},  // both inside
      {0, 30400, kOpen, 120, 280, 30000},     // the start rounded to the nearest sample
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.time << " " << c.start << " " << c.stop);
    const TAudioSpan span = TrimToWindow(c.time, 1000, 4, 400, c.start, c.stop);
    EXPECT_EQ(span.Offset, c.offset);
    EXPECT_EQ(span.Bytes, c.bytes);
    if (c.bytes > 0) {
      EXPECT_EQ(span.Time, c.kept);
    }
  }
}

}  // namespace
