// The task records: what each field does to a task's engine, that defaults
// change nothing, the target presets, time ranges, timestamps, and the
// records as AddInput and SetOutput store and apply them.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "converter/ffmpeg_vcl.h"
#include "converter/task_records_apply.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/options/value_options.h"
#include "libbinding/ffapi.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Each test starts from a freshly reinitialised engine, so every field and option context is at
// its default before a record is applied.
class TaskRecordsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureLibrariesLoaded(); }
  void SetUp() override { e_.Reinitialize(); }

  AVCodecContext* OptionContext(AVMediaType type) {
    // These per-media-type codec contexts hold codec options such as bit rates before any stream
    // exists.
    return e_.OptionContexts.CodecContexts[type].get();
  }

  TCustomFFmpeg e_;
};

// Every field at its default leaves the engine as it was.
TEST_F(TaskRecordsTest, DefaultRecordsChangeNothing) {
  // A second engine reinitialised the same way supplies the reference values, so the test does not
  // fix what the defaults are. All three apply steps then run with default records and may change
  // no field, add no metadata and record no option name.
  TCustomFFmpeg untouched;
  untouched.Reinitialize();
  ApplyOutputTarget(e_, TOutputOptions{});
  ApplyOutputFields(e_, TOutputOptions{});
  ApplyInputFields(e_, TInputOptions{});

  EXPECT_EQ(e_.ForcedOutputFormat, untouched.ForcedOutputFormat);
  EXPECT_EQ(e_.ForcedInputFormat, untouched.ForcedInputFormat);
  EXPECT_EQ(e_.MuxMaxDelay, untouched.MuxMaxDelay);
  EXPECT_EQ(e_.MuxPreload, untouched.MuxPreload);
  EXPECT_EQ(e_.AudioCodecName, untouched.AudioCodecName);
  EXPECT_EQ(e_.VideoCodecName, untouched.VideoCodecName);
  EXPECT_EQ(e_.AudioDisable, untouched.AudioDisable);
  EXPECT_EQ(e_.VideoDisable, untouched.VideoDisable);
  EXPECT_EQ(e_.SubtitleDisable, untouched.SubtitleDisable);
  EXPECT_EQ(e_.AudioVolume, untouched.AudioVolume);
  EXPECT_EQ(e_.AudioChannels, untouched.AudioChannels);
  EXPECT_EQ(e_.AudioSampleRate, untouched.AudioSampleRate);
  EXPECT_EQ(e_.AudioSyncMethod, untouched.AudioSyncMethod);
  EXPECT_EQ(e_.VideoSyncMethod, untouched.VideoSyncMethod);
  EXPECT_EQ(e_.AudioCodecTag, untouched.AudioCodecTag);
  EXPECT_EQ(e_.VideoCodecTag, untouched.VideoCodecTag);
  EXPECT_EQ(e_.FrameRate.num, untouched.FrameRate.num);
  EXPECT_EQ(e_.FrameWidth, untouched.FrameWidth);
  EXPECT_EQ(e_.FrameAspectRatio, untouched.FrameAspectRatio);
  EXPECT_EQ(e_.CropTop, untouched.CropTop);
  EXPECT_EQ(e_.PadRight, untouched.PadRight);
  EXPECT_EQ(e_.VideoFilters, untouched.VideoFilters);
  EXPECT_EQ(e_.CopyTimestamps, untouched.CopyTimestamps);
  EXPECT_EQ(e_.StartTime, untouched.StartTime);
  EXPECT_EQ(e_.RecordingTime, untouched.RecordingTime);
  EXPECT_EQ(e_.TotalOutputDuration, untouched.TotalOutputDuration);
  EXPECT_EQ(e_.RecordingTimestamp, untouched.RecordingTimestamp);
  EXPECT_EQ(e_.MetadataCount, 0);
  EXPECT_EQ(e_.ProgramId, untouched.ProgramId);
  EXPECT_TRUE(e_.OptionContexts.OptionNames.empty());
  // The pad colour has no "not given" value: the record's black, full range.
  EXPECT_EQ(e_.PadColor, (std::array<int, 3>{0, 128, 128}));
}

