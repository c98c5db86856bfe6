// Opening inputs under the real libraries: the option state handed to the
// demuxer and taken back from the source, the start-time seek and the
// timestamp offsets, the decoder contexts, and every way an opening fails.
#include "engine/input/input_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "libbinding/ffapi.h"
#include "tests/support/shared_media.h"
#include "tests/support/legacy_locale.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test starts with an empty temporary directory and an engine reset by SetUp. Opening an
// input changes the engine's option state, so tests that loop over cases call Reinitialize again
// before each one.
class InputFileTest : public ::testing::Test {
 protected:
  // The libraries are loaded before the reset because the engine and every check below go through
  // the ff bindings.
  void SetUp() override {
    EnsureLibrariesLoaded();
    e.Reinitialize();
  }

  // Options that belong to one input only are gone after every opening.
  void ExpectInputOptionsConsumed() {
    // These six fields are the per-input options. Both successful and refused openings must leave
    // them empty or zero, so a forced decoder, format or channel never carries over to the next
    // input.
    EXPECT_EQ(e.VideoCodecName, "");
    EXPECT_EQ(e.AudioCodecName, "");
    EXPECT_EQ(e.SubtitleCodecName, "");
    EXPECT_EQ(e.ForcedInputFormat, nullptr);
    EXPECT_EQ(e.ForcedOutputFormat, nullptr);
    EXPECT_EQ(e.VideoChannel, 0);
  }

  // Binary mode writes the bytes unchanged, including the NUL and 0x80 bytes used below. The
  // temporary stream is flushed and closed at the end of the statement.
  void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // e is declared after dir, so it is destroyed first, while the directory still exists.
  TempDir dir;
  TCustomFFmpeg e;
};

// Opening copies the source's parameters into the option state, replaces options the caller set,
// records the forced decoder and then clears the per-input options.
TEST_F(InputFileTest, TakesTheSourceIntoTheOptionState) {
  const std::string path = dir.File("vga.avi");
  MakeMediaFile({.container = "avi",
                 .duration = 2.0,
                 .width = 640,
                 .height = 480,
                 .sampleRate = 48000,
                 .channels = 2},
                path);
  const TReadBack source = ReadBack(path);
  e.VideoCodecName = "mpeg4";  // a decoder forced for the input only
  e.FrameWidth = 320;          // an option the source overrides
  e.ThreadCount = 2;

  ASSERT_TRUE(OpenInputFile(e, path)) << e.LastError;

  EXPECT_EQ(e.InputFileCount, 1);
  ASSERT_NE(e.InputFiles[0].get(), nullptr);
  // The 320 set before opening is overwritten by the source's 640. The aspect ratio 640 / 480
  // gives the expected 4/3.
  EXPECT_EQ(e.FrameWidth, 640);
  EXPECT_EQ(e.FrameHeight, 480);
  EXPECT_FLOAT_EQ(e.FrameAspectRatio, 4.0f / 3.0f);
  EXPECT_EQ(e.FramePixFmt, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(e.FrameRate.num, 25);
  EXPECT_EQ(e.FrameRate.den, 1);
  EXPECT_EQ(e.AudioSampleRate, 48000);
  EXPECT_EQ(e.AudioChannels, 2);
  EXPECT_EQ(e.ChannelLayout, std::int64_t(AV_CH_LAYOUT_STEREO));
  // The expected sample format is read back from the written file, so the check follows whatever
  // format the file actually holds.
  EXPECT_EQ(e.AudioSampleFmt, ff.av_get_sample_fmt(source.Find("audio")->format.c_str()));
  ExpectInputOptionsConsumed();
  // TotalOutputDuration counts milliseconds: 2.0 s gives about 2000, with 100 ms of slack.
  EXPECT_NEAR(e.TotalOutputDuration, 2000, 100);
  // With no start time and no itsoffset, input 0's offset is the negated container start_time, so
  // its timestamps begin at zero.
  EXPECT_EQ(e.InputTsOffsets[0], -e.InputFiles[0]->start_time);

  // One forced-decoder slot and one unopened decoder context per stream.
  EXPECT_EQ(e.InputCodecCount, 2);
  // The slot of stream 0 holds the decoder named by VideoCodecName. Stream 1's slot stays null
  // because no decoder was forced for it.
  EXPECT_EQ(e.InputCodecs[0], ff.avcodec_find_decoder_by_name("mpeg4"));
  EXPECT_EQ(e.InputCodecs[1], nullptr);
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    // The context for each (file, stream) pair copies the stream's type and ThreadCount, but no
    // decoder is opened yet.
    const AVCodecContext* c = e.InputCodecContext(0, s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->codec_type, e.InputFiles[0]->streams[s]->codecpar->codec_type);
    EXPECT_EQ(c->thread_count, 2);
    // avcodec_is_open takes a non-const pointer, hence the cast.
    EXPECT_FALSE(ff.avcodec_is_open(const_cast<AVCodecContext*>(c)));
  }
  EXPECT_EQ(e.InputCodecContext(0, 0)->width, 640);
  EXPECT_EQ(e.InputCodecContext(0, 1)->sample_rate, 48000);
  // A stream index past the last stream gives null rather than failing.
  EXPECT_EQ(e.InputCodecContext(0, 2), nullptr);
}

