// Every picture keeps its time: a source of one picture gives a picture of
// sensible length in every container, a still over sound lasts as long as
// the sound, and the last picture of a slow source keeps its whole
// duration in a faster output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "engine/output/output_file.h"
#include "libbinding/ffapi.h"
#include "tests/support/av_handles.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_dir.h"

namespace {

using qv_fixture::CheckAlloc;
using qv_fixture::CheckAv;

// Copies `from` into `to` keeping only its first `pictures` video packets,
// and all of its sound or none: a one-picture file, a still picture over
// music as disc menus store it, a clip whose sound outlasts its pictures.
void KeepFirstPictures(const std::string& from, const std::string& to, bool sound,
                       int pictures = 1) {
  AVFormatContext* in = nullptr;
  CheckAv(ff.avformat_open_input(&in, from.c_str(), nullptr, nullptr), "open " + from);
  TOpenedInputPtr inGuard(in);
  CheckAv(ff.avformat_find_stream_info(in, nullptr), "stream info");
  AVFormatContext* out = nullptr;
  CheckAv(ff.avformat_alloc_output_context2(&out, nullptr, nullptr, to.c_str()), "output");
  TOutputContextPtr outGuard(out);
  std::vector<int> index(in->nb_streams, -1);
  for (unsigned s = 0; s < in->nb_streams; ++s) {
    if (!sound && in->streams[s]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    index[s] = int(out->nb_streams);
    AVStream* st = CheckAlloc(ff.avformat_new_stream(out, nullptr), "stream");
    CheckAv(ff.avcodec_parameters_copy(st->codecpar, in->streams[s]->codecpar), "parameters");
    st->codecpar->codec_tag = 0;
    st->time_base = in->streams[s]->time_base;
  }
  CheckAv(ff.avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE), "open " + to);
  CheckAv(ff.avformat_write_header(out, nullptr), "header");
  TPacketPtr packet(ff.av_packet_alloc());
  int picturesWritten = 0;
  while (ff.av_read_frame(in, packet.get()) >= 0) {
    const AVStream* st = in->streams[packet->stream_index];
    const bool video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    const int to = index[std::size_t(packet->stream_index)];
    if (to >= 0 && (!video || picturesWritten < pictures)) {
      picturesWritten += video ? 1 : 0;
      packet->stream_index = to;
      ff.av_packet_rescale_ts(packet.get(), st->time_base, out->streams[to]->time_base);
      CheckAv(ff.av_interleaved_write_frame(out, packet.get()), "write");
    }
    ff.av_packet_unref(packet.get());
  }
  CheckAv(ff.av_write_trailer(out), "trailer");
}

class HeldPictureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    media_ = new TempDir;
    MakeMediaFile({.container = "mp4", .duration = 5.0, .audioCodec = "aac"}, Source("five.mp4"));
    KeepFirstPictures(Source("five.mp4"), Source("one.mp4"), false);
    KeepFirstPictures(Source("five.mp4"), Source("still.mkv"), true);
    KeepFirstPictures(Source("five.mp4"), Source("short.mkv"), true, 25);
    MakeMediaFile({.container = "avi", .duration = 5.0, .frameRateNum = 1, .audio = false},
                  Source("slow.avi"));
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }
  static std::string Source(const std::string& name) { return media_->File(name); }

  void SetUp() override {
    e.Reinitialize();
    e.OnLog = [this](TCustomFFmpeg&, int level, const std::string& text) {
      if (level <= 0) errors += text + "\n";
    };
  }
  void TearDown() override { e.ReleaseResources(); }

  TReadBack Convert(const std::string& source, const std::string& output,
                    const std::string& options) {
    const std::string path = out.File(output);
    EXPECT_TRUE(OpenInputFile(e, source)) << e.LastError;
    if (!options.empty()) ApplyOptionList(e, options, false);
    EXPECT_TRUE(OpenOutputFile(e, path)) << e.LastError;
    e.Start(false);
    EXPECT_FALSE(e.ExceptionRaised) << e.ExceptionMessage << errors;
    return ReadBack(path);
  }

  static TempDir* media_;
  TempDir out;
  TCustomFFmpeg e;
  std::string errors;
};