// Every output field is moved away from its default and checked where it lands: container values
// go to the engine or its option format context, and codec values go to the audio or video option
// context.
TEST_F(TaskRecordsTest, OutputFieldsReachTheEngine) {
  TOutputOptions o;
  o.FileFormat = "matroska";
  o.PacketSize = 2048;
  o.MuxDelay = 0.3f;
  o.MuxPreload = 0.2f;
  o.AudioCodec = "mp2";
  o.DisableAudio = true;
  o.AudioVolume = 512;
  o.AudioChannels = 1;
  o.AudioSampleRate = 22050;
  o.AudioBitrate = 64000;
  o.AudioBitrateTolerance = 3000;
  o.AudioLanguage = "eng";
  o.AudioSyncMethod = 1;
  o.AudioTag = "abcd";
  o.VideoCodec = "mpeg4";
  o.DisableVideo = true;
  o.FrameRate = "30";
  o.FrameSize = "320x240";
  o.FrameAspectRatio = "16:9";
  o.CropTop = 8;
  o.PadLeft = 4;
  o.PadColor = 0xFFFFFF;
  o.GroupSize = 12;
  o.VideoBitrate = 300000;
  o.VideoMaxRate = 400000;
  o.VideoMinRate = 100000;
  o.VideoBitrateTolerance = 5000;
  o.VideoBufSize = 200000;
  o.VideoSyncMethod = 2;
  o.VideoTag = "XVID";
  o.VideoFilters = "hflip";
  o.DisableSubtitle = true;
  o.SubtitleLanguage = "chi";
  o.CopyTimestamp = true;
  o.StartTimeMs = 1500;
  o.Info.Year = 2020;
  o.Info.Title = "Title";
  ApplyOutputFields(e_, o);

  EXPECT_STREQ(e_.ForcedOutputFormat->name, "matroska");
  EXPECT_EQ(e_.OptionContexts.FormatContext->packet_size, 2048u);
  EXPECT_FLOAT_EQ(e_.MuxMaxDelay, 0.3f);
  EXPECT_FLOAT_EQ(e_.MuxPreload, 0.2f);
  EXPECT_EQ(e_.AudioCodecName, "mp2");
  EXPECT_TRUE(e_.AudioDisable);
  EXPECT_EQ(e_.AudioVolume, 512);
  EXPECT_EQ(e_.AudioChannels, 1);
  EXPECT_EQ(e_.AudioSampleRate, 22050);
  EXPECT_EQ(OptionContext(AVMEDIA_TYPE_AUDIO)->bit_rate, 64000);
  EXPECT_EQ(OptionContext(AVMEDIA_TYPE_AUDIO)->bit_rate_tolerance, 3000);
  EXPECT_EQ(e_.AudioLanguage, "eng");
  EXPECT_EQ(e_.AudioSyncMethod, 1);
  // The tag strings only need to become a non-zero codec tag; the packing is not checked. Likewise
  // "30" must parse as the rational 30/1.
  EXPECT_NE(e_.AudioCodecTag, 0u);
  EXPECT_EQ(e_.VideoCodecName, "mpeg4");
  EXPECT_TRUE(e_.VideoDisable);
  EXPECT_EQ(e_.FrameRate.num, 30);
  EXPECT_EQ(e_.FrameRate.den, 1);
  EXPECT_EQ(e_.FrameWidth, 320);
  EXPECT_FLOAT_EQ(e_.FrameAspectRatio, 16.0f / 9.0f);
  EXPECT_EQ(e_.CropTop, 8);
  EXPECT_EQ(e_.PadLeft, 4);
  // The expected colour is whatever SetPadColor makes of the same RGB value on another engine, so
  // the conversion itself is not pinned here. It must still differ from the default.
  TCustomFFmpeg white;
  SetPadColor(white, 0xFFFFFF);
  EXPECT_EQ(e_.PadColor, white.PadColor);
  EXPECT_NE(e_.PadColor, TCustomFFmpeg().PadColor);
  EXPECT_EQ(OptionContext(AVMEDIA_TYPE_VIDEO)->gop_size, 12);
  EXPECT_EQ(OptionContext(AVMEDIA_TYPE_VIDEO)->bit_rate, 300000);
  EXPECT_EQ(OptionContext(AVMEDIA_TYPE_VIDEO)->rc_max_rate, 400000);
  EXPECT_EQ(OptionContext(AVMEDIA_TYPE_VIDEO)->rc_min_rate, 100000);
  EXPECT_EQ(OptionContext(AVMEDIA_TYPE_VIDEO)->bit_rate_tolerance, 5000);
  EXPECT_EQ(OptionContext(AVMEDIA_TYPE_VIDEO)->rc_buffer_size, 200000);
  EXPECT_EQ(e_.VideoSyncMethod, 2);
  EXPECT_NE(e_.VideoCodecTag, 0u);
  EXPECT_EQ(e_.VideoFilters, "hflip");
  EXPECT_TRUE(e_.SubtitleDisable);
  EXPECT_EQ(e_.SubtitleLanguage, "chi");
  EXPECT_TRUE(e_.CopyTimestamps);
  // Start times are stored in microseconds, so 1500 ms becomes 1500000.
  EXPECT_EQ(e_.StartTime, 1500000);
  // Only the given info fields become metadata, year before title, with the year as decimal text.
  ASSERT_EQ(e_.MetadataCount, 2);
  EXPECT_EQ(e_.Metadata[0], (std::pair<std::string, std::string>{"year", "2020"}));
  EXPECT_EQ(e_.Metadata[1], (std::pair<std::string, std::string>{"title", "Title"}));
}