// TotalOutputDuration keeps the longest input seen so far: 1000 after the short file, 2000 after
// the long one, and still 2000 after the short one again.
TEST_F(InputFileTest, LaterInputsOnlyLengthenTheExpectedDuration) {
  const std::string longer = dir.File("long.mkv"), shorter = dir.File("short.mkv");
  MakeMediaFile({.duration = 2.0}, longer);
  MakeMediaFile({.duration = 1.0, .video = false}, shorter);

  ASSERT_TRUE(OpenInputFile(e, shorter)) << e.LastError;
  EXPECT_NEAR(e.TotalOutputDuration, 1000, 100);
  ASSERT_TRUE(OpenInputFile(e, longer)) << e.LastError;
  EXPECT_NEAR(e.TotalOutputDuration, 2000, 100);
  ASSERT_TRUE(OpenInputFile(e, shorter)) << e.LastError;
  EXPECT_NEAR(e.TotalOutputDuration, 2000, 100);

  EXPECT_EQ(e.InputFileCount, 3);
  // InputCodecCount sums the streams of all inputs: 1 for each audio-only file and 2 for the
  // longer file, so 4.
  EXPECT_EQ(e.InputCodecCount, 1 + 2 + 1);
  // Stream 1 of file 1 exists only because the second file opened is the two-stream one.
  EXPECT_NE(e.InputCodecContext(1, 1), nullptr);
}

// MaxFiles openings succeed. The next one is refused with "too many input files" and changes
// neither count.
TEST_F(InputFileTest, TheInputTableHoldsTwentyFiles) {
  const std::string path = dir.File("small.wav");
  MakeMediaFile({.duration = 0.1, .video = false, .audioCodec = "pcm_s16le"}, path);
  for (int i = 0; i < MaxFiles; ++i) ASSERT_TRUE(OpenInputFile(e, path)) << i << e.LastError;
  // A decoder is forced just before the refusal to show that even this early refusal consumes the
  // per-input options.
  e.VideoCodecName = "mpeg4";
  EXPECT_FALSE(OpenInputFile(e, path));
  EXPECT_EQ(e.LastError, path + ": too many input files");
  EXPECT_EQ(e.InputFileCount, MaxFiles);
  EXPECT_EQ(e.InputCodecCount, MaxFiles);
  ExpectInputOptionsConsumed();
}

