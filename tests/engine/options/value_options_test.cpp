// The value handlers under the real libraries: what each accepts, what it
// writes, and the exact message of each refusal.
#include "engine/options/value_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "libbinding/assertion_error.h"
#include "libbinding/ffapi.h"
#include "tests/engine/options/option_test_fixture.h"
#include "tests/support/library_setup.h"

namespace {

using ValueOptionsTest = EngineOptionTest;

// Width and height separated by "x" or "*" are read, and any text after the numbers is ignored.
// Named sizes such as "vga" are looked up. A size that is parsed but odd is still stored before
// the refusal, so 641x480 remains in the fields.
TEST_F(ValueOptionsTest, FrameSizeKeepsLooseSeparatorsAndNamedSizes) {
  const struct {
    const char* value;
    int width, height;
    const char* refusal;
  } cases[] = {
      {"640x480", 640, 480, ""},
      {"641x480", 641, 480, "Frame size must be a multiple of 2"},
      {"352*288", 352, 288, ""},
      {"320*240 (PSP所有固件版本适用)", 320, 240, ""},
      {"vga", 640, 480, ""},
      {"abc", 0, 0, "Incorrect frame size"},
      {"0x480", 0, 0, "Incorrect frame size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    TCustomFFmpeg f;
    // A refusal that fails to parse leaves the fresh engine's 0x0 size.
    EXPECT_EQ(c.refusal, Refusal([&] { SetFrameSize(f, c.value); }));
    EXPECT_EQ(c.width, f.FrameWidth);
    EXPECT_EQ(c.height, f.FrameHeight);
  }
}

TEST_F(ValueOptionsTest, FrameRateAndAspect) {
  SetFrameRate(e, "30000/1001");
  EXPECT_EQ(30000, e.FrameRate.num);
  EXPECT_EQ(1001, e.FrameRate.den);
  // A rejected rate must keep the previous 30000/1001.
  EXPECT_EQ("Incorrect frame rate", Refusal([&] { SetFrameRate(e, "abc"); }));
  EXPECT_EQ(30000, e.FrameRate.num);

  const struct {
    const char* value;
    float aspect;  // 0: refused
  } cases[] = {{"16:9", 16.0f / 9}, {"1.5", 1.5f}, {"4:0", 0}, {"0", 0}, {"x:3", 0}, {"wide", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    TCustomFFmpeg f;
    EXPECT_EQ(c.aspect ? "" : "Incorrect aspect ratio specification.",
              Refusal([&] { SetFrameAspectRatio(f, c.value); }));
    EXPECT_FLOAT_EQ(c.aspect, f.FrameAspectRatio);
  }
}

TEST_F(ValueOptionsTest, CropAfterTheSourceSizeAndPad) {
  const std::string vertical =
      "Vertical crop dimensions are outside the range of the original image.\n"
      "Remember to crop first and scale second.";
  const std::string horizontal =
      "Horizontal crop dimensions are outside the range of the original image.\n"
      "Remember to crop first and scale second.";
  const struct {
    const char* option;
    int value;
    std::string refusal;
    int width, height, cropTop, cropBottom, cropLeft, cropRight;
  } cases[] = {
      {"croptop", 8, "", 720, 568, 8, 0, 0, 0},
      {"cropbottom", 16, "", 720, 560, 0, 16, 0, 0},
      {"cropleft", 720, horizontal, 720, 576, 0, 0, 0, 0},
      {"cropright", 32, "", 688, 576, 0, 0, 0, 32},
      {"croptop", -2, "", 720, 576, 0, 0, 0, 0},
      {"cropbottom", 576, vertical, 720, 576, 0, 0, 0, 0},
      {"croptop", 3, "Top crop size must be a multiple of 2", 720, 576, 0, 0, 0, 0},
      {"cropleft", 5, "Left crop size must be a multiple of 2", 720, 576, 0, 0, 0, 0},
  };
  // Each case starts from a fresh 720x576 engine. A crop shrinks the matching dimension, so
  // croptop 8 gives a height of 576 - 8 = 568. A negative crop is silently ignored. An odd crop,
  // or one that consumes the whole side (cropleft 720 on width 720), is refused with no field
  // changed.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + std::to_string(c.value));
    TCustomFFmpeg f;
    f.FrameWidth = 720;  // as opening a 720 x 576 input leaves them
    f.FrameHeight = 576;
    EXPECT_EQ(c.refusal, Refusal([&] { SetFrameCrop(f, c.option, c.value); }));
    EXPECT_EQ(c.width, f.FrameWidth);
    EXPECT_EQ(c.height, f.FrameHeight);
    EXPECT_EQ(c.cropTop, f.CropTop);
    EXPECT_EQ(c.cropBottom, f.CropBottom);
    EXPECT_EQ(c.cropLeft, f.CropLeft);
    EXPECT_EQ(c.cropRight, f.CropRight);
  }

  SetFramePad(e, "padleft", 16);
  // Negative pads are ignored, and PadTop stays 0.
  SetFramePad(e, "padtop", -4);
  EXPECT_EQ(16, e.PadLeft);
  EXPECT_EQ(0, e.PadTop);
  EXPECT_EQ("Bottom pad size must be a multiple of 2",
            Refusal([&] { SetFramePad(e, "padbottom", 7); }));
  EXPECT_EQ(0, e.PadBottom);
}

TEST_F(ValueOptionsTest, PadColorIsFullRangeYuv) {
  const struct {
    int color;
    std::array<int, 3> yuv;
  } cases[] = {{0, {0, 128, 128}},
               {16777215, {255, 128, 128}},
               {255, {76, 85, 255}},
               {0xFF0000, {29, 255, 107}}};
  for (const auto& c : cases) {
    // The same engine is reused, and each call overwrites all three components of PadColor.
    SetPadColor(e, c.color);
    EXPECT_EQ(c.yuv, e.PadColor) << c.color;
  }
}

TEST_F(ValueOptionsTest, LowBitRateWarnsOnItsOwnContext) {
  const std::string warning =
      "1 WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s";
  const struct {
    const char* option;
    const char* value;
    bool warns;
  } cases[] = {{"b", "800", true},
               {"b", "800000", false},
               {"ab", "64", true},
               {"ab", "64000", false},
               {"b", "", false}};
  // Both "b" and "ab" set the rate on their own codec context, so the warning is tied to whichever
  // option got the small value. An empty value neither warns nor disturbs the rate set by the
  // earlier case.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + "=" + c.value);
    logged.clear();
    SetBitrate(e, c.option, c.value);
    EXPECT_EQ(c.warns, Logged(warning));
  }
  // After the loop these hold the last non-empty values, 800000 and 64000.
  EXPECT_EQ(800000, e.OptionContexts.CodecContexts[AVMEDIA_TYPE_VIDEO]->bit_rate);
  EXPECT_EQ(64000, e.OptionContexts.CodecContexts[AVMEDIA_TYPE_AUDIO]->bit_rate);
}

TEST_F(ValueOptionsTest, QScaleRange) {
  const struct {
    double value;
    bool accepted;
  } cases[] = {{0, false}, {255, true}, {256, false}, {-1, false}, {0.5, true}};
  for (const auto& c : cases) {
    TCustomFFmpeg f;
    EXPECT_EQ(c.accepted ? "" : "qscale must be > 0.0 and <= 255",
              Refusal([&] { SetQScale(f, c.value); }))
        << c.value;
    EXPECT_FLOAT_EQ(c.accepted ? float(c.value) : 0.0f, f.VideoQScale);
  }
}

TEST_F(ValueOptionsTest, CodecNamesAndStreamCopy) {
  SetCodecName(e, TCodecKind::Video, "mpeg4");
  EXPECT_EQ("mpeg4", e.VideoCodecName);
  // "copy" clears the codec name and sets the copy flag.
  SetCodecName(e, TCodecKind::Video, "copy");
  EXPECT_EQ("", e.VideoCodecName);
  EXPECT_TRUE(e.VideoStreamCopy);
  // Naming a codec afterwards does not reset VideoStreamCopy.
  SetCodecName(e, TCodecKind::Video, "libx264");  // keeps the copy flag
  EXPECT_EQ("libx264", e.VideoCodecName);
  EXPECT_TRUE(e.VideoStreamCopy);
  // An empty audio name sets no copy flag.
  SetCodecName(e, TCodecKind::Audio, "");
  SetCodecName(e, TCodecKind::Subtitle, "copy");
  EXPECT_EQ("", e.AudioCodecName);
  EXPECT_FALSE(e.AudioStreamCopy);
  EXPECT_TRUE(e.SubtitleStreamCopy);
}

TEST_F(ValueOptionsTest, CodecTagsAreFourCharacters) {
  SetCodecTag(e, "vtag", "XVID");
  // The four characters are packed with the first in the lowest byte.
  EXPECT_EQ(std::uint32_t('X' | 'V' << 8 | 'I' << 16 | 'D' << 24), e.VideoCodecTag);
  const struct {
    const char* option;
    const char* value;
    const char* message;
  } cases[] = {{"vtag", "DX5", "video tag parameter must be 4 chars"},
               {"atag", "DX500", "audio tag parameter must be 4 chars"}};
  for (const auto& c : cases) {
    // A bad tag raises TAssertionError rather than FFmpegException, so Refusal cannot catch it and
    // the test catches it here.
    try {
      SetCodecTag(e, c.option, c.value);
      ADD_FAILURE() << c.value << " accepted";
    } catch (const TAssertionError& ex) {
      EXPECT_STREQ(c.message, ex.what());
    }
  }
  EXPECT_EQ(std::uint32_t('X' | 'V' << 8 | 'I' << 16 | 'D' << 24), e.VideoCodecTag);
  // A refused tag leaves both stored tags as they were.
  EXPECT_EQ(0u, e.AudioCodecTag);
}

TEST_F(ValueOptionsTest, MatricesNeedSixtyFourCoefficients) {
  std::string value;
  // value is "1,2,...,64". The 65th number and the trailing text are ignored, so only the first 64
  // coefficients are stored.
  for (int i = 1; i <= 64; ++i) value += (i > 1 ? "," : "") + std::to_string(i);
  SetMatrix(e, "intra_matrix", value + ",99 trailing text");
  ASSERT_TRUE(e.IntraMatrix.has_value());
  for (int i = 0; i < 64; ++i) EXPECT_EQ(i + 1, (*e.IntraMatrix)[i]);

  // Cutting at the last comma leaves 63 numbers. The refusal then names coefficient 62, and
  // InterMatrix stays unset.
  std::string short63 = value.substr(0, value.rfind(','));
  EXPECT_EQ("Syntax error in matrix \"" + short63 + "\" at coeff 62",
            Refusal([&] { SetMatrix(e, "inter_matrix", short63); }));
  EXPECT_FALSE(e.InterMatrix.has_value());
  // Blanks and signs before a number, anything after it.
  SetMatrix(e, "inter_matrix", " -1x," + value.substr(value.find(',') + 1));
  EXPECT_EQ(0xFFFF, (*e.InterMatrix)[0]);
  EXPECT_EQ(2, (*e.InterMatrix)[1]);
}

TEST_F(ValueOptionsTest, StreamAndMetaDataMaps) {
  const struct {
    const char* value;
    int file, stream, syncFile, syncStream;
  } cases[] = {
      {"0.1", 0, 1, 0, 1}, {"0:1:1:0", 0, 1, 1, 0}, {"0x1:010", 1, 8, 1, 8}, {"2", 2, 0, 2, 0}};
  for (const auto& c : cases) AddStreamMap(e, c.value);
  ASSERT_EQ(4, e.StreamMapCount);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].value);
    const StreamMap& m = e.StreamMaps[i];
    EXPECT_EQ(cases[i].file, m.FileIndex);
    EXPECT_EQ(cases[i].stream, m.StreamIndex);
    EXPECT_EQ(cases[i].syncFile, m.SyncFileIndex);
    EXPECT_EQ(cases[i].syncStream, m.SyncStreamIndex);
  }
  while (e.StreamMapCount < MaxStreamSlots) AddStreamMap(e, "0:0");
  // At MaxStreamSlots the next map is refused and the count does not grow.
  EXPECT_EQ("Too many stream maps (at most 400)", Refusal([&] { AddStreamMap(e, "0:0"); }));
  EXPECT_EQ(MaxStreamSlots, e.StreamMapCount);

  AddMetaDataMap(e, "1:0");
  // The order is output file, then input file.
  EXPECT_EQ(1, e.MetaDataMaps[0].OutFile);
  EXPECT_EQ(0, e.MetaDataMaps[0].InFile);
  while (e.MetaDataMapCount < MaxFiles) AddMetaDataMap(e, "0:0");
  EXPECT_EQ("Too many meta-data maps (at most 20)", Refusal([&] { AddMetaDataMap(e, "0:0"); }));
  EXPECT_EQ(MaxFiles, e.MetaDataMapCount);
}

