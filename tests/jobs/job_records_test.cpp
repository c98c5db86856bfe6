// The option settings record carried into the converter's input and output
// records.
#include <gtest/gtest.h>

#include <stdexcept>

#include "jobs/job_records.h"
#include "profiles/option_mapping.h"

namespace {

// Only the source is set, so each test changes just the fields it checks.
TOptionSettings Settings() {
  TOptionSettings s;
  s.SourceFileName = "/in/clip.avi";
  return s;
}

// A ".dat" extension in any letter case selects the "mpeg" demuxer. A file named "dat" without an
// extension, or a folder ending in ".dat", leaves the format empty.
TEST(JobRecords, InputRecord) {
  struct Case {
    const char* source;
    const char* format;
  } cases[] = {{"/in/clip.dat", "mpeg"}, {"/in/CLIP.DAT", "mpeg"}, {"/in/clip.Dat", "mpeg"},
               {"/in/clip.avi", ""},     {"/in/dat", ""},          {"/in.dat/clip", ""}};
  for (const Case& c : cases) {
    TOptionSettings s = Settings();
    s.SourceFileName = c.source;
    s.StartTime = 60000;
    // InputOptionsFor builds the record for the task made while testing, and it drops the start
    // offset as -1. StoredInputOptions keeps the 60000 ms for the stored job.
    const TInputOptions test = InputOptionsFor(s);
    EXPECT_EQ(test.FileName, c.source);
    EXPECT_EQ(test.FileFormat, c.format) << c.source;
    EXPECT_EQ(test.StartTimeMs, -1) << "the test task opens the source without the offset";
    EXPECT_EQ(StoredInputOptions(s).StartTimeMs, 60000);
  }
}

TEST(JobRecords, UnsetValuesLeaveTheDefaults) {
  TOptionSettings s = Settings();
  // "AUTO" counts as unset. The sample rate keeps the record's default, and the audio codec stays
  // empty.
  s.SampleRate = "AUTO";
  s.AudioCodec = "AUTO";
  const TOutputOptions out = OutputOptionsFor(s, "/out/clip.avi", amOneFile);
  const TOutputOptions defaults;
  EXPECT_EQ(out.FileName, "/out/clip.avi");
  EXPECT_EQ(out.AudioSampleRate, defaults.AudioSampleRate);
  EXPECT_EQ(out.AudioBitrate, defaults.AudioBitrate);
  EXPECT_EQ(out.AudioCodec, "");
  EXPECT_EQ(out.AudioVolume, defaults.AudioVolume);
  EXPECT_EQ(out.AudioChannels, defaults.AudioChannels);
  EXPECT_EQ(out.VideoBitrate, defaults.VideoBitrate);
  EXPECT_EQ(out.DurationMs, defaults.DurationMs);
  EXPECT_EQ(out.Target, 0);
  EXPECT_EQ(out.TargetNorm, 0);
  EXPECT_TRUE(out.ExtOptions.empty());
  EXPECT_TRUE(out.HookTimeRanges.empty());
  EXPECT_FALSE(out.Join);
  // -2000 is a second "not set" mark of the audio bit rate.
  s.AudioBitRate = -2000;
  EXPECT_EQ(OutputOptionsFor(s, "/o", amOneFile).AudioBitrate, defaults.AudioBitrate);
}

// Numeric texts are parsed, so Volume "512" becomes 512. Other texts are copied unchanged,
// including the frame size item's trailing note. AudioOnly sets DisableVideo.
TEST(JobRecords, SetValuesAreCarried) {
  TOptionSettings s = Settings();
  s.Format = "mov";
  s.AudioCodec = "libmp3lame";
  s.Volume = "512";
  s.Channels = "1";
  s.SampleRate = "22050";
  s.AudioBitRate = 4750;
  s.VideoCodec = "mpeg4";
  s.AudioOnly = true;
  s.FrameRate = "25.00";
  s.FrameSize = "320*240 (PSP所有固件版本适用)";
  s.Aspect = "16:9";
  s.VideoBitRate = 768000;
  s.VideoTag = "XVID";
  s.VideoFilters = "hflip,negate";
  const TOutputOptions out = OutputOptionsFor(s, "/out/a.mov", amOneFile);
  EXPECT_EQ(out.FileFormat, "mov");
  EXPECT_EQ(out.AudioCodec, "libmp3lame");
  EXPECT_EQ(out.AudioVolume, 512);
  EXPECT_EQ(out.AudioChannels, 1);
  EXPECT_EQ(out.AudioSampleRate, 22050);
  EXPECT_EQ(out.AudioBitrate, 4750);
  EXPECT_EQ(out.VideoCodec, "mpeg4");
  EXPECT_TRUE(out.DisableVideo);
  EXPECT_EQ(out.FrameRate, "25.00");
  EXPECT_EQ(out.FrameSize, "320*240 (PSP所有固件版本适用)");
  EXPECT_EQ(out.FrameAspectRatio, "16:9");
  EXPECT_EQ(out.VideoBitrate, 768000);
  EXPECT_EQ(out.VideoTag, "XVID");
  EXPECT_EQ(out.VideoFilters, "hflip,negate");
}

// Targets match only in lower case: "vcd" gives 1, "svcd" 2, "dvd" 3, and anything else, including
// "DVD", gives 0. The norm is mapped on its own: "PAL" gives 1, "NTSC" 2, otherwise 0, even with
// no target.
TEST(JobRecords, TargetAndNorm) {
  struct Case {
    const char* target;
    const char* norm;
    int targetNumber, normNumber;
  } cases[] = {{"vcd", "PAL", 1, 1}, {"svcd", "NTSC", 2, 2}, {"dvd", "", 3, 0},
               {"DVD", "pal", 0, 0}, {"", "NTSC", 0, 2},     {"film", "SECAM", 0, 0}};
  for (const Case& c : cases) {
    TOptionSettings s = Settings();
    s.Target = c.target;
    s.Norm = c.norm;
    const TOutputOptions out = OutputOptionsFor(s, "/o.mpg", amOneFile);
    EXPECT_EQ(out.Target, c.targetNumber) << c.target;
    EXPECT_EQ(out.TargetNorm, c.normNumber) << c.norm;
  }
}

TEST(JobRecords, RecordTimeOnlyWithSelectedCutOfOneFile) {
  // The dialog's cut window 00:01:00 to 00:02:30.
  TSelection selection = PreselectedSelection(1);
  selection.Cut.Enabled = true;
  // The six fields are hours, minutes and seconds of the start, then of the end. The start is 60
  // s, so 60000 ms, and the duration is 150000 - 60000 = 90000 ms.
  selection.Cut.Fields = {"00", "01", "00", "00", "02", "30"};
  TOptionSettings s = Settings();
  s.ProfileIndex = 1;
  ASSERT_EQ(ApplySelection(selection, s), std::nullopt);
  EXPECT_EQ(StoredInputOptions(s).StartTimeMs, 60000);
  EXPECT_EQ(OutputOptionsFor(s, "/o.avi", amOneFile).DurationMs, 90000);
  // A duration is written only for one file with a selected cut. Several files, or
  // kCutModeNoSelect, leave -1.
  EXPECT_EQ(OutputOptionsFor(s, "/o.avi", amSeveralFiles).DurationMs, -1);
  s.CutMode = kCutModeNoSelect;
  EXPECT_EQ(OutputOptionsFor(s, "/o.avi", amOneFile).DurationMs, -1);
}

TEST(JobRecords, NumericTextsThatAreNotNumbersAreRefused) {
  // Text that is not a number in any of the three numeric fields makes OutputOptionsFor throw
  // std::invalid_argument, instead of keeping the default.
  for (auto field :
       {&TOptionSettings::Volume, &TOptionSettings::Channels, &TOptionSettings::SampleRate}) {
    TOptionSettings s = Settings();
    s.*field = "loud";
    EXPECT_THROW(OutputOptionsFor(s, "/o.avi", amOneFile), std::invalid_argument);
  }
}

}  // namespace