// The seek and the offset both count from the container's own start.
TEST_F(InputFileTest, StartTimeSeeksFromTheContainersStart) {
  // The mpegts audio starts at 1.5 s, so the container's start_time is not zero and the seek must
  // add it.
  const std::string path = dir.File("late.ts");
  MakeMediaFile({.container = "mpegts", .duration = 12.0, .video = false, .audioStart = 1.5}, path);
  const struct {
    bool copyTimestamps;
    std::int64_t inputTsOffset;
  } cases[] = {{false, 0}, {false, 2000000}, {true, 2000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "copyts " << c.copyTimestamps << " itsoffset " << c.inputTsOffset);
    // Each case needs a fresh engine because opening sets StartTime back to 0.
    e.Reinitialize();
    // 10 s in microseconds.
    e.StartTime = 10000000;
    e.CopyTimestamps = c.copyTimestamps;
    e.InputTsOffset = c.inputTsOffset;

    ASSERT_TRUE(OpenInputFile(e, path)) << e.LastError;

    AVFormatContext* ic = e.InputFiles[0].get();
    const std::int64_t containerStart = ic->start_time;
    // 1.5 s less the encoder's delay.
    ASSERT_NEAR(containerStart, 1500000, 20000);
    // For example, 10000000 plus a start near 1500000 gives a target near 11500000 µs.
    const std::int64_t target = 10000000 + containerStart;
    // StartTime is consumed by the opening, while InputTsOffset stays set.
    EXPECT_EQ(e.StartTime, 0);
    EXPECT_EQ(e.InputTsOffset, c.inputTsOffset);  // applies to later inputs too
    // Without copyts the offset also subtracts the seek target: itsoffset 2000000 gives about
    // 2000000 - 11500000 = -9500000. With copyts only the itsoffset remains.
    EXPECT_EQ(e.InputTsOffsets[0], c.copyTimestamps ? c.inputTsOffset : c.inputTsOffset - target);

    // Reading resumes at the target (every audio frame is a key frame).
    AVPacket* packet = ff.av_packet_alloc();
    // The first packet read after opening shows where the seek landed.
    ASSERT_GE(ff.av_read_frame(ic, packet), 0);
    const AVRational tb = ic->streams[packet->stream_index]->time_base;
    // The pts is rescaled to microseconds so it can be compared with the target, with a 100 ms
    // tolerance.
    const std::int64_t at = ff.av_rescale_q(packet->pts, tb, {1, 1000000});
    ff.av_packet_free(&packet);
    EXPECT_NEAR(at, target, 100000);
  }
}

// rawvideo has no header, so only the options describe the picture. The padded size is 60 + 2 + 2
// = 64 by 44 + 4 = 48, and GRAY8 uses one byte per pixel, so 2 * 64 * 48 bytes hold two frames.
TEST_F(InputFileTest, ForcedFormatTakesTheOptionStateForItsParameters) {
  // Two frames of a raw 64 x 48 grey picture: only the options say so. The
  // picture is read at its padded size.
  const std::string path = dir.File("picture.raw");
  WriteBytes(path, std::string(2 * 64 * 48, '\x80'));
  e.ForcedInputFormat = ff.av_find_input_format("rawvideo");
  e.FrameWidth = 60;
  e.PadLeft = 2;
  e.PadRight = 2;
  e.FrameHeight = 44;
  e.PadTop = 4;
  e.FramePixFmt = AV_PIX_FMT_GRAY8;
  e.FrameRate = {10, 1};
  e.VideoChannel = 3;  // no demuxer here knows it: not handed over
  e.VideoStandard = "pal";

  ASSERT_TRUE(OpenInputFile(e, path)) << e.LastError;
  // The option state reports the padded 64 x 48, not the 60 x 44 that was given.
  EXPECT_EQ(e.FrameWidth, 64);
  EXPECT_EQ(e.FrameHeight, 48);
  EXPECT_EQ(e.FramePixFmt, AV_PIX_FMT_GRAY8);
  EXPECT_EQ(e.FrameRate.num, 10);
  EXPECT_EQ(e.FrameRate.den, 1);
  ExpectInputOptionsConsumed();

  // Raw samples: rate and channels come from the options alone.
  const std::string sound = dir.File("sound.raw");
  // 22050 samples * 2 channels * 2 bytes = 88200 bytes, one second of s16le, hence about 1000 ms.
  WriteBytes(sound, std::string(22050 * 2 * 2, '\0'));
  // The format must be forced again because the previous opening cleared it.
  e.ForcedInputFormat = ff.av_find_input_format("s16le");
  e.AudioSampleRate = 22050;
  e.AudioChannels = 2;
  ASSERT_TRUE(OpenInputFile(e, sound)) << e.LastError;
  EXPECT_EQ(e.AudioSampleRate, 22050);
  EXPECT_EQ(e.AudioChannels, 2);
  EXPECT_EQ(e.AudioSampleFmt, AV_SAMPLE_FMT_S16);
  EXPECT_NEAR(e.TotalOutputDuration, 1000, 50);
}