TEST_F(ValueOptionsTest, TimestampScaleIsForTheNextInput) {
  e.InputFileCount = 1;
  // With InputFileCount at 1 the scale goes to slot 1, the input not yet opened, and slot 0 stays
  // 0.
  SetInputTsScale(e, "1:1.5");
  EXPECT_DOUBLE_EQ(1.5, e.InputTsScales[1][1]);
  EXPECT_DOUBLE_EQ(0, e.InputTsScales[0][1]);
  // Stream indexes from 0 to 19 are accepted, so both 20 and -1 are refused.
  for (const char* value : {"20:2", "-1:2"})
    EXPECT_EQ("stream index over MAX_STREAMS(20)", Refusal([&] { SetInputTsScale(e, value); }))
        << value;
  // Once every input slot is taken, there is no next input to carry a scale.
  e.InputFileCount = MaxFiles;
  EXPECT_EQ("Cannot set itsscale: no more input files can be opened (at most 20)",
            Refusal([&] { SetInputTsScale(e, "0:2"); }));
}

TEST_F(ValueOptionsTest, TimeValues) {
  SetTimeValue(e, "t", "00:00:10");
  // Durations are stored in microseconds, so 10 s is 10000000. TotalOutputDuration holds the same
  // time in milliseconds.
  EXPECT_EQ(10000000, e.RecordingTime);
  EXPECT_EQ(10000, e.TotalOutputDuration);
  SetTimeValue(e, "ss", "-1.5");
  EXPECT_EQ(-1500000, e.StartTime);
  SetTimeValue(e, "itsoffset", "2");
  EXPECT_EQ(2000000, e.InputTsOffset);
  SetTimeValue(e, "timestamp", "1970-01-01 00:01:40.6Z");
  // The timestamp is stored in whole seconds, and 100.6 s becomes 101.
  EXPECT_EQ(101, e.RecordingTimestamp);
  const struct {
    const char* option;
    const char* value;
    const char* message;
  } cases[] = {{"t", "abc", "Invalid duration specification for t: abc"},
               {"timestamp", "soon", "Invalid date specification for timestamp: soon"}};
  for (const auto& c : cases)
    EXPECT_EQ(c.message, Refusal([&] { SetTimeValue(e, c.option, c.value); }));
  // The refused "abc" leaves the earlier 10 s recording time.
  EXPECT_EQ(10000000, e.RecordingTime);
}

