// Output creation under the real libraries: every container and encoder the
// profiles use gets streams whose encoders open and whose header is written;
// stream kinds follow the format and the inputs; join mode; the refusals
// and their cleanup; an existing file survives until the header is written.
#include "engine/output/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/amr_nb_encoder.h"
#include "engine/core/codec_options.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/encoder_aliases.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/options/option_list.h"
#include "engine/output/output_streams.h"
#include "engine/output/output_target.h"
#include "libbinding/ffapi.h"
#include "libbinding/file_names.h"
#include "libbinding/loader.h"
#include "tests/support/legacy_locale.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Returns true for any path that stat can reach, a directory as well as a file, so the refusal
// checks below also see a folder of that name as existing.
bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Reads the whole file as raw bytes; a path that cannot be opened gives an empty string rather
// than an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream is flushed and closed at the end of this statement, so the bytes are on
  // disk before the caller opens the path.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A Matroska file with one track of picture subtitles and one packet (whose
// bytes mean nothing): enough for the track to be seen when the file is opened.
void MakePictureSubtitleFile(const std::string& path) {
  AVFormatContext* oc = nullptr;
  // The muxer is named outright, so the extension of path plays no part in choosing it.
  ASSERT_GE(ff.avformat_alloc_output_context2(&oc, nullptr, "matroska", path.c_str()), 0);
  AVStream* st = ff.avformat_new_stream(oc, nullptr);
  ASSERT_NE(st, nullptr);
  // Only type, codec and size are set; for DVD subtitles that is enough for the Matroska muxer to
  // accept the track.
  st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
  st->codecpar->codec_id = AV_CODEC_ID_DVD_SUBTITLE;
  st->codecpar->width = 720;
  st->codecpar->height = 576;
  ASSERT_GE(ff.avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  EXPECT_GE(ff.avformat_write_header(oc, nullptr), 0);
  AVPacket* pkt = ff.av_packet_alloc();
  ASSERT_GE(ff.av_new_packet(pkt, 16), 0);
  // The 16 payload bytes are zeroed only so that nothing uninitialised is written; no decoder ever
  // reads them.
  std::fill_n(pkt->data, 16, 0);
  pkt->pts = pkt->dts = 0;
  pkt->duration = 1000;
  pkt->flags = AV_PKT_FLAG_KEY;
  EXPECT_GE(ff.av_interleaved_write_frame(oc, pkt), 0);
  ff.av_packet_free(&pkt);
  EXPECT_GE(ff.av_write_trailer(oc), 0);
  // Taking ownership at the very end closes the context and its I/O when the function returns,
  // after the trailer has been written.
  TOutputContextPtr closing(oc);
}

class OutputFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    dir_ = new TempDir;
    // av.avi lasts 1 s and av2.avi 2 s, which is where the join test gets its total of about 3000
    // ms.
    MakeMediaFile(TFixtureSpec{.duration = 1.0}, dir_->File("av.avi"));
    MakeMediaFile(TFixtureSpec{.duration = 2.0}, dir_->File("av2.avi"));
    // A video-only fixture, used where an audio stream would add an unwanted second output stream.
    MakeMediaFile(TFixtureSpec{.audio = false}, dir_->File("video.avi"));
    WriteFile(dir_->File("subs.srt"), "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n");
    // Made on the fly because the fixture maker offers no subtitle tracks.
    MakePictureSubtitleFile(dir_->File("picture_subs.mkv"));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Every test starts from fresh engine state; tests with several cases call Reinitialize again
  // themselves, because opening an output consumes and clears options.
  void SetUp() override { e_.Reinitialize(); }

  // Opens a fixture into the next input slot and takes its parameters into
  // the option state, as input opening does.
  void OpenInput(const std::string& name) {
    AVFormatContext* ic = nullptr;
    ASSERT_GE(ff.avformat_open_input(&ic, dir_->File(name).c_str(), nullptr, nullptr), 0);
    {
      // avformat_find_stream_info opens decoders, so it runs under the same lock that guards
      // avcodec_open2 further down.
      std::lock_guard lock(CodecLock());
      ASSERT_GE(ff.avformat_find_stream_info(ic, nullptr), 0);
    }
    // The slot's smart pointer takes ownership of ic, and the count moves on so that a second call
    // fills the next slot, as the join test needs.
    e_.InputFiles[e_.InputFileCount++].reset(ic);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
      const AVCodecParameters* par = ic->streams[i]->codecpar;
      // When a file has several streams of one kind, the last one wins, as every later stream
      // overwrites the fields set by an earlier one.
      if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        e_.FrameWidth = par->width;
        e_.FrameHeight = par->height;
        e_.FramePixFmt = par->format;
        e_.FrameRate = ic->streams[i]->r_frame_rate;
        e_.FrameAspectRatio = float(par->width) / float(par->height);
      } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        e_.AudioSampleRate = par->sample_rate;
        e_.AudioChannels = par->ch_layout.nb_channels;
        e_.AudioSampleFmt = par->format;
      }
    }
  }

  std::string Out(const std::string& name) const { return dir_->File(name); }

  std::vector<AVMediaType> StreamTypes(int file = 0) const {
    std::vector<AVMediaType> types;
    const AVFormatContext* oc = e_.OutputFiles[file];
    // A null context for that file stops the loop at once and gives an empty list, which is what
    // the case that leaves out picture subtitles expects.
    for (unsigned i = 0; oc && i < oc->nb_streams; ++i)
      types.push_back(e_.OutputCodecContext(file, int(i))->codec_type);
    return types;
  }

  // Opens every encoder of output 0 as the run would, gives the streams
  // their parameters and writes the header.
  void OpenEncodersAndWriteHeader(std::int64_t videoBitRate, std::int64_t audioBitRate) {
    AVFormatContext* oc = e_.OutputFiles[0];
    for (unsigned i = 0; i < oc->nb_streams; ++i) {
      SCOPED_TRACE(i);
      AVCodecContext* c = e_.OutputCodecContext(0, int(i));
      AVStream* st = oc->streams[i];
      // Every stream that is not video takes the audio rate, so subtitle streams, if any, would
      // get it as well.
      c->bit_rate = c->codec_type == AVMEDIA_TYPE_VIDEO ? videoBitRate : audioBitRate;
      // The built-in AMR-NB encoder is not a library codec, so it cannot go through avcodec_open2;
      // it fills the stream parameters and time base itself, and the loop moves on.
      if (UsesBuiltInAmrNbEncoder(c)) {
        TAmrNbEncoder amr;
        std::string error;
        ASSERT_TRUE(amr.Open(int(c->bit_rate), error)) << error;
        amr.FillCodecParameters(st->codecpar);
        st->time_base = amr.TimeBase();
        continue;
      }
      // The encoder picked when the output was made is preferred, because a name such as
      // libmp3lame may choose a different encoder than the default one for the same codec id.
      const AVCodec* codec =
          e_.OutputCodecs[i] ? e_.OutputCodecs[i] : ff.avcodec_find_encoder(c->codec_id);
      ASSERT_NE(codec, nullptr);
      int r;
      {
        std::lock_guard lock(CodecLock());
        r = ff.avcodec_open2(c, codec, nullptr);
      }
      ASSERT_GE(r, 0) << "cannot open " << codec->name;
      // The parameters are copied only after opening, because the encoder sets some of them (such
      // as extradata) while it opens, and the muxer needs them for the header.
      ASSERT_GE(ff.avcodec_parameters_from_context(st->codecpar, c), 0);
      st->time_base = c->time_base;
    }
    // The header is written last, once every stream has its parameters and time base; writing it
    // sooner would make the muxer see streams it cannot describe.
    ASSERT_GE(WriteOutputHeader(e_, 0, nullptr), 0);
  }

  static TempDir* dir_;
  TCustomFFmpeg e_;
};