// The microsecond fields come after the millisecond ones and win.
TEST_F(TaskRecordsTest, TimesInMicrosecondsWinOverMilliseconds) {
  const struct {
    int durationMs;
    std::int64_t durationUs;
    std::int64_t recordingTime;
    int total;
  } cases[] = {{10000, 5000000, 5000000, 5000},
               {10000, -1, 10000000, 10000},
               {-1, 2500000, 2500000, 2500},
               {0, 0, 9223372036854775807LL, -1}};
  // Worked rows: 10000 ms with 5000000 us gives RecordingTime 5000000 and a total of 5000 ms, both
  // taken from the microsecond field. With DurationUs -1, the 10000 ms give 10000000 us. Zero in
  // both fields leaves RecordingTime at the largest 64-bit value and the total at -1.
  for (const auto& c : cases) {
    // A fresh engine is made per case, since e_ is reinitialised only once per test.
    TCustomFFmpeg e;
    e.Reinitialize();
    TOutputOptions o;
    o.DurationMs = c.durationMs;
    o.DurationUs = c.durationUs;
    o.StartTimeMs = 3000;
    // StartTimeUs is given only in rows with a positive DurationUs; there 700 us wins over the
    // 3000 ms. Elsewhere -1 leaves the 3000 ms, stored as 3000000 us.
    o.StartTimeUs = c.durationUs > 0 ? 700 : -1;
    ApplyOutputFields(e, o);
    EXPECT_EQ(e.RecordingTime, c.recordingTime) << c.durationMs << " " << c.durationUs;
    EXPECT_EQ(e.TotalOutputDuration, c.total) << c.durationMs << " " << c.durationUs;
    EXPECT_EQ(e.StartTime, c.durationUs > 0 ? 700 : 3000000);
  }
}

TEST_F(TaskRecordsTest, InputFieldsReachTheEngine) {
  TInputOptions i;
  i.FileFormat = "avi";
  i.StartTimeMs = 1500;
  i.ProgramId = 3;
  ApplyInputFields(e_, i);
  EXPECT_STREQ(e_.ForcedInputFormat->name, "avi");
  EXPECT_EQ(e_.StartTime, 1500000);
  EXPECT_EQ(e_.ProgramId, 3);
  // StartTimeUs wins over the StartTimeMs still set to 1500. ProgramId 0 is applied too, replacing
  // 3, and an unknown format name makes ApplyInputFields throw.
  i.StartTimeUs = 42;
  i.ProgramId = 0;
  ApplyInputFields(e_, i);
  EXPECT_EQ(e_.StartTime, 42);
  EXPECT_EQ(e_.ProgramId, 0);
  i.FileFormat = "no-such-format";
  EXPECT_THROW(ApplyInputFields(e_, i), std::exception);
}