TEST_F(ValueOptionsTest, PassAndStatisticsFiles) {
  SetPassNumber(e, 2);
  EXPECT_EQ(2, e.PassNumber);
  // Only 1 and 2 are accepted, and a refusal keeps the previous pass.
  EXPECT_EQ("pass number can be only 1 or 2", Refusal([&] { SetPassNumber(e, 3); }));
  EXPECT_EQ(2, e.PassNumber);
  SetVstats(e);
  // With no name given, SetVstats builds an absolute path ending in vstats_ plus six digits.
  EXPECT_TRUE(std::regex_match(e.VstatsFileName,
                               std::regex("/.*/vstats_[0-2][0-9][0-5][0-9][0-6][0-9]\\.log")))
      << e.VstatsFileName;
  SetVstatsFile(e, "stats.log");
  EXPECT_EQ("stats.log", e.VstatsFileName);
}

TEST_F(ValueOptionsTest, ContainerFormats) {
  // SetFormat sets both the forced input format and the forced output format.
  SetFormat(e, "avi");
  ASSERT_NE(nullptr, e.ForcedInputFormat);
  ASSERT_NE(nullptr, e.ForcedOutputFormat);
  EXPECT_STREQ("avi", e.ForcedOutputFormat->name);
  SetFormat(e, "pgmyuv");
  // pgmyuv is replaced by image2, with the compatibility flag set and a deprecation line logged.
  EXPECT_STREQ("image2", e.ForcedOutputFormat->name);
  EXPECT_EQ(1, e.PgmyuvCompatibility);
  EXPECT_TRUE(Logged("1 pgmyuv format is deprecated, use image2"));
  SetOutputFormat(e, "svcd");
  EXPECT_STREQ("svcd", e.ForcedOutputFormat->name);
  const struct {
    void (*handler)(TCustomFFmpeg&, const std::string&);
    const char* message;
  } cases[] = {{SetFormat, "Unknown input or output format: nosuch"},
               {SetInputFormat, "Unknown input format: nosuch"},
               {SetOutputFormat, "Unknown output format: nosuch"}};
  // Each failed lookup leaves the previously forced output format, svcd.
  for (const auto& c : cases) EXPECT_EQ(c.message, Refusal([&] { c.handler(e, "nosuch"); }));
  EXPECT_STREQ("svcd", e.ForcedOutputFormat->name);
}