TempDir* OutputFileTest::dir_ = nullptr;

struct TContainerCase {
  const char* file;        // output name; its extension picks the format
  const char* format;      // forced format, or null
  const char* videoCodec;  // null: no video stream expected
  const char* audioCodec;  // "" lets the format choose
  // Width and height are zero in the audio-only cases, where no video stream is made.
  int width, height, sampleRate, channels;
  // Bit rates are in bits per second; zero is used where the codec is lossless or uncompressed
  // (PCM, FLAC) and takes no rate.
  std::int64_t videoBitRate, audioBitRate;
  bool noVideo;  // the profile turns video off ("vn")
  AVCodecID expectedVideo, expectedAudio;
};

TEST_F(OutputFileTest, EveryProfileContainerOpensItsEncodersAndWritesItsHeader) {
  // An empty audio codec name, as in the two RealMedia cases, leaves the choice to the format,
  // which is expected to give AC3.
  const TContainerCase cases[] = {
      {"a.avi", nullptr, "libxvid", "libmp3lame", 320, 240, 44100, 2, 816000, 128000, false,
       AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP3},
      {"msmpeg4.avi", nullptr, "msmpeg4", "libmp3lame", 320, 240, 44100, 2, 816000, 128000, false,
       AV_CODEC_ID_MSMPEG4V3, AV_CODEC_ID_MP3},
      {"mjpeg.avi", nullptr, "mjpeg", "pcm_s16le", 320, 240, 44100, 2, 2000000, 0, false,
       AV_CODEC_ID_MJPEG, AV_CODEC_ID_PCM_S16LE},
      {"psp.mp4", nullptr, "mpeg4", "libfaac", 320, 240, 24000, 2, 512000, 128000, false,
       AV_CODEC_ID_MPEG4, AV_CODEC_ID_AAC},
      {"h264.mp4", nullptr, "libx264", "libfaac", 320, 240, 48000, 2, 600000, 128000, false,
       AV_CODEC_ID_H264, AV_CODEC_ID_AAC},
      {"a.3gp", nullptr, "h263", "libamr_nb", 176, 144, 8000, 1, 128000, 12200, false,
       AV_CODEC_ID_H263, AV_CODEC_ID_AMR_NB},
      {"b.3gp", nullptr, "mpeg4", "libfaac", 176, 144, 8000, 1, 128000, 12000, false,
       AV_CODEC_ID_MPEG4, AV_CODEC_ID_AAC},
      {"a.3g2", nullptr, "mpeg4", "libfaac", 176, 144, 32000, 2, 128000, 48000, false,
       AV_CODEC_ID_MPEG4, AV_CODEC_ID_AAC},
      {"a.swf", nullptr, "flv", "libmp3lame", 320, 240, 22050, 2, 528000, 128000, false,
       AV_CODEC_ID_FLV1, AV_CODEC_ID_MP3},
      {"a.flv", nullptr, "flv", "libmp3lame", 320, 240, 22050, 2, 528000, 128000, false,
       AV_CODEC_ID_FLV1, AV_CODEC_ID_MP3},
      {"a.rm", nullptr, "rv10", "", 320, 240, 44100, 2, 528000, 128000, false, AV_CODEC_ID_RV10,
       AV_CODEC_ID_AC3},
      {"a.mkv", nullptr, "mpeg4", "libmp3lame", 320, 240, 44100, 2, 816000, 128000, false,
       AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP3},
      {"a.mov", "mov", "mpeg4", "libfaac", 320, 240, 44100, 2, 816000, 128000, false,
       AV_CODEC_ID_MPEG4, AV_CODEC_ID_AAC},
      {"a.mpg", nullptr, "mpeg1video", "mp2", 320, 240, 44100, 2, 1000000, 192000, false,
       AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MP2},
      {"a.wmv", nullptr, "wmv2", "wmav2", 320, 240, 44100, 2, 800000, 128000, false,
       AV_CODEC_ID_WMV2, AV_CODEC_ID_WMAV2},
      {"a.asf", nullptr, "msmpeg4", "wmav2", 320, 240, 44100, 2, 800000, 128000, false,
       AV_CODEC_ID_MSMPEG4V3, AV_CODEC_ID_WMAV2},
      {"vcd.mpg", "vcd", "mpeg1video", "mp2", 352, 288, 44100, 2, 1150000, 224000, false,
       AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MP2},
      {"svcd.mpg", "svcd", "mpeg2video", "mp2", 480, 576, 44100, 2, 2040000, 224000, false,
       AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MP2},
      {"dvd.mpg", "dvd", "mpeg2video", "ac3", 720, 576, 48000, 2, 6000000, 448000, false,
       AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_AC3},
      {"a.mp3", nullptr, nullptr, "libmp3lame", 0, 0, 48000, 2, 0, 128000, true, AV_CODEC_ID_NONE,
       AV_CODEC_ID_MP3},
      {"a.wma", nullptr, nullptr, "wmav2", 0, 0, 48000, 2, 0, 128000, true, AV_CODEC_ID_NONE,
       AV_CODEC_ID_WMAV2},
      {"a.wav", nullptr, nullptr, "pcm_s16le", 0, 0, 48000, 2, 0, 0, true, AV_CODEC_ID_NONE,
       AV_CODEC_ID_PCM_S16LE},
      {"a.m4a", nullptr, nullptr, "libfaac", 0, 0, 48000, 2, 0, 128000, true, AV_CODEC_ID_NONE,
       AV_CODEC_ID_AAC},
      {"a.ac3", nullptr, nullptr, "ac3", 0, 0, 48000, 2, 0, 128000, true, AV_CODEC_ID_NONE,
       AV_CODEC_ID_AC3},
      {"a.ogg", nullptr, nullptr, "libvorbis", 0, 0, 48000, 2, 0, 128000, true, AV_CODEC_ID_NONE,
       AV_CODEC_ID_VORBIS},
      {"a.mp2", nullptr, nullptr, "mp2", 0, 0, 44100, 2, 0, 128000, true, AV_CODEC_ID_NONE,
       AV_CODEC_ID_MP2},
      {"a.flac", nullptr, nullptr, "flac", 0, 0, 48000, 2, 0, 0, true, AV_CODEC_ID_NONE,
       AV_CODEC_ID_FLAC},
      {"a.amr", nullptr, nullptr, "libamr_nb", 0, 0, 8000, 1, 0, 7400, true, AV_CODEC_ID_NONE,
       AV_CODEC_ID_AMR_NB},
      {"audio.rm", nullptr, nullptr, "", 0, 0, 48000, 2, 0, 128000, true, AV_CODEC_ID_NONE,
       AV_CODEC_ID_AC3},
  };
  for (const TContainerCase& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case needs fresh state because OpenOutputFile consumes codec names and sizes, and the
    // previous case's output is still held until ReleaseResources.
    e_.Reinitialize();
    OpenInput("av.avi");
    // Only the vcd, svcd, dvd and mov cases force a muxer; every other case lets the file
    // extension choose it.
    if (c.format) e_.ForcedOutputFormat = ff.av_guess_format(c.format, nullptr, nullptr);
    if (c.videoCodec) {
      e_.VideoCodecName = c.videoCodec;
      // The size is set only when a video codec is named; the audio-only cases keep the input's
      // size but turn video off with VideoDisable.
      e_.FrameWidth = c.width;
      e_.FrameHeight = c.height;
    }
    e_.VideoDisable = c.noVideo;
    e_.AudioCodecName = c.audioCodec;
    e_.AudioSampleRate = c.sampleRate;
    e_.AudioChannels = c.channels;
    // Without join, a result of 1 means one output file was made; -1 is a refusal, with the reason
    // in LastError.
    ASSERT_EQ(OpenOutputFile(e_, Out(c.file), false), 1) << e_.LastError;
    std::vector<AVMediaType> expected;
    if (c.videoCodec) expected.push_back(AVMEDIA_TYPE_VIDEO);
    expected.push_back(AVMEDIA_TYPE_AUDIO);
    ASSERT_EQ(StreamTypes(), expected);
    // The video stream, when there is one, comes first, so the audio stream then sits at index 1.
    const int audio = c.videoCodec ? 1 : 0;
    if (c.videoCodec) {
      EXPECT_EQ(e_.OutputCodecContext(0, 0)->codec_id, c.expectedVideo);
    }
    EXPECT_EQ(e_.OutputCodecContext(0, audio)->codec_id, c.expectedAudio);
    OpenEncodersAndWriteHeader(c.videoBitRate, c.audioBitRate);
    EXPECT_TRUE(FileExists(Out(c.file)));
    // Releases the output before the next case, so that no two cases share engine state.
    e_.ReleaseResources();
  }
}