// A video stream the libraries cannot decode anything from has neither a
// size, an aspect nor a pixel format; only a quiet engine opens it at all.
TEST_F(InputFileTest, VideoWithoutPicturesTakesDefaults) {
  const std::string path = dir.File("empty.h264");
  // 4096 zero bytes forced as h264 give the probe a video stream with nothing decodable in it.
  WriteBytes(path, std::string(4096, '\0'));
  e.ForcedInputFormat = ff.av_find_input_format("h264");
  e.Verbose = 0;
  // At Verbose 0 the opening is refused and no input is added.
  EXPECT_FALSE(OpenInputFile(e, path));
  EXPECT_EQ(e.LastError, path + ": could not find codec parameters");
  EXPECT_EQ(e.InputFileCount, 0);

  // The forced format is set again because the refused opening consumed it too.
  e.ForcedInputFormat = ff.av_find_input_format("h264");
  e.Verbose = -1;
  ASSERT_TRUE(OpenInputFile(e, path)) << e.LastError;
  // At Verbose -1 the opening succeeds: the option state gets size 0, a 4/3 aspect and pixel
  // format 0, while the decoder context reports YUV420P.
  EXPECT_EQ(e.FrameWidth, 0);
  EXPECT_EQ(e.FrameHeight, 0);
  EXPECT_FLOAT_EQ(e.FrameAspectRatio, 4.0f / 3.0f);
  EXPECT_EQ(e.FramePixFmt, 0);
  EXPECT_EQ(e.InputCodecContext(0, 0)->pix_fmt, AV_PIX_FMT_YUV420P);
}

// An image sequence of planar YUV held in PGM files, looped.
TEST_F(InputFileTest, PgmyuvCompatibilityReadsPlanarYuvImages) {
  const std::string path = dir.File("frame.pgm");
  // A 64 x 72 grey PGM. 72 rows are 48 luma rows plus 24 rows for the two chroma planes, so the
  // picture is read as 64 x 48.
  WriteBytes(path, "P5\n64 72\n255\n" + std::string(64 * 72, '\x80'));
  e.ForcedInputFormat = ff.av_find_input_format("image2");
  // With this flag the stream's codec id becomes PGMYUV instead of the plain PGM decoder's.
  e.PgmyuvCompatibility = 1;
  e.LoopInput = true;

  ASSERT_TRUE(OpenInputFile(e, path)) << e.LastError;
  AVFormatContext* ic = e.InputFiles[0].get();
  EXPECT_EQ(ic->streams[0]->codecpar->codec_id, AV_CODEC_ID_PGMYUV);
  EXPECT_EQ(e.FrameWidth, 64);
  EXPECT_EQ(e.FrameHeight, 48);
  std::int64_t loop = 0;
  // LoopInput reaches the image2 demuxer's private "loop" option, read back here as 1.
  ASSERT_GE(ff.av_opt_get_int(ic->priv_data, "loop", 0, &loop), 0);
  EXPECT_EQ(loop, 1);
}

// Codecs that count in fields run their clock at twice the frame rate.
TEST_F(InputFileTest, TellsWhenCodecAndContainerRatesDiffer) {
  const std::string fields = dir.File("fields.mpg"), frames = dir.File("frames.avi");
  MakeMediaFile({.container = "mpeg", .duration = 0.5, .videoCodec = "mpeg2video"}, fields);
  MakeMediaFile({.container = "avi", .duration = 0.5}, frames);
  // The field-coded MPEG-2 stream reports 50/1 from its codec against the container's 25/1.
  const std::string message =
      "Seems stream 0 codec frame rate differs from container frame rate: "
      "50.00 (50/1) -> 25.00 (25/1)";
  const struct {
    const std::string& file;
    int verbose;
    bool told;
  } cases[] = {{fields, 1, true}, {fields, 0, false}, {frames, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.file << " verbose " << c.verbose);
    e.Reinitialize();
    e.Verbose = c.verbose;
    std::vector<std::string> infos;
    e.OnLog = [&](TCustomFFmpeg&, int level, const std::string& text) {
      // Only level-1 lines are collected, so other log output does not disturb the comparison.
      if (level == 1) infos.push_back(text);
    };
    ASSERT_TRUE(OpenInputFile(e, c.file)) << e.LastError;
    EXPECT_EQ(infos, c.told ? std::vector<std::string>{message} : std::vector<std::string>{});
    // In every case the frame rate taken is the container's 25/1.
    EXPECT_EQ(e.FrameRate.num, 25);
    EXPECT_EQ(e.FrameRate.den, 1);
  }
}

