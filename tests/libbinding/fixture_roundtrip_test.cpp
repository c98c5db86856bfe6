// Every container/codec pair the tests rely on is written by the fixture
// generator and reads back with the values it was asked for.
#include <gtest/gtest.h>

#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_dir.h"

namespace {

struct TRoundTripCase {
  const char* name;
  const char* file;
  TFixtureSpec spec;
  // The demuxer name as read back, which for some containers is a list, e.g. the mp4 rows expect
  // "mov,mp4,m4a,3gp,3g2,mj2".
  const char* demuxer;
  const char* videoCodec;  // as read back; nullptr: no video stream
  const char* audioCodec;  // as read back; nullptr: no audio stream
};

// Spec fields a row leaves out keep their TFixtureSpec defaults, and the test compares the
// read-back values against those same fields, so the defaults must survive each round trip too.
// Rows that name no codec expect mpeg4 video and mp2 audio back. The codec asked for and the one
// read back can differ: the flv encoder reads back as "flv1". The last row sets nothing and relies
// on the ".mkv" extension to get a Matroska file.
const TRoundTripCase kCases[] = {
    {"AviMpeg4Mp2", "a.avi", {.container = "avi"}, "avi", "mpeg4", "mp2"},
    {"AviMjpegPcm",
     "a.avi",
     {.container = "avi",
      .videoCodec = "mjpeg",
      .audioCodec = "pcm_s16le",
      .sampleRate = 48000,
      .channels = 1},
     "avi",
     "mjpeg",
     "pcm_s16le"},
    {"AviRawvideoMp3",
     "a.avi",
     {.container = "avi", .videoCodec = "rawvideo", .width = 64, .height = 48, .audioCodec = "mp3"},
     "avi",
     "rawvideo",
     "mp3"},
    {"AviMpeg4Ac3",
     "a.avi",
     {.container = "avi",
      .frameRateNum = 30000,
      .frameRateDen = 1001,
      .audioCodec = "ac3",
      .sampleRate = 48000},
     "avi",
     "mpeg4",
     "ac3"},
    {"AviMjpeg422",
     "a.avi",
     {.container = "avi", .videoCodec = "mjpeg", .pixelFormat = "yuvj422p"},
     "avi",
     "mjpeg",
     "mp2"},
    {"Mp4Mpeg4Aac",
     "a.mp4",
     {.container = "mp4", .audioCodec = "aac"},
     "mov,mp4,m4a,3gp,3g2,mj2",
     "mpeg4",
     "aac"},
    {"Mp4H264Aac",
     "a.mp4",
     {.container = "mp4",
      .videoCodec = "h264",
      .width = 320,
      .height = 240,
      .audioCodec = "aac",
      .sampleRate = 48000,
      .channels = 1},
     "mov,mp4,m4a,3gp,3g2,mj2",
     "h264",
     "aac"},
    {"Mp4Mpeg4Mp3",
     "a.mp4",
     {.container = "mp4", .audioCodec = "mp3"},
     "mov,mp4,m4a,3gp,3g2,mj2",
     "mpeg4",
     "mp3"},
    {"MkvH264Flac",
     "a.mkv",
     {.container = "mkv", .videoCodec = "h264", .audioCodec = "flac"},
     "matroska,webm",
     "h264",
     "flac"},
    {"MkvMpeg4Ac3",
     "a.mkv",
     {.container = "mkv", .audioCodec = "ac3", .sampleRate = 48000, .channels = 6},
     "matroska,webm",
     "mpeg4",
     "ac3"},
    {"MkvMpeg2Mp3Interlaced",
     "a.mkv",
     {.container = "mkv",
      .videoCodec = "mpeg2video",
      .width = 352,
      .height = 288,
      .interlaced = true,
      .audioCodec = "mp3"},
     "matroska,webm",
     "mpeg2video",
     "mp3"},
    {"MkvRawvideoYuyvFlac24",
     "a.mkv",
     {.container = "mkv",
      .videoCodec = "rawvideo",
      .width = 32,
      .height = 24,
      .pixelFormat = "yuyv422",
      .audioCodec = "flac",
      .sampleFormat = "s32"},
     "matroska,webm",
     "rawvideo",
     "flac"},
    {"MkvVideoOnly",
     "a.mkv",
     {.container = "mkv", .audio = false},
     "matroska,webm",
     "mpeg4",
     nullptr},
    {"MpgMpeg1Mp2",
     "a.mpg",
     {.container = "mpg", .videoCodec = "mpeg1video"},
     "mpeg",
     "mpeg1video",
     "mp2"},
    {"MpgMpeg2Ac3",
     "a.mpg",
     {.container = "mpg",
      .videoCodec = "mpeg2video",
      .width = 720,
      .height = 576,
      .interlaced = true,
      .audioCodec = "ac3",
      .sampleRate = 48000},
     "mpeg",
     "mpeg2video",
     "ac3"},
    {"TsMpeg2Mp2",
     "a.ts",
     {.container = "mpegts", .videoCodec = "mpeg2video", .sampleRate = 48000},
     "mpegts",
     "mpeg2video",
     "mp2"},
    {"TsH264Aac",
     "a.ts",
     {.container = "mpegts", .videoCodec = "h264", .frameRateNum = 30, .audioCodec = "aac"},
     "mpegts",
     "h264",
     "aac"},
    {"FlvFlv1Mp3",
     "a.flv",
     {.container = "flv", .videoCodec = "flv", .audioCodec = "mp3"},
     "flv",
     "flv1",
     "mp3"},
    {"FlvH264Aac",
     "a.flv",
     {.container = "flv", .videoCodec = "h264", .audioCodec = "aac"},
     "flv",
     "h264",
     "aac"},
    {"WavPcm",
     "a.wav",
     {.container = "wav", .video = false, .audioCodec = "pcm_s16le"},
     "wav",
     nullptr,
     "pcm_s16le"},
    {"Mp3Mp3",
     "a.mp3",
     {.container = "mp3", .video = false, .audioCodec = "mp3", .sampleRate = 32000, .channels = 1},
     "mp3",
     nullptr,
     "mp3"},
    {"ExtensionPicksContainer", "a.mkv", {}, "matroska,webm", "mpeg4", "mp2"},
};

// GoogleTest calls this to print a parameter in failure messages; printing the name keeps it from
// dumping the struct's bytes.
void PrintTo(const TRoundTripCase& c, std::ostream* os) { *os << c.name; }

class FixtureRoundTrip : public testing::TestWithParam<TRoundTripCase> {
 protected:
  // Loads the codec libraries before each case, ahead of the encoder check and the file
  // generation.
  void SetUp() override { EnsureLibrariesLoaded(); }
};

TEST_P(FixtureRoundTrip, ReadsBackWhatWasAskedFor) {
  const TRoundTripCase& c = GetParam();
  const TFixtureSpec& spec = c.spec;
  // Skips the whole case when a stream the row expects has no encoder in this build. Streams whose
  // expected codec is nullptr are not checked, so WavPcm needs no video encoder.
  for (const auto& [wanted, codec] : {std::pair{c.videoCodec != nullptr, spec.videoCodec},
                                      std::pair{c.audioCodec != nullptr, spec.audioCodec}})
    if (wanted && !HasEncoder(codec)) GTEST_SKIP() << "No " << codec << " encoder in this build";

  TempDir dir;
  // The file's extension is kept, since ExtensionPicksContainer depends on it.
  const std::string path = dir.File(c.file);
  ASSERT_NO_THROW(MakeMediaFile(spec, path));
  const TReadBack r = ReadBack(path);

  EXPECT_EQ(r.container, c.demuxer);
  // The number of streams must equal the number of non-null expected codecs, e.g. 1 for
  // MkvVideoOnly and WavPcm.
  EXPECT_EQ(r.streams.size(), size_t(c.videoCodec != nullptr) + size_t(c.audioCodec != nullptr));
  // One frame's length in seconds, e.g. 30000/1001 gives 1001/30000 ≈ 0.0334 s, so 1/frame below
  // is 29.97 fps.
  const double frame = double(spec.frameRateDen) / spec.frameRateNum;
  if (c.videoCodec) {
    const TStreamReadBack* v = r.Find("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codec, c.videoCodec);
    EXPECT_EQ(v->width, spec.width);
    EXPECT_EQ(v->height, spec.height);
    EXPECT_NEAR(v->frameRate, 1 / frame, 0.01);
    EXPECT_EQ(v->interlaced, spec.interlaced);
    // The pixel format is only checked when the row asks for one, because the spec does not pin
    // the encoder's default.
    if (!spec.pixelFormat.empty()) {
      EXPECT_EQ(v->format, spec.pixelFormat);
    }
    // Allows 1.5 frames of slack, about 0.05 s at 29.97 fps.
    EXPECT_NEAR(v->duration, spec.duration, 1.5 * frame);
  }
  if (c.audioCodec) {
    const TStreamReadBack* a = r.Find("audio");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->codec, c.audioCodec);
    // Sample rate and channels are compared even when the row leaves them at their defaults.
    EXPECT_EQ(a->sampleRate, spec.sampleRate);
    EXPECT_EQ(a->channels, spec.channels);
    if (!spec.sampleFormat.empty()) {
      EXPECT_EQ(a->format, spec.sampleFormat);
    }
    // Whole-frame encoders pad the last frame; MP3 also adds its encoder delay.
    EXPECT_NEAR(a->duration, spec.duration, 0.1);
    // MPEG program and transport streams start late by the muxer's preload.
    if (const TStreamReadBack* v = r.Find("video")) {
      // Runs only when a video stream is present, and requires the two streams to start within
      // 0.05 s of each other.
      EXPECT_NEAR(a->startTime, v->startTime, 0.05);
    }
  }
  // The container's duration gets a looser bound than the audio stream's 0.1 s.
  EXPECT_NEAR(r.duration, spec.duration, 0.15);
}

// The generator turns case names into test names, so each name must be unique and consist only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pairs, FixtureRoundTrip, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A spec asking for audio that begins audioStart seconds after the video.
struct TAudioStartCase {
  const char* name;
  TFixtureSpec spec;
};

// Each row asks for 2 s of media with the audio starting 0.5 s in. Rows that name no audio codec
// use the spec's default.
const TAudioStartCase kAudioStartCases[] = {
    {"Mp4", {.container = "mp4", .duration = 2, .audioCodec = "aac", .audioStart = 0.5}},
    {"Mkv", {.container = "mkv", .duration = 2, .audioStart = 0.5}},
    {"Ts", {.container = "mpegts", .duration = 2, .videoCodec = "mpeg2video", .audioStart = 0.5}},
    {"Mpg", {.container = "mpeg", .duration = 2, .videoCodec = "mpeg1video", .audioStart = 0.5}},
    {"Flv",
     {.container = "flv",
      .duration = 2,
      .videoCodec = "flv",
      .audioCodec = "mp3",
      .audioStart = 0.5}},
};

void PrintTo(const TAudioStartCase& c, std::ostream* os) { *os << c.name; }

class FixtureAudioStart : public testing::TestWithParam<TAudioStartCase> {
 protected:
  void SetUp() override { EnsureLibrariesLoaded(); }
};

TEST_P(FixtureAudioStart, AudioStartsLateAndEndsWithTheVideo) {
  const TFixtureSpec& spec = GetParam().spec;
  // Only the audio encoder is checked here; the video encoders these rows name are assumed to be
  // present.
  if (!HasEncoder(spec.audioCodec)) GTEST_SKIP() << "No " << spec.audioCodec << " encoder";
  TempDir dir;
  // The file has no extension, and every row names its container.
  const std::string path = dir.File("late");
  ASSERT_NO_THROW(MakeMediaFile(spec, path));
  const TReadBack r = ReadBack(path);
  const TStreamReadBack* v = r.Find("video");
  const TStreamReadBack* a = r.Find("audio");
  ASSERT_TRUE(v && a);
  // The audio must start 0.5 s after the video, give or take 0.05 s.
  EXPECT_NEAR(a->startTime - v->startTime, spec.audioStart, 0.05);
  // The audio must last 2 − 0.5 = 1.5 s, ±0.1 s, so it ends together with the video.
  EXPECT_NEAR(a->duration, spec.duration - spec.audioStart, 0.1);
  // The video keeps the full 2 s despite the late audio.
  EXPECT_NEAR(v->duration, spec.duration, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Containers, FixtureAudioStart, testing::ValuesIn(kAudioStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