TEST_F(TaskRecordsTest, TargetPresetWithItsNorm) {
  const struct {
    int target, norm, standard;
    const char* format;
    int height;
  } cases[] = {{1, 0, 1, "vcd", 288}, {1, 0, 2, "vcd", 240},  {1, 2, 1, "vcd", 240},
               {1, 1, 2, "vcd", 288}, {2, 9, 1, "svcd", 576}, {3, 2, 1, "dvd", 480}};
  // Norm 0 leaves the height to the frame standard (1 gives 288 lines, 2 gives 240). Norms 1 and 2
  // set it whatever the standard says. The svcd row with norm 9 and standard 1 gets 576.
  for (const auto& c : cases) {
    TCustomFFmpeg e;
    e.Reinitialize();
    e.FrameRate = {10, 1};  // as an opened input leaves it: no norm's rate
    TOutputOptions o;
    o.Target = c.target;
    o.TargetNorm = c.norm;
    o.TargetFrameStandard = c.standard;
    ApplyOutputTarget(e, o);
    ASSERT_NE(e.ForcedOutputFormat, nullptr) << c.target;
    EXPECT_STREQ(e.ForcedOutputFormat->name, c.format);
    EXPECT_EQ(e.FrameHeight, c.height) << c.target << " " << c.norm << " " << c.standard;
  }
  // Targets 0, 4 and -1 select no preset, so no output format is forced.
  for (int none : {0, 4, -1}) {
    TCustomFFmpeg e;
    e.Reinitialize();
    TOutputOptions o;
    o.Target = none;
    ApplyOutputTarget(e, o);
    EXPECT_EQ(e.ForcedOutputFormat, nullptr) << none;
  }
}

// The text is a comma-separated list of start-end pairs in milliseconds. Kept ranges come out in
// microseconds, sorted by start.
TEST(HookTimeRanges, KeepsOrderedRangesThatEndAfterTheyStart) {
  using R = std::vector<THookTimeRange>;
  const struct {
    const char* text;
    R ranges;
  } cases[] = {
      {"5000-1000,2000-3000", {{2000000, 3000000}}},
      {" 3000-4000 , 1000-2000 ", {{1000000, 2000000}, {3000000, 4000000}}},
      {"0-0", {{0, 0}}},
      {"x-1000", {{-1000, 1000000}}},  // a start that does not parse counts as -1
      {"1000", {}},
      {"1000-", {}},
      {"1000-x", {}},
      {"-5-10", {}},
      {"", {}},
      {",,", {}},
      {"1000-2000,", {{1000000, 2000000}}},
      {"2147483-2147483", {{2147483000, 2147483000}}},
  };
  // From the table: "5000-1000" is dropped because it ends before it starts. Spaces around items
  // are allowed, and items are sorted. "x-1000" keeps a start of -1 ms, that is -1000 us. A lone
  // number, an absent or unparseable end, "-5-10", empty text and empty items give nothing.
  // 2147483 ms scales to 2147483000 us intact.
  for (const auto& c : cases) {
    const R parsed = ParseHookTimeRanges(c.text);
    ASSERT_EQ(parsed.size(), c.ranges.size()) << '"' << c.text << '"';
    for (std::size_t i = 0; i < parsed.size(); ++i) {
      EXPECT_EQ(parsed[i].Start, c.ranges[i].Start) << c.text;
      EXPECT_EQ(parsed[i].End, c.ranges[i].End) << c.text;
    }
  }
}