TempDir* HeldPictureTest::media_ = nullptr;

// The containers that carry video in the phone, web and desktop targets,
// with encoders they take.
struct TContainerCase {
  const char* output;
  const char* options;
};
constexpr TContainerCase kContainers[] = {
    {"p.mp4", "vcodec=mpeg4\nacodec=aac"},
    {"p.mov", "vcodec=mpeg4\nacodec=aac"},
    {"p.3gp", "vcodec=h263\ns=176x144\nacodec=aac\nar=22050"},
    {"p.mkv", "vcodec=mpeg4\nacodec=aac"},
    {"p.flv", "vcodec=flv\nacodec=aac\nar=44100"},
    {"p.wmv", "vcodec=wmv2\nacodec=wmav2\nar=44100"},
};

TEST_F(HeldPictureTest, OnePictureSourceGivesAPictureWithLength) {
  for (const TContainerCase& c : kContainers) {
    SCOPED_TRACE(c.output);
    SetUp();
    const TReadBack back = Convert(Source("one.mp4"), c.output, c.options);
    const TStreamReadBack* video = back.Find("video");
    ASSERT_NE(video, nullptr);
    EXPECT_GE(video->packets, 1);
    // One picture of the source's rate: 1/25 s.
    EXPECT_GE(video->duration, 0.039);
    EXPECT_TRUE(PictureAt(out.File(c.output), 0));
    TearDown();
  }
}

TEST_F(HeldPictureTest, StillOverSoundLastsAsLongAsTheSound) {
  for (const TContainerCase& c : kContainers) {
    SCOPED_TRACE(c.output);
    SetUp();
    const TReadBack back = Convert(Source("still.mkv"), c.output, c.options);
    const TStreamReadBack* video = back.Find("video");
    const TStreamReadBack* audio = back.Find("audio");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_NEAR(audio->duration, 5.0, 0.15);
    EXPECT_NEAR(video->startTime + video->duration, audio->startTime + audio->duration, 0.15);
    EXPECT_TRUE(PictureAt(out.File(c.output), 0));
    TearDown();
  }
}

// The Flash muxer writes sound only beside pictures: with the last picture
// held, the sound is kept whole.
TEST_F(HeldPictureTest, FlashOutputKeepsSoundThatOutlastsThePictures) {
  if (!HasEncoder("mp3")) GTEST_SKIP() << "no MP3 encoder";
  for (const char* source : {"still.mkv", "short.mkv"}) {
    SCOPED_TRACE(source);
    SetUp();
    const TReadBack back =
        Convert(Source(source), "p.swf", "vcodec=flv\nacodec=libmp3lame\nar=44100");
    const TStreamReadBack* audio = back.Find("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_NEAR(audio->duration, 5.0, 0.2);
    TearDown();
  }
}

// Elsewhere players hold the last picture while the sound plays on: a clip
// keeps the length of its pictures.
TEST_F(HeldPictureTest, PicturesOfAClipAreNotStretchedToItsSound) {
  const TReadBack back = Convert(Source("short.mkv"), "p.mkv", "vcodec=mpeg4\nacodec=aac");
  const TStreamReadBack* video = back.Find("video");
  ASSERT_NE(video, nullptr);
  EXPECT_NEAR(video->duration, 1.0, 0.05);
}

TEST_F(HeldPictureTest, LastPictureOfASlowSourceKeepsItsDuration) {
  const struct {
    const char* why;
    const char* output;
  } cases[] = {
      // Fixed-rate containers get copies at the output rate.
      {"fixed rate", "slow.avi"},
      // Containers of variable rate get one copy at the end.
      {"variable rate", "slow.mkv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    SetUp();
    const TReadBack back = Convert(Source("slow.avi"), c.output, "vcodec=mpeg4\nr=25");
    const TStreamReadBack* video = back.Find("video");
    ASSERT_NE(video, nullptr);
    EXPECT_NEAR(video->duration, 5.0, 0.1);
    TearDown();
  }
}

}  // namespace