TEST_F(ValueOptionsTest, PixelAndSampleFormats) {
  SetFramePixFmt(e, "yuv422p");
  EXPECT_EQ(AV_PIX_FMT_YUV422P, e.FramePixFmt);
  SetAudioSampleFmt(e, "s16");
  EXPECT_EQ(AV_SAMPLE_FMT_S16, e.AudioSampleFmt);
  // "list" logs a table of formats and leaves the chosen values unchanged.
  SetFramePixFmt(e, "list");
  SetAudioSampleFmt(e, "list");
  EXPECT_EQ(AV_PIX_FMT_YUV422P, e.FramePixFmt);
  EXPECT_TRUE(Logged("1 name nb_components nb_bits"));
  bool listsYuv420p = false, listsFltp = false;
  for (const std::string& l : logged) {
    listsYuv420p = listsYuv420p || l.starts_with("1 yuv420p ");
    listsFltp = listsFltp || l.starts_with("1 fltp ");
  }
  EXPECT_TRUE(listsYuv420p);
  EXPECT_TRUE(listsFltp);
  // An unknown name is not refused and stores -1.
  SetFramePixFmt(e, "nosuch");
  EXPECT_EQ(-1, e.FramePixFmt);
}

TEST_F(ValueOptionsTest, Metadata) {
  // Only the first "=" splits the key from the value, so the value keeps "Holiday=2009".
  AddMetadata(e, "title=Holiday=2009");
  AddMetadata(e, "year", "2009");
  ASSERT_EQ(2, e.MetadataCount);
  EXPECT_EQ((std::pair<std::string, std::string>("title", "Holiday=2009")), e.Metadata[0]);
  EXPECT_EQ((std::pair<std::string, std::string>("year", "2009")), e.Metadata[1]);
  EXPECT_EQ("Missing =", Refusal([&] { AddMetadata(e, "title"); }));
  e.MetadataCount = 0;  // consumed by an output
  // With the count reset, the next entry lands at index 0 again.
  AddMetadata(e, "album=Trip");
  ASSERT_EQ(1, e.MetadataCount);
  EXPECT_EQ("album", e.Metadata[0].first);
}