TEST(StreamInfoTimestamp, LocalDateTimeBecomesUnixSecondsWithTheStandardBias) {
  // 25569.0 maps to Unix second 0, and half a day adds 43200 seconds. The second argument, in
  // seconds, is added to that, so 5 * 3600 gives 43200 + 18000 = 61200.
  EXPECT_EQ(LocalDateTimeToUnixSeconds(25569.0, 0), 0);
  EXPECT_EQ(LocalDateTimeToUnixSeconds(25569.5, 0), 43200);
  // Eight hours east: local noon is 04:00 UTC.
  EXPECT_EQ(LocalDateTimeToUnixSeconds(25569.5, -8 * 3600), 14400);
  EXPECT_EQ(LocalDateTimeToUnixSeconds(25569.5, 5 * 3600), 61200);
  // Rounded to the nearest second.
  EXPECT_EQ(LocalDateTimeToUnixSeconds(25569.0 + 1.6 / 86400, 0), 2);
}

// Timestamp 0 asks for the current time, converted as a local date and time with the standard
// bias. The window between the two std::time calls, widened by one second on each side, allows for
// rounding.
TEST_F(TaskRecordsTest, TimestampZeroMeansNow) {
  TStreamInfo info;
  info.Timestamp = 0;
  const std::time_t before = std::time(nullptr);
  ApplyStreamInfo(e_, info);
  const std::time_t after = std::time(nullptr);
  // The standard bias is used: in summer time the result runs an hour ahead.
  tm local{};
  localtime_r(&before, &local);
  // tm_gmtoff counts seconds east and the standard bias seconds west, so their sum is zero when
  // the current offset equals the standard one and, for example, 3600 in an hour of summer time.
  const long summer = long(local.tm_gmtoff) + StandardTimeSecondsWest();
  EXPECT_GE(e_.RecordingTimestamp, before + summer - 1);
  EXPECT_LE(e_.RecordingTimestamp, after + summer + 1);

  info.Timestamp = 25569.5;
  ApplyStreamInfo(e_, info);
  // A non-zero timestamp goes through the same conversion: 25569.5 gives 43200 plus the standard
  // bias. Neither call adds metadata.
  EXPECT_EQ(e_.RecordingTimestamp, 43200 + StandardTimeSecondsWest());
  EXPECT_EQ(e_.MetadataCount, 0);
}

// ---- The records through the component ----------------------------------