TEST_F(OutputFileTest, EncodersGetParametersTheyCanOpenWith) {
  OpenInput("av.avi");
  e_.VideoCodecName = "mjpeg";
  e_.FramePixFmt = AV_PIX_FMT_YUV420P;
  // A zero rate counts as unknown, which leads to the default time base of 1/25 checked below.
  e_.FrameRate = {0, 0};
  e_.AudioCodecName = "ac3";
  e_.AudioSampleRate = 44000;
  e_.AudioSampleFmt = AV_SAMPLE_FMT_S16;
  e_.AudioChannels = 2;
  // Library options given so far reach the encoder contexts of their kind.
  ASSERT_TRUE(SetCodecOption(e_, "b", "512000"));
  ASSERT_TRUE(SetCodecOption(e_, "ab", "96000"));
  ASSERT_TRUE(SetCodecOption(e_, "g", "12"));
  ASSERT_EQ(OpenOutputFile(e_, Out("params.avi"), false), 1) << e_.LastError;
  const AVCodecContext* video = e_.OutputCodecContext(0, 0);
  const AVCodecContext* audio = e_.OutputCodecContext(0, 1);
  EXPECT_EQ(video->pix_fmt, AV_PIX_FMT_YUVJ420P);  // full range, which MJPEG codes
  EXPECT_EQ(video->time_base.num, 1);              // no rate known: 25 frames/s
  EXPECT_EQ(video->time_base.den, 25);
  EXPECT_EQ(audio->sample_rate, 44100);  // the nearest the encoder takes
  EXPECT_EQ(audio->sample_fmt, AV_SAMPLE_FMT_FLTP);
  EXPECT_EQ(audio->time_base.den, 44100);
  EXPECT_EQ(audio->ch_layout.nb_channels, 2);
  EXPECT_EQ(video->bit_rate, 512000);
  EXPECT_EQ(video->gop_size, 12);
  EXPECT_EQ(audio->bit_rate, 96000);

  // An encoder with a list of frame rates gets the nearest one.
  e_.Reinitialize();
  OpenInput("video.avi");
  e_.VideoCodecName = "mpeg1video";
  // 22 frames/s is not in the list for MPEG-1, and the nearest rate in it is 24000/1001 (about
  // 23.976), so the time base becomes its inverse, 1001/24000.
  e_.FrameRate = {22, 1};
  ASSERT_EQ(OpenOutputFile(e_, Out("rate.mpg"), false), 1) << e_.LastError;
  EXPECT_EQ(e_.OutputCodecContext(0, 0)->time_base.num, 1001);
  EXPECT_EQ(e_.OutputCodecContext(0, 0)->time_base.den, 24000);
}