TEST_F(ValueOptionsTest, BitstreamFiltersJoinThePendingChain) {
  // The filter is looked up by the name before "=". An entry with an empty name is skipped, and
  // "null" is added to the subtitle chain.
  AddBitstreamFilter(e, "vbsf", "h264_mp4toannexb=1");
  AddBitstreamFilter(e, "absf", "=aac_adtstoasc");  // ignored
  AddBitstreamFilter(e, "sbsf", "null");
  ASSERT_EQ(1u, e.VideoBitstreamFilters.size());
  EXPECT_STREQ("h264_mp4toannexb", e.VideoBitstreamFilters[0]->filter->name);
  EXPECT_TRUE(e.AudioBitstreamFilters.empty());
  EXPECT_EQ(1u, e.SubtitleBitstreamFilters.size());
  EXPECT_EQ("Unknown bitstream filter nosuch=2",
            Refusal([&] { AddBitstreamFilter(e, "absf", " nosuch=2 "); }));
  EXPECT_TRUE(e.AudioBitstreamFilters.empty());
}

TEST_F(ValueOptionsTest, VideoHookThatCannotBeLoaded) {
  EXPECT_EQ("Failed to add video hook function: /nonexistent/hook.so|-x",
            Refusal([&] { AddVideoHook(e, "/nonexistent/hook.so|-x"); }));
  // An empty value is refused too, and no hook module is kept.
  EXPECT_EQ("Failed to add video hook function: ", Refusal([&] { AddVideoHook(e, ""); }));
  EXPECT_FALSE(e.UsingVideoHooks);
  EXPECT_TRUE(e.HookModules.empty());
}

TEST_F(ValueOptionsTest, VideoHookWordsReachTheModule) {
  const std::string module = TEST_HOOK_MODULE;
  // TEST_HOOK_MODULE is the path of a module the build must produce; the test stops here if it
  // cannot be read.
  ASSERT_EQ(access(module.c_str(), R_OK), 0) << "the build did not make " << module;
  AddVideoHook(e, module + "  7");  // blanks: two words
  ASSERT_EQ(1u, e.HookModules.size());
  EXPECT_TRUE(e.UsingVideoHooks);
  // With "|" the words may hold blanks; "fail" makes the module refuse.
  EXPECT_EQ("Failed to add video hook function: " + module + "|fail",
            Refusal([&] { AddVideoHook(e, module + "|fail"); }));
  // The refused second hook does not disturb the module loaded first.
  EXPECT_EQ(1u, e.HookModules.size());
}

}  // namespace