class ComponentRecordsTest : public ::testing::Test {
 protected:
  // The source file is made once, in one temporary folder shared by every test. gtest builds a new
  // fixture, and so a new TFFmpegVCL, for each test, so each test's first AddInput returns index
  // 0.
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    dir_ = new TempDir;
    source_ = dir_->File("source.avi");
    MakeMediaFile(TFixtureSpec{.container = "avi", .duration = 0.5}, source_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static TempDir* dir_;
  static std::string source_;
  TFFmpegVCL vcl_;
};

TempDir* ComponentRecordsTest::dir_ = nullptr;
std::string ComponentRecordsTest::source_;

TEST_F(ComponentRecordsTest, RecordsAreStoredWithTheirFileNames) {
  TInputOptions in;
  in.StartTimeMs = 100;
  // When the record has no FileName, AddInput stores the path it was given. A record that names a
  // file keeps its own name. A call without a record stores a default one, with StartTimeMs -1 and
  // no file name.
  const int a = vcl_.AddInput(source_, &in);
  ASSERT_EQ(a, 0) << vcl_.LastErrorMessage;
  EXPECT_EQ(vcl_.Tasks.Get(a).InputOptions.FileName, source_);
  EXPECT_EQ(vcl_.Tasks.Get(a).InputOptions.StartTimeMs, 100);
  in.FileName = "given.avi";
  const int b = vcl_.AddInput(source_, &in);
  EXPECT_EQ(vcl_.Tasks.Get(b).InputOptions.FileName, "given.avi");
  const int c = vcl_.AddInput(source_);
  EXPECT_EQ(vcl_.Tasks.Get(c).InputOptions.StartTimeMs, -1);
  EXPECT_TRUE(vcl_.Tasks.Get(c).InputOptions.FileName.empty());
  // The task's probe describes the input it opened.
  EXPECT_EQ(vcl_.Tasks.Get(c).Probe.Context(), vcl_.Tasks.Get(c).InputFiles[0].get());
  EXPECT_EQ(vcl_.Tasks.Get(c).Probe.VideoStreamCount(), 1);

  TOutputOptions out;
  out.VideoCodec = "mpeg4";
  out.AudioCodec = "mp2";
  const std::string name = dir_->File("a.avi");
  // With a record, SetOutput stores it and fills its FileName with the output path. Without one,
  // the stored record keeps an empty FileName, yet the output file is still added.
  ASSERT_TRUE(vcl_.SetOutput(a, name, &out)) << vcl_.LastErrorMessage;
  EXPECT_EQ(vcl_.Tasks.Get(a).OutputOptions.FileName, name);
  EXPECT_EQ(vcl_.Tasks.Get(a).OutputOptions.VideoCodec, "mpeg4");
  ASSERT_TRUE(vcl_.SetOutput(c, dir_->File("c.avi"))) << vcl_.LastErrorMessage;
  EXPECT_TRUE(vcl_.Tasks.Get(c).OutputOptions.FileName.empty());
  EXPECT_EQ(vcl_.Tasks.Get(c).OutputFileCount, 1);
}

TEST_F(ComponentRecordsTest, DurationsAndOptionTextPassesThroughSetOutput) {
  const int index = vcl_.AddInput(source_);
  ASSERT_EQ(index, 0) << vcl_.LastErrorMessage;
  TOutputOptions out;
  out.VideoCodec = "mpeg4";
  out.AudioCodec = "mp2";
  out.DurationMs = 10000;
  out.DurationUs = 5000000;
  out.ExtOptions = "ar=22050\nnewaudio=";
  ASSERT_TRUE(vcl_.SetOutput(index, dir_->File("d.avi"), &out)) << vcl_.LastErrorMessage;
  TFFmpeg& task = vcl_.Tasks.Get(index);
  // Through SetOutput the microsecond duration wins just as in ApplyOutputFields: 5000000 us, with
  // a total of 5000 ms.
  EXPECT_EQ(task.RecordingTime, 5000000);
  EXPECT_EQ(task.TotalOutputDuration, 5000);
  // First pass before the output (its audio takes the rate), second after
  // (the extra stream).
  ASSERT_EQ(task.OutputFiles[0]->nb_streams, 3u);
  EXPECT_EQ(task.OutputCodecContext(0, 1)->sample_rate, 22050);
}

TEST_F(ComponentRecordsTest, HooksOrTimeRanges) {
  const struct {
    bool custom, before;
    int ranges;
  } cases[] = {{false, false, 1}, {false, true, 0}, {true, true, 0}, {true, false, 0}};
  // A custom hook shuts out the before hook. Time ranges are kept only when neither hook is set;
  // then the text parses as in ParseHookTimeRanges, leaving the single 2000-3000 ms range.
  for (const auto& c : cases) {
    // Each case adds another task to the same component, so the index, and with it the output name
    // h<index>.avi, differs per case.
    const int index = vcl_.AddInput(source_);
    ASSERT_GE(index, 0);
    TOutputOptions out;
    out.VideoCodec = "mpeg4";
    out.AudioCodec = "mp2";
    out.CustomHook = c.custom;
    out.BeforeHook = c.before;
    out.HookTimeRanges = "5000-1000,2000-3000";
    ASSERT_TRUE(vcl_.SetOutput(index, dir_->File("h" + std::to_string(index) + ".avi"), &out))
        << vcl_.LastErrorMessage;
    TFFmpeg& task = vcl_.Tasks.Get(index);
    EXPECT_EQ(bool(task.OnCustomHook), c.custom);
    EXPECT_EQ(bool(task.OnBeforeHook), c.before && !c.custom);
    ASSERT_EQ(task.HookRangeCount, c.ranges);
    ASSERT_EQ(int(task.HookTimeRanges.size()), c.ranges);
    if (c.ranges) {
      EXPECT_EQ(task.HookTimeRanges[0].Start, 2000000);
      EXPECT_EQ(task.HookTimeRanges[0].End, 3000000);
    }
  }
}

}  // namespace