TEST_F(OutputFileTest, StreamKindsFollowTheFormatAndTheInputs) {
  const struct {
    const char* input;
    const char* output;
    std::vector<AVMediaType> types;
    // Copy mode is asked for only in the last case.
    bool copySubtitles = false;
  } cases[] = {
      {"av.avi", "audio.mp3", {AVMEDIA_TYPE_AUDIO}},
      {"av.avi", "audio.wav", {AVMEDIA_TYPE_AUDIO}},
      {"av.avi", "audio.flac", {AVMEDIA_TYPE_AUDIO}},
      {"av.avi", "audio.ac3", {AVMEDIA_TYPE_AUDIO}},
      {"video.avi", "video_only.avi", {AVMEDIA_TYPE_VIDEO}},
      {"av.avi", "both.mkv", {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}},
      // Text subtitles can be coded to the container's own subtitle codec.
      {"subs.srt", "subs.mkv", {AVMEDIA_TYPE_SUBTITLE}},
      // Picture subtitles cannot be coded to text: copied when asked, else left out.
      {"picture_subs.mkv", "no_subs.mkv", {}},
      {"picture_subs.mkv", "copied_subs.mkv", {AVMEDIA_TYPE_SUBTITLE}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    e_.Reinitialize();
    OpenInput(c.input);
    e_.SubtitleStreamCopy = c.copySubtitles;
    ASSERT_EQ(OpenOutputFile(e_, Out(c.output), false), 1) << e_.LastError;
    EXPECT_EQ(StreamTypes(), c.types);
    // A copied stream has no encoder stored, while a coded one does; in the case that leaves out
    // picture subtitles, the loop does not run at all.
    for (unsigned i = 0; i < c.types.size(); ++i)
      EXPECT_EQ(e_.OutputCodecs[i] != nullptr, !c.copySubtitles) << "stream " << i;
  }
}

TEST_F(OutputFileTest, JoinMakesOneEntryPerInputWithTheSummedDuration) {
  OpenInput("av.avi");
  OpenInput("av2.avi");
  // In join mode the return value is the number of output entries, one per open input: two here,
  // both backed by the same format context.
  EXPECT_EQ(OpenOutputFile(e_, Out("joined.avi"), true), 2) << e_.LastError;
  EXPECT_TRUE(e_.JoinMode);
  EXPECT_EQ(e_.OutputFileCount, 2);
  EXPECT_EQ(e_.OutputFiles[0], e_.OutputFiles[1]);
  EXPECT_EQ(std::string(e_.OutputFiles[0]->oformat->name), "avi");
  // Input durations are in AV_TIME_BASE units (microseconds), and each one is cut to milliseconds
  // on its own: for example 1000000/1000 + 2000000/1000 = 3000.
  const int expected = int(e_.InputFiles[0]->duration / 1000 + e_.InputFiles[1]->duration / 1000);
  EXPECT_EQ(e_.TotalOutputDuration, expected);
  // The bound of 200 ms allows for fixture files that are not exactly 1 s and 2 s long.
  EXPECT_NEAR(e_.TotalOutputDuration, 3000, 200);
  EXPECT_EQ(e_.OutputCodecContext(1, 0), e_.OutputCodecContext(0, 0));

  // A second join is refused before anything is created: the count stays at 2 and no file appears.
  EXPECT_EQ(OpenOutputFile(e_, Out("second.avi"), true), -1);
  EXPECT_EQ(e_.LastError, "Cannot join more than one output file.");
  EXPECT_EQ(e_.OutputFileCount, 2);
  EXPECT_FALSE(FileExists(Out("second.avi")));
}

TEST_F(OutputFileTest, RateControlOverridesAreParsedIntoTheEncoder) {
  OpenInput("video.avi");
  // Entries are split by '/', each one being start frame, end frame and q; the negative q of -50
  // becomes qscale 0 and a quality factor of 0.5, as expected below.
  e_.VideoRcOverride = "0,100,2/101,200,-50";
  ASSERT_EQ(OpenOutputFile(e_, Out("rc.avi"), false), 1) << e_.LastError;
  const AVCodecContext* c = e_.OutputCodecContext(0, 0);
  ASSERT_EQ(c->rc_override_count, 2);
  const RcOverride expected[] = {{0, 100, 2, 1.0f}, {101, 200, 0, 0.5f}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(c->rc_override[i].start_frame, expected[i].start_frame);
    EXPECT_EQ(c->rc_override[i].end_frame, expected[i].end_frame);
    EXPECT_EQ(c->rc_override[i].qscale, expected[i].qscale);
    EXPECT_FLOAT_EQ(c->rc_override[i].quality_factor, expected[i].quality_factor);
  }

  e_.Reinitialize();
  OpenInput("video.avi");
  e_.VideoCodecName = "mpeg4";
  // An entry without its third field cannot be parsed, which makes the whole output open fail.
  e_.VideoRcOverride = "0,100";
  EXPECT_EQ(OpenOutputFile(e_, Out("rc_bad.avi"), false), -1);
  EXPECT_EQ(e_.LastError, "new_video_stream fail: error parsing rc_override");
  EXPECT_EQ(e_.OutputFileCount, 0);
  EXPECT_EQ(e_.OutputCodecCount, 0);
  // A refusal also consumes the video codec name, so the next output starts without it.
  EXPECT_TRUE(e_.VideoCodecName.empty());
  EXPECT_FALSE(FileExists(Out("rc_bad.avi")));
}

TEST_F(OutputFileTest, RefusalsLeaveNothingBehind) {
  struct TCase {
    const char* name;
    std::function<void(TCustomFFmpeg&)> set;
    std::string file;
    std::string error;  // empty: opens
  };
  // Computed once, because the expected message must hold the full path.
  const std::string missingDir = Out("no/such/dir/x.avi");
  const TCase cases[] = {
      {"crop and filters",
       [](TCustomFFmpeg& e) {
         e.VideoFilters = "hflip";
         e.CropLeft = 16;
       },
       "crop.avi", "Cannot enable crop options and filters at the same time."},
      {"pad and plain filters",
       [](TCustomFFmpeg& e) {
         e.VideoFilters = "hflip,vflip";
         e.PadTop = 16;
       },
       "pad_ok.avi", ""},
      {"pad and scale",
       [](TCustomFFmpeg& e) {
         // The capital S still counts as a resizing filter, so the check is expected to match
         // filter names whatever their case.
         e.VideoFilters = "Scale=320:240";
         e.PadTop = 16;
       },
       "pad.avi",
       "Cannot enable pad options and the filters which resize frame at the same time. (crop, "
       "rotate, scale, transpose, etc.)"},
      {"pad and transpose",
       [](TCustomFFmpeg& e) {
         // A resizing filter placed after a plain one is still found, so the whole chain is
         // checked and not only its first filter.
         e.VideoFilters = "hflip,transpose=1";
         e.PadLeft = 8;
       },
       "pad2.avi",
       "Cannot enable pad options and the filters which resize frame at the same time. (crop, "
       "rotate, scale, transpose, etc.)"},
      {"unknown format", [](TCustomFFmpeg&) {}, "x.qqqq",
       "Unable to find a suitable output format for '" + Out("x.qqqq") + "'"},
      {"unknown encoder", [](TCustomFFmpeg& e) { e.VideoCodecName = "libnosuchcodec"; },
       "unknown.avi", "new_video_stream fail: Unknown encoder 'libnosuchcodec'"},
      {"audio encoder for video", [](TCustomFFmpeg& e) { e.VideoCodecName = "mp2"; },
       "wrongtype.avi", "new_video_stream fail: Invalid encoder type 'mp2'"},
      {"folder missing", [](TCustomFFmpeg&) {}, "no/such/dir/x.avi",
       "Could not open '" + missingDir + "': No such file or directory"},
      {"source as output", [](TCustomFFmpeg&) {}, "av.avi",
       "'" + Out("av.avi") + "' is an input file and cannot be written"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    e_.Reinitialize();
    OpenInput("av.avi");
    c.set(e_);
    // Set on purpose, so that the checks below can prove that both forced formats are cleared,
    // whether the open succeeds or is refused.
    e_.ForcedInputFormat = ff.av_find_input_format("avi");
    // A snapshot of the source, so the case that names the source as its output can prove that it
    // was not truncated.
    const std::string source = ReadFile(Out("av.avi"));
    // Recorded before the call, so each refusal is seen to leave the path exactly as it found it,
    // whether or not it existed.
    const bool existed = FileExists(Out(c.file));
    int r = OpenOutputFile(e_, Out(c.file), false);
    EXPECT_EQ(e_.ForcedOutputFormat, nullptr);
    EXPECT_EQ(e_.ForcedInputFormat, nullptr);
    if (c.error.empty()) {
      EXPECT_EQ(r, 1) << e_.LastError;
      continue;
    }
    EXPECT_EQ(r, -1);
    EXPECT_EQ(e_.LastError, c.error);
    EXPECT_EQ(e_.OutputFileCount, 0);
    EXPECT_EQ(e_.OutputCodecCount, 0);
    // After a refusal, slot 0 must hold no codec context, which shows that the partly built
    // streams were torn down.
    EXPECT_EQ(e_.OutputCodecContext(0, 0), nullptr);
    EXPECT_EQ(FileExists(Out(c.file)), existed);
    EXPECT_EQ(ReadFile(Out("av.avi")), source);
  }
}

TEST_F(OutputFileTest, AnExistingFileIsReplacedOnlyWhenTheHeaderIsWritten) {
  // The second name has no form in the legacy code set and goes through the
  // "unicode:utf8:" opener.
  UseLegacyLocale();
  ASSERT_TRUE(IsUnicodeUrl(LibraryFileName(Out("既存ｶﾅ.avi"))));
  for (const char* name : {"existing.avi", "既存ｶﾅ.avi"}) {
    SCOPED_TRACE(name);
    const std::string path = Out(name);
    // 100000 bytes is far larger than a header-only AVI, so a smaller file that holds no run of
    // x's shows it was replaced, and not just overwritten at the start.
    const std::string old(100000, 'x');
    WriteFile(path, old);

    // Created and dropped, as a test of the settings is: the file stays as it was.
    e_.Reinitialize();
    OpenInput("av.avi");
    // Opening alone writes nothing: the old content stays the same through the open and after
    // ReleaseResources.
    ASSERT_EQ(OpenOutputFile(e_, path, false), 1) << e_.LastError;
    EXPECT_EQ(ReadFile(path), old);
    e_.ReleaseResources();
    EXPECT_EQ(ReadFile(path), old);

    // Written: the file holds the new output only.
    e_.Reinitialize();
    OpenInput("av.avi");
    ASSERT_EQ(OpenOutputFile(e_, path, false), 1) << e_.LastError;
    OpenEncodersAndWriteHeader(400000, 128000);
    // The trailer closes the AVI, so the file read back below is complete.
    ASSERT_GE(ff.av_write_trailer(e_.OutputFiles[0]), 0);
    e_.ReleaseResources();
    const std::string now = ReadFile(path);
    EXPECT_EQ(now.substr(0, 4), "RIFF");
    EXPECT_LT(now.size(), old.size());
    EXPECT_EQ(now.find("xxxxxxxx"), std::string::npos);
  }
}

TEST_F(OutputFileTest, StreamStateIsConsumedAndAttached) {
  OpenInput("av.avi");
  // The key title appears twice; only the first value is expected to reach the file, and the count
  // is reset to 0 once it is used.
  e_.Metadata = {{"title", "first"}, {"title", "second"}, {"artist", "someone"}};
  e_.MetadataCount = 3;
  // 86400 seconds is exactly one day past the Unix epoch, which gives the creation_time checked
  // below.
  e_.RecordingTimestamp = 86400;
  e_.AudioLanguage = "chi";
  e_.VideoStreamCopy = true;
  // With the width cleared, the sample aspect checked below is worked out from the display aspect:
  // 16/9 times 3/4 gives 4/3.
  e_.FrameWidth = 0;
  e_.FrameAspectRatio = 16.0f / 9.0f;
  // The null filter passes packets through unchanged; it is here only to see the pending filter
  // list moved to file 0, stream 0.
  const AVBitStreamFilter* null = ff.av_bsf_get_by_name("null");
  ASSERT_NE(null, nullptr);
  AVBSFContext* bsf = nullptr;
  ASSERT_GE(ff.av_bsf_alloc(null, &bsf), 0);
  e_.VideoBitstreamFilters.emplace_back(bsf);
  ASSERT_EQ(OpenOutputFile(e_, Out("state.mkv"), false), 1) << e_.LastError;

  AVFormatContext* oc = e_.OutputFiles[0];
  EXPECT_STREQ(ff.av_dict_get(oc->metadata, "title", nullptr, 0)->value, "first");
  EXPECT_STREQ(ff.av_dict_get(oc->metadata, "artist", nullptr, 0)->value, "someone");
  EXPECT_EQ(e_.MetadataCount, 0);
  EXPECT_STREQ(ff.av_dict_get(oc->metadata, "creation_time", nullptr, 0)->value,
               "1970-01-02T00:00:00.000000Z");
  EXPECT_STREQ(ff.av_dict_get(oc->streams[1]->metadata, "language", nullptr, 0)->value, "chi");
  EXPECT_TRUE(e_.AudioLanguage.empty());
  // The copied video stream: marked, with three quarters of the frame aspect.
  EXPECT_TRUE(IsStreamCopy(e_, 0, 0));
  EXPECT_FALSE(IsStreamCopy(e_, 0, 1));
  EXPECT_FALSE(e_.VideoStreamCopy);
  EXPECT_EQ(oc->streams[0]->sample_aspect_ratio.num, 4);
  EXPECT_EQ(oc->streams[0]->sample_aspect_ratio.den, 3);
  EXPECT_EQ(e_.BitstreamFilters[0][0].size(), 1u);
  EXPECT_TRUE(e_.VideoBitstreamFilters.empty());
  EXPECT_EQ(e_.OutputCodecCount, 2);

  // "newaudio" adds a stream to the last output from the current state.
  e_.AudioCodecName = "mp2";
  // The new stream is built from the current option state: it uses AudioCodecName, then clears it,
  // and the codec count rises to 3.
  NewAudioStream(e_, oc);
  ASSERT_EQ(oc->nb_streams, 3u);
  EXPECT_EQ(e_.OutputCodecContext(0, 2)->codec_id, AV_CODEC_ID_MP2);
  EXPECT_EQ(e_.OutputCodecCount, 3);
  EXPECT_TRUE(e_.AudioCodecName.empty());
}

TEST_F(OutputFileTest, NewStreamOptionsNeedAnOutputFile) {
  // Each stream maker is called directly with no output, and each must throw the same message.
  for (auto create : {NewVideoStream, NewAudioStream, NewSubtitleStream}) {
    try {
      create(e_, nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const FFmpegException& x) {
      EXPECT_STREQ(x.what(), "At least one output file must be specified");
    }
  }
  // Through the option path as well, newaudio throws when no output file exists, and no output is
  // created.
  EXPECT_THROW(SetOption(e_, "newaudio", ""), FFmpegException);
  EXPECT_EQ(e_.OutputFileCount, 0);
}

TEST_F(OutputFileTest, OldEncoderNamesResolveThroughTheAliasTable) {
  const struct {
    const char* name;
    const char* encoder;  // null: none
  } cases[] = {
      {"libfaac", "aac"},
      {"mpeg4", "mpeg4"},
      {"libnosuchcodec", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // libfaac is expected to resolve to the library's aac encoder, while an unknown name gives
    // null instead of throwing.
    const AVCodec* codec = FindOutputEncoderByName(c.name, true);
    if (!c.encoder) {
      EXPECT_EQ(codec, nullptr);
      continue;
    }
    ASSERT_NE(codec, nullptr);
    EXPECT_STREQ(codec->name, c.encoder);
  }
  // The AMR-NB names stand for the engine's own encoder when the libraries have none.
  if (!ff.avcodec_find_encoder(AV_CODEC_ID_AMR_NB) && TAmrNbEncoder::Available()) {
    TEncoderChoice amr = ResolveEncoderName("libamr_nb");
    EXPECT_TRUE(amr.BuiltInAmrNb);
    EXPECT_EQ(amr.Id, AV_CODEC_ID_AMR_NB);
  }
}

}  // namespace