TEST_F(InputFileTest, DiscardOptionsReachTheStreams) {
  const std::string path = dir.File("program.ts");
  MakeMediaFile({.container = "mpegts", .duration = 0.5}, path);
  // Disabling a stream marks it AVDISCARD_ALL, which wins over VideoDiscard, as the "vn" row
  // shows. VideoDiscard applies to the video stream only. A ProgramId no program has discards the
  // file's one program.
  const struct {
    const char* what;
    bool videoDisable, audioDisable;
    int videoDiscard, programId;
    AVDiscard video, audio, program;
  } cases[] = {
      {"nothing", false, false, 0, 0, AVDISCARD_DEFAULT, AVDISCARD_DEFAULT, AVDISCARD_NONE},
      {"vn", true, false, AVDISCARD_NONKEY, 0, AVDISCARD_ALL, AVDISCARD_DEFAULT, AVDISCARD_NONE},
      {"an", false, true, 0, 0, AVDISCARD_DEFAULT, AVDISCARD_ALL, AVDISCARD_NONE},
      {"vdt", false, false, AVDISCARD_NONKEY, 0, AVDISCARD_NONKEY, AVDISCARD_DEFAULT,
       AVDISCARD_NONE},
      {"other program", false, false, 0, 999, AVDISCARD_DEFAULT, AVDISCARD_DEFAULT, AVDISCARD_ALL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    e.Reinitialize();
    e.VideoDisable = c.videoDisable;
    e.AudioDisable = c.audioDisable;
    e.VideoDiscard = c.videoDiscard;
    e.ProgramId = c.programId;
    ASSERT_TRUE(OpenInputFile(e, path)) << e.LastError;
    AVFormatContext* ic = e.InputFiles[0].get();
    // The mpegts fixture yields two streams in one program, with video at index 0 and audio at
    // index 1.
    ASSERT_EQ(ic->nb_streams, 2u);
    ASSERT_EQ(ic->nb_programs, 1u);
    EXPECT_EQ(ic->streams[0]->discard, c.video);
    EXPECT_EQ(ic->streams[1]->discard, c.audio);
    EXPECT_EQ(ic->programs[0]->discard, c.program);
  }
}

TEST_F(InputFileTest, RefusedOpeningsLeaveNothingOpen) {
  const std::string good = dir.File("good.avi");
  MakeMediaFile({.duration = 0.5}, good);
  const std::string missing = dir.File("missing.avi");
  const std::string garbage = dir.File("garbage.avi");
  WriteBytes(garbage, std::string(1000, 'x'));
  struct TCase {
    const char* what;
    std::string file;
    std::string videoCodec, audioCodec, subtitleCodec;
    std::string error;
  };
  // "libx264" names no decoder. "mpeg4" is a video decoder, so forcing it for audio is refused. A
  // missing file and an unknown format fail in the opening itself.
  const TCase cases[] = {
      {"missing file", missing, "", "", "", missing + ": no such file or directory"},
      {"encoder without a decoder", good, "libx264", "", "", "Unknown decoder 'libx264'"},
      {"decoder of another type", good, "", "mpeg4", "", "Invalid decoder type 'mpeg4'"},
      {"unknown subtitle decoder", good, "", "", "nosuch", "Unknown decoder 'nosuch'"},
      {"no known format", garbage, "", "", "", garbage + ": Error while parsing header"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    e.VideoCodecName = c.videoCodec;
    e.AudioCodecName = c.audioCodec;
    e.SubtitleCodecName = c.subtitleCodec;
    // The output format and channel are set before every case to show that a refusal clears them
    // as well.
    e.ForcedOutputFormat = ff.av_guess_format("avi", nullptr, nullptr);
    e.VideoChannel = 1;
    EXPECT_FALSE(OpenInputFile(e, c.file));
    EXPECT_EQ(e.LastError, c.error);
    EXPECT_EQ(e.InputFileCount, 0);
    // Slot 0 stays empty after a refusal, and the counts stay 0.
    EXPECT_EQ(e.InputFiles[0].get(), nullptr);
    EXPECT_EQ(e.InputCodecCount, 0);
    ExpectInputOptionsConsumed();
  }
  // The engine is still good for the next try.
  EXPECT_TRUE(OpenInputFile(e, good)) << e.LastError;
}

TEST_F(InputFileTest, CorruptFileIsRefused) {
  // The macro skips the test when the shared media directory is absent.
  QV_SHARED_MEDIA_OR_SKIP(media);
  const std::string path = media + "/file-type/fixture-corrupt.mkv";
  EXPECT_FALSE(OpenInputFile(e, path));
  EXPECT_EQ(e.LastError, path + ": Error while parsing header");
  EXPECT_EQ(e.InputFileCount, 0);
}

// Each real file gets one decoder context per stream, each carrying that stream's codec id.
TEST_F(InputFileTest, OpensRealFiles) {
  QV_SHARED_MEDIA_OR_SKIP(media);
  const char* files[] = {
      "androidx-media/amr/sample_nb.amr",
      "androidx-media/avi/sample.avi",
      "androidx-media/flac/bear.flac",
      "androidx-media/flv/sample.flv",
      "androidx-media/mkv/sample_with_srt.mkv",
      "androidx-media/mp3/bear-vbr-xing-header.mp3",
      "androidx-media/mp4/bbb_176x144_192kbps_15fps_mpeg4.mp4",
      "androidx-media/mp4/bbb_1ch_8kHz_aac_lc.m4a",
      "androidx-media/mp4/bt601.mov",
      "androidx-media/mp4/sample.mp4",
      "androidx-media/ogg/bear_vorbis.ogg",
      "androidx-media/ts/bbb_2500ms.ts",
      "androidx-media/ts/sample_h262_mpeg_audio.ps",
      "androidx-media/vp9/bear-vp9-odd-dimensions.webm",
      "androidx-media/wav/sample.wav",
      "file-type/fixture-realmedia-video.rm",
      "file-type/fixture.3gp",
      "file-type/fixture.wma.asf",
      "file-type/fixture.wmv.asf",
      "qtavplayer/1.dv",
  };
  for (const char* name : files) {
    SCOPED_TRACE(name);
    e.Reinitialize();
    e.Verbose = 0;
    ASSERT_TRUE(OpenInputFile(e, std::string(media) + "/" + name)) << e.LastError;
    AVFormatContext* ic = e.InputFiles[0].get();
    // The counts match one file's streams only because every file gets a fresh engine.
    EXPECT_EQ(e.InputCodecCount, int(ic->nb_streams));
    for (unsigned s = 0; s < ic->nb_streams; ++s)
      EXPECT_EQ(e.InputCodecContext(0, int(s))->codec_id, ic->streams[s]->codecpar->codec_id);
  }
}

// Last: it switches the whole process to a legacy locale.
TEST_F(InputFileTest, NamesOutsideTheLocaleCodeSet) {
  // The process locale switches to a legacy code set before the file name, given here as UTF-8
  // bytes, is created and opened.
  UseLegacyLocale();
  const std::string path = dir.File("\xef\xbd\xb6\xef\xbe\x85.avi");  // "ｶﾅ.avi"
  MakeMediaFile({.duration = 0.5}, path);
  ASSERT_TRUE(OpenInputFile(e, path)) << e.LastError;
  // 176 is the width the fixture writes by default, so the right file was read.
  EXPECT_EQ(e.FrameWidth, 176);

  const std::string missing = dir.File("\xef\xbd\xb6\xef\xbe\x85-missing.avi");
  EXPECT_FALSE(OpenInputFile(e, missing));
  EXPECT_EQ(e.LastError, missing + ": no such file or directory");
  // The refused opening leaves the first input in place and the count at 1.
  EXPECT_EQ(e.InputFileCount, 1);
}

}  // namespace
