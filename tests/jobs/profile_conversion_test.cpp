// Every target profile with its preselected items converts a video file with
// stereo sound, and the output holds what the profile promises: container,
// codecs, picture size and rate, sample rate and channels. An independent
// media-information tool must read the output too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "converter/ffmpeg_vcl.h"
#include "engine/core/encoder_aliases.h"
#include "jobs/job_builder.h"
#include "jobs/source_duration.h"
#include "jobs/task_rebuild.h"
#include "libbinding/ffapi.h"
#include "profiles/option_dialog_model.h"
#include "profiles/option_mapping.h"
#include "profiles/profile_catalogue.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/media_info_tool.h"
#include "tests/support/packet_list.h"
#include "tests/support/picture_borders.h"
#include "tests/support/profile_job.h"
#include "tests/support/read_back.h"
#include "tests/support/shared_media.h"
#include "tests/support/temp_dir.h"

namespace {

struct TSize {
  int width = 0, height = 0;
};

// "352*288", "320*240 (…)": width, one separator, height, the rest ignored.
std::optional<TSize> ParseSize(const std::string& item) {
  int w = 0, h = 0;
  char separator = 0;
  if (std::sscanf(item.c_str(), "%d%c%d", &w, &separator, &h) == 3 && w > 0 && h > 0)
    return TSize{w, h};
  return std::nullopt;
}

std::optional<int> ParseInt(const std::string& text) {
  if (text.empty() || text == "AUTO") return std::nullopt;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || v <= 0) return std::nullopt;
  return int(v);
}

// The codec name the libraries give a stream written by that encoder.
std::string CodecNameOfEncoder(const std::string& encoder) {
  const TEncoderChoice choice = ResolveEncoderName(encoder);
  if (choice.BuiltInAmrNb) return "amr_nb";
  return choice.Codec ? ff.avcodec_get_name(choice.Codec->id) : "";
}

// Demuxer names that read each output extension back.
constexpr std::pair<std::string_view, std::string_view> kDemuxers[] = {
    {"avi", "avi"},       {"mp4", "mov"},  {"m4a", "mov"},      {"3gp", "mov"},  {"3g2", "mov"},
    {"mov", "mov"},       {"flv", "flv"},  {"mkv", "matroska"}, {"mpg", "mpeg"}, {"vob", "mpeg"},
    {"dat", "mpeg"},      {"wmv", "asf"},  {"asf", "asf"},      {"wma", "asf"},  {"mp3", "mp3"},
    {"mp2", "mp3"},       {"wav", "wav"},  {"ac3", "ac3"},      {"ogg", "ogg"},  {"flac", "flac"},
    {"rm", "rm"},         {"swf", "swf"},  {"amr", "amr"},      {"aac", "aac"},  {"m4v", "m4v"},
    {"webm", "matroska"}, {"opus", "ogg"},
};

std::string_view DemuxerFor(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (const auto& [e, d] : kDemuxers)
    if (e == ext) return d;
  return {};
}

// Runs the media-information tool on the file: "format|videos|audios", or
// nothing when the tool is missing.
std::optional<std::string> MediaInfoSummary(const std::string& path) {
  return MediaInfoText(path, "General;%Format%|%VideoCount%|%AudioCount%");
}

// A player shows the output's picture in the source's shape: the frame's
// display aspect is the source's, or the picture sits inside black borders
// in its own shape.
void ExpectUndistorted(const std::string& output, const TStreamReadBack& video,
                       double sourceAspect) {
  const double frameAspect = video.width * video.sampleAspect / video.height;
  if (std::abs(frameAspect / sourceAspect - 1) <= 0.02) return;
  const TFramePtr picture = PictureAt(output, 1);
  ASSERT_TRUE(picture) << output;
  const TPictureBorders b = MeasureBlackBorders(picture.get());
  ASSERT_GT(b.Top + b.Bottom + b.Left + b.Right, 0)
      << "display aspect " << frameAspect << " for a source of " << sourceAspect;
  const double shown = (picture->width - b.Left - b.Right) * video.sampleAspect /
                       (picture->height - b.Top - b.Bottom);
  EXPECT_NEAR(shown / sourceAspect, 1.0, 0.04)
      << "borders " << b.Top << "," << b.Bottom << "," << b.Left << "," << b.Right;
}

// One source clip for all conversions of the suite.
class SourceClipTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    dir_ = new TempDir;
    source_ = dir_->File("clip.avi");
    TFixtureSpec spec;
    spec.container = "avi";
    spec.duration = 1.0;
    spec.width = 352;
    spec.height = 288;
    spec.audioCodec = "mp2";
    spec.sampleRate = 44100;
    spec.channels = 2;
    MakeMediaFile(spec, source_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static TempDir* dir_;
  static std::string source_;
};

TempDir* SourceClipTest::dir_ = nullptr;
std::string SourceClipTest::source_;

class ProfileConversionTest : public SourceClipTest, public ::testing::WithParamInterface<int> {};

// RunProfileJob, then checks the output against the choices.
void ConvertAndCheck(int profile, const std::string& source, const std::string& out,
                     std::string_view audioEncoder, std::string_view videoEncoder = {},
                     std::string* outputName = nullptr) {
  SCOPED_TRACE(std::string(Profile(profile).Caption));
  TOptionSettings s;
  std::string output;
  RunProfileJob(profile, source, out, audioEncoder, videoEncoder, s, output, nullptr);
  if (::testing::Test::HasFatalFailure()) return;
  TFFmpegVCL reader;
  const std::optional<double> sourceAspect = ReadSourceDisplayAspect(reader, source);
  ASSERT_TRUE(sourceAspect);
  if (outputName) *outputName = output;
  const TReadBack back = ReadBack(output);
  const TReadBack sourceBack = ReadBack(source);
  // A copied stream keeps the source's codec.
  auto expectedCodec = [&](const std::string& encoder, const char* type) {
    if (encoder != "copy") return CodecNameOfEncoder(encoder);
    const TStreamReadBack* original = sourceBack.Find(type);
    return original ? original->codec : std::string("(none in the source)");
  };
  if (std::string_view demuxer = DemuxerFor(output); !demuxer.empty()) {
    EXPECT_NE(back.container.find(demuxer), std::string::npos) << back.container;
  }

  const TStreamReadBack* video = back.Find("video");
  const TStreamReadBack* audio = back.Find("audio");
  ASSERT_NE(audio, nullptr);
  if (s.AudioOnly) {
    EXPECT_EQ(video, nullptr);
  } else {
    ASSERT_NE(video, nullptr);
    if (!s.VideoCodec.empty()) {
      EXPECT_EQ(video->codec, expectedCodec(s.VideoCodec, "video"));
    }
    if (!s.Target.empty()) {
      EXPECT_EQ(video->codec, s.Target == "vcd" ? "mpeg1video" : "mpeg2video");
    }
    if (std::optional<TSize> size = ParseSize(s.FrameSize); size && s.Target.empty()) {
      EXPECT_EQ(video->width, size->width);
      EXPECT_EQ(video->height, size->height);
    }
    if (!s.Target.empty()) {
      // The disc presets are PAL for a 25 fps source.
      const TSize disc = s.Target == "vcd"    ? TSize{352, 288}
                         : s.Target == "svcd" ? TSize{480, 576}
                                              : TSize{720, 576};
      EXPECT_EQ(video->width, disc.width);
      EXPECT_EQ(video->height, disc.height);
      EXPECT_NE(output.find("_PAL.mpg"), std::string::npos) << output;
    }
    ExpectUndistorted(output, *video, *sourceAspect);
    if (!s.FrameRate.empty() && s.Target.empty()) {
      const double rate = std::atof(s.FrameRate.c_str());
      if (rate > 0) {
        EXPECT_NEAR(video->frameRate, rate, rate * 0.01);
      }
    }
  }
  if (s.Target == "dvd") {
    // A DVD carries MPEG layer II or AC-3 sound, whatever encoder was named.
    EXPECT_TRUE(audio->codec == "mp2" || audio->codec == "ac3") << audio->codec;
  } else if (!s.AudioCodec.empty() && s.AudioCodec != "AUTO") {
    EXPECT_EQ(audio->codec, expectedCodec(s.AudioCodec, "audio"));
  }
  if (std::optional<int> rate = ParseInt(s.SampleRate)) {
    EXPECT_EQ(audio->sampleRate, *rate);
  }
  if (std::optional<int> channels = ParseInt(s.Channels)) {
    EXPECT_EQ(audio->channels, *channels);
  }
  EXPECT_GT(audio->duration, 0.5);

  if (std::optional<std::string> info = MediaInfoSummary(output)) {
    // "format|videos|audios"; the tool counts a Flash file's video twice.
    const auto first = info->find('|');
    const auto second = info->find('|', first + 1);
    ASSERT_NE(second, std::string::npos) << *info;
    EXPECT_GT(first, 0u) << "no container format: " << *info;
    const std::string videos = info->substr(first + 1, second - first - 1);
    EXPECT_EQ(videos.empty(), s.AudioOnly) << *info;
    EXPECT_EQ(info->substr(second + 1), "1") << *info;
  }
}

TEST_P(ProfileConversionTest, PreselectedItemsGiveWhatTheProfilePromises) {
  const int profile = GetParam();
  ConvertAndCheck(profile, source_, dir_->File("out" + std::to_string(profile)), "");
}

INSTANTIATE_TEST_SUITE_P(AllProfiles, ProfileConversionTest,
                         ::testing::Range(1, ProfileCount() + 1));

// A wide source keeps its shape through every profile with its
// preselected items (the discs as 16:9 or, on VCD, 4:3 with borders).
class WideSourceTest : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    dir_ = new TempDir;
    source_ = dir_->File("wide.avi");
    MakeMediaFile({.container = "avi",
                   .duration = 1.0,
                   .width = 320,
                   .height = 180,
                   .sampleRate = 44100,
                   .channels = 2},
                  source_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static TempDir* dir_;
  static std::string source_;
};

TempDir* WideSourceTest::dir_ = nullptr;
std::string WideSourceTest::source_;

TEST_P(WideSourceTest, PreselectedItemsKeepTheShape) {
  const int profile = GetParam();
  ConvertAndCheck(profile, source_, dir_->File("wide" + std::to_string(profile)), "");
}

INSTANTIATE_TEST_SUITE_P(AllProfiles, WideSourceTest, ::testing::Range(1, ProfileCount() + 1));

// A portrait phone recording (stored landscape, with a display matrix that
// turns it) comes out upright: the profiles that keep the source's size give
// a tall picture, and no player is asked to turn it again.
class PortraitSourceTest : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    dir_ = new TempDir;
    source_ = dir_->File("phone.mp4");
    MakeMediaFile({.container = "mp4",
                   .duration = 1.0,
                   .width = 320,
                   .height = 180,
                   .displayRotation = 90,
                   .audioCodec = "aac"},
                  source_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static TempDir* dir_;
  static std::string source_;
};

TempDir* PortraitSourceTest::dir_ = nullptr;
std::string PortraitSourceTest::source_;

TEST_P(PortraitSourceTest, PictureComesOutUpright) {
  const int profile = GetParam();
  std::string output;
  ConvertAndCheck(profile, source_, dir_->File("portrait" + std::to_string(profile)), "", {},
                  &output);
  if (HasFailure()) return;
  const TReadBack back = ReadBack(output);
  const TStreamReadBack* video = back.Find("video");
  ASSERT_NE(video, nullptr);
  EXPECT_FALSE(video->displayMatrix);
  EXPECT_FALSE(video->rotateTag);
  EXPECT_LT(video->width * video->sampleAspect, video->height);
}

// 1 and 16 keep the source's size, 8 has a fixed one.
INSTANTIATE_TEST_SUITE_P(SizeChoices, PortraitSourceTest, ::testing::Values(1, 16, 8));

// The phone profiles offer AMR-NB sound, which this build of the codec
// libraries cannot encode on its own.
class AmrProfileTest : public SourceClipTest, public ::testing::WithParamInterface<int> {};

TEST_P(AmrProfileTest, AmrChoiceGivesAmrNbSound) {
  const int profile = GetParam();
  ConvertAndCheck(profile, source_, dir_->File("amr" + std::to_string(profile)), "AMR音频编码器");
}

INSTANTIATE_TEST_SUITE_P(PhoneProfiles, AmrProfileTest, ::testing::Values(10, 11, 12, 13));

// Video encoders the MP4-family profiles offer whose tag or codec the MP4
// muxer refuses as such.
struct TVideoChoice {
  int profile;
  const char* encoder;
};

class VideoChoiceTest : public SourceClipTest,
                        public ::testing::WithParamInterface<TVideoChoice> {};

TEST_P(VideoChoiceTest, OfferedEncoderConverts) {
  const TVideoChoice c = GetParam();
  ConvertAndCheck(c.profile, source_, dir_->File("video" + std::to_string(c.profile) + c.encoder),
                  "", c.encoder);
}

INSTANTIATE_TEST_SUITE_P(Mp4Family, VideoChoiceTest,
                         ::testing::Values(TVideoChoice{4, "XviD 视频压缩器1"},
                                           TVideoChoice{4, "Divx 5 视频压缩器"},
                                           TVideoChoice{12, "H263高清视频压缩器"}));

// Sources the encoders or the discs cannot take as they are: the engine
// mixes the sound down, scales the picture and keeps the packets small.
struct TDemandingSource {
  const char* name;
  TFixtureSpec spec;
  int profile;
};

void PrintTo(const TDemandingSource& c, std::ostream* os) { *os << c.name; }

class DemandingSourceTest : public ::testing::TestWithParam<TDemandingSource> {
 protected:
  static void SetUpTestSuite() { EnsureLibrariesLoaded(); }
};

TEST_P(DemandingSourceTest, Converts) {
  const TDemandingSource& c = GetParam();
  TempDir dir;
  const std::string source = dir.File(std::string(c.name) + ".avi");
  MakeMediaFile(c.spec, source);
  std::string output;
  ConvertAndCheck(c.profile, source, dir.File("out"), "", {}, &output);
  if (HasFailure()) return;
  const TReadBack back = ReadBack(output);
  const TStreamReadBack* audio = back.Find("audio");
  ASSERT_NE(audio, nullptr);
  EXPECT_LE(audio->channels, 2);
  EXPECT_GE(back.Find("video")->packets, int(c.spec.duration * 25) - 2);
}

// 5.1 sound: MP2, MP3 and the discs take stereo at most. Grainy 720x576:
// RealVideo 1 frames of that size outgrow the RealMedia packet limit; 1920x1080
// has more macroblocks than RealVideo 1 can number.
INSTANTIATE_TEST_SUITE_P(Sources, DemandingSourceTest,
                         ::testing::Values(TDemandingSource{"surround_dvd",
                                                            {.container = "avi",
                                                             .width = 352,
                                                             .height = 288,
                                                             .audioCodec = "ac3",
                                                             .sampleRate = 48000,
                                                             .channels = 6,
                                                             .audioBitRate = 384000},
                                                            23},
                                           TDemandingSource{"surround_svcd",
                                                            {.container = "avi",
                                                             .width = 352,
                                                             .height = 288,
                                                             .audioCodec = "ac3",
                                                             .sampleRate = 48000,
                                                             .channels = 6,
                                                             .audioBitRate = 384000},
                                                            24},
                                           TDemandingSource{"pal_rm",
                                                            {.container = "avi",
                                                             .width = 720,
                                                             .height = 576,
                                                             .videoBitRate = 8000000,
                                                             .grain = 16},
                                                            19},
                                           TDemandingSource{"hd_rm",
                                                            {.container = "avi",
                                                             .duration = 0.5,
                                                             .width = 1920,
                                                             .height = 1080,
                                                             .videoBitRate = 8000000,
                                                             .grain = 8},
                                                            19}),
                         [](const auto& info) { return std::string(info.param.name); });

// Copies the source's streams into an AVI file with a sound track first
// whose decoder refuses to open: Sonic, which the libraries decode only as
// an experimental feature. Its packets are filler.
void WriteWithUndecodableTrack(const std::string& source, const std::string& path) {
  AVFormatContext* in = nullptr;
  ASSERT_GE(ff.avformat_open_input(&in, source.c_str(), nullptr, nullptr), 0);
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
      in, [](AVFormatContext* c) { ff.avformat_close_input(&c); });
  ASSERT_GE(ff.avformat_find_stream_info(in, nullptr), 0);
  AVFormatContext* oc = nullptr;
  ASSERT_GE(ff.avformat_alloc_output_context2(&oc, nullptr, "avi", path.c_str()), 0);
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> output(
      oc, [](AVFormatContext* c) { ff.avformat_free_context(c); });
  AVStream* video = nullptr;
  std::vector<AVStream*> copies;
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream* st = ff.avformat_new_stream(oc, nullptr);
    ASSERT_NE(st, nullptr);
    ASSERT_GE(ff.avcodec_parameters_copy(st->codecpar, in->streams[i]->codecpar), 0);
    st->codecpar->codec_tag = 0;
    st->time_base = in->streams[i]->time_base;
    copies.push_back(st);
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !video) {
      video = st;
      // The refused track right after the picture, before any good one.
      AVStream* sonic = ff.avformat_new_stream(oc, nullptr);
      ASSERT_NE(sonic, nullptr);
      sonic->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
      sonic->codecpar->codec_id = AV_CODEC_ID_SONIC;
      sonic->codecpar->sample_rate = 44100;
      ff.av_channel_layout_default(&sonic->codecpar->ch_layout, 2);
      sonic->codecpar->bit_rate = 128000;
      sonic->time_base = {1, 44100};
    }
  }
  ASSERT_NE(video, nullptr);
  const int sonicIndex = video->index + 1;
  ASSERT_GE(ff.avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(ff.avformat_write_header(oc, nullptr), 0);
  const AVRational sonicBase = oc->streams[sonicIndex]->time_base;
  TPacketPtr packet(ff.av_packet_alloc());
  for (int n = 0; n < 40; ++n) {
    ASSERT_GE(ff.av_new_packet(packet.get(), 400), 0);
    std::fill_n(packet->data, 400, std::uint8_t(n));
    packet->stream_index = sonicIndex;
    packet->pts = packet->dts = ff.av_rescale_q(n * 1152, {1, 44100}, sonicBase);
    packet->duration = ff.av_rescale_q(1152, {1, 44100}, sonicBase);
    ASSERT_GE(ff.av_interleaved_write_frame(oc, packet.get()), 0);
  }
  while (ff.av_read_frame(in, packet.get()) >= 0) {
    AVStream* to = copies[packet->stream_index];
    ff.av_packet_rescale_ts(packet.get(), in->streams[packet->stream_index]->time_base,
                            to->time_base);
    packet->stream_index = to->index;
    packet->pos = -1;
    ASSERT_GE(ff.av_interleaved_write_frame(oc, packet.get()), 0);
  }
  ASSERT_GE(ff.av_write_trailer(oc), 0);
  ff.avio_closep(&oc->pb);
}

// A sound track that cannot be decoded is left out with a line naming it;
// the rest converts, also when it is the only sound of the file.
struct TRefusedTrack {
  const char* name;
  bool goodSound;  // a decodable sound track follows the refused one
};

void PrintTo(const TRefusedTrack& c, std::ostream* os) { *os << c.name; }

class RefusedTrackTest : public ::testing::TestWithParam<TRefusedTrack> {
 protected:
  static void SetUpTestSuite() { EnsureLibrariesLoaded(); }
};

TEST_P(RefusedTrackTest, RestConverts) {
  const TRefusedTrack& c = GetParam();
  TempDir dir;
  const std::string plain = dir.File("plain.avi");
  MakeMediaFile({.container = "avi", .width = 352, .height = 288, .audio = c.goodSound}, plain);
  const std::string source = dir.File(std::string(c.name) + ".avi");
  WriteWithUndecodableTrack(plain, source);
  if (HasFatalFailure()) return;

  TOptionSettings s;
  std::string output;
  std::vector<std::string> lines;
  RunProfileJob(1, source, dir.File("out"), "", {}, s, output, &lines);
  if (HasFatalFailure()) return;
  const TReadBack back = ReadBack(output);
  const TStreamReadBack* video = back.Find("video");
  ASSERT_NE(video, nullptr);
  EXPECT_GE(video->packets, 23);
  const TStreamReadBack* audio = back.Find("audio");
  EXPECT_EQ(audio != nullptr, c.goodSound);
  if (audio) {
    EXPECT_EQ(audio->codec, "mp3");
    EXPECT_GT(audio->duration, 0.5);
  }
  const bool named = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("stream #1 (Audio, sonic)") != std::string::npos &&
           l.find("left out") != std::string::npos;
  });
  EXPECT_TRUE(named) << ::testing::PrintToString(lines);
}

INSTANTIATE_TEST_SUITE_P(Tracks, RefusedTrackTest,
                         ::testing::Values(TRefusedTrack{"only_sound", false},
                                           TRefusedTrack{"before_good_sound", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Profiles of today's formats ------------------------------------------

// The top-level boxes of an MP4 file, in file order ("ftyp", "moov", "mdat" …).
std::vector<std::string> TopLevelBoxes(const std::string& path) {
  std::vector<std::string> boxes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return boxes;
  std::int64_t at = 0;
  unsigned char head[16];
  while (std::fseek(f, long(at), SEEK_SET) == 0 && std::fread(head, 1, 8, f) == 8) {
    std::uint64_t size =
        (std::uint64_t(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
    boxes.emplace_back(reinterpret_cast<const char*>(head + 4), 4);
    if (size == 1) {
      if (std::fread(head + 8, 1, 8, f) != 8) break;
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
    }
    if (size < 8) break;  // 0: to the end of the file
    at += std::int64_t(size);
  }
  std::fclose(f);
  return boxes;
}

bool FileHolds(const std::string& path, std::string_view text) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string bytes;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  std::fclose(f);
  return bytes.find(text) != std::string::npos;
}

// A 2 s 320x240 clip with 44.1 kHz stereo sound, so that a 48 kHz output
// shows a resampling.
class TodayFormatTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    dir_ = new TempDir;
    source_ = dir_->File("clip.avi");
    MakeMediaFile({.container = "avi",
                   .duration = 2.0,
                   .width = 320,
                   .height = 240,
                   .sampleRate = 44100,
                   .channels = 2,
                   .grain = 24},
                  source_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static TempDir* dir_;
  static std::string source_;
};
TempDir* TodayFormatTest::dir_ = nullptr;
std::string TodayFormatTest::source_;

struct TTodayCase {
  int profile;
  std::string_view videoEncoder;  // empty: the preselected item
  std::string_view demuxer;       // part of the demuxer name that reads it back
  std::string_view video;         // codec; empty: no video stream
  std::string_view audio;
  int sampleRate;  // 0: the source's 44100 kept
  bool hvc1;       // HEVC marked "hvc1" (not "hev1")
  bool moovFirst;  // MP4 index before the media data
};

// Every encoder an option item names exists in the loaded libraries (or has
// the engine's stand-in for an old name) and makes pictures or sound as its
// item promises: an item naming an encoder no build has fails only when a
// user picks it.
TEST(EncoderItems, EveryNamedEncoderExists) {
  EnsureLibrariesLoaded();
  std::vector<std::pair<std::string_view, AVMediaType>> names;
  for (const TVideoEncoderMapping& row : VideoEncoderMappings())
    names.push_back({row.VideoCodec, AVMEDIA_TYPE_VIDEO});
  for (const TTextMapping& row : AudioEncoderMappings())
    names.push_back({row.Value, AVMEDIA_TYPE_AUDIO});
  int checked = 0;
  for (const auto& [name, type] : names) {
    // Empty: the container's default; "AUTO" and "copy" name no encoder.
    if (name.empty() || name == "AUTO" || name == "copy") continue;
    ++checked;
    const TEncoderChoice choice = ResolveEncoderName(std::string(name));
    ASSERT_TRUE(choice.Found()) << name;
    if (choice.Codec) {
      EXPECT_EQ(choice.Codec->type, type) << name;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST_F(TodayFormatTest, EachProfileWritesItsContainerAndCodecs) {
  const TTodayCase cases[] = {
      // MP4 for players of every system: index in front.
      {39, "", "mp4", "hevc", "aac", 0, true, true},
      {42, "", "mp4", "h264", "aac", 0, false, true},
      // Opus runs at 48 kHz whatever the source's rate.
      {40, "", "webm", "vp9", "opus", 48000, false, false},
      {41, "", "matroska", "av1", "opus", 48000, false, false},
      {41, "AV1视频压缩器(libaom)", "matroska", "av1", "opus", 48000, false, false},
      {44, "", "ogg", "", "opus", 48000, false, false},
  };
  int n = 0;
  for (const TTodayCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.profile) + " " + std::string(c.videoEncoder));
    TOptionSettings s;
    std::string output;
    RunProfileJob(c.profile, source_, dir_->File("today" + std::to_string(n++)), "", c.videoEncoder,
                  s, output, nullptr);
    if (HasFatalFailure()) return;
    const TReadBack back = ReadBack(output);
    EXPECT_NE(back.container.find(c.demuxer), std::string::npos) << back.container;
    const TStreamReadBack* video = back.Find("video");
    if (c.video.empty()) {
      EXPECT_EQ(video, nullptr);
    } else {
      ASSERT_NE(video, nullptr);
      EXPECT_EQ(video->codec, c.video);
      EXPECT_EQ(video->width, 320);
      EXPECT_EQ(video->height, 240);
      EXPECT_NEAR(video->frameRate, 25, 0.1);
    }
    const TStreamReadBack* audio = back.Find("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->codec, c.audio);
    EXPECT_EQ(audio->sampleRate, c.sampleRate ? c.sampleRate : 44100);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_GT(audio->duration, 1.5);
    EXPECT_EQ(FileHolds(output, "hvc1"), c.hvc1);
    if (c.moovFirst) {
      const std::vector<std::string> boxes = TopLevelBoxes(output);
      const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
      const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
      ASSERT_NE(moov, boxes.end()) << ::testing::PrintToString(boxes);
      ASSERT_NE(mdat, boxes.end()) << ::testing::PrintToString(boxes);
      EXPECT_LT(moov - boxes.begin(), mdat - boxes.begin()) << ::testing::PrintToString(boxes);
    }
  }
}

// Each encoder's constant-quality mode is reached: the item that saves space
// gives a clearly smaller file than the high-quality one.
TEST_F(TodayFormatTest, SpaceSavingQualityGivesASmallerFileThanHighQuality) {
  const std::pair<int, std::string_view> cases[] = {
      {39, ""}, {40, ""}, {41, ""}, {42, ""}, {41, "AV1视频压缩器(libaom)"},
  };
  int n = 0;
  for (const auto& [profile, encoder] : cases) {
    SCOPED_TRACE(std::to_string(profile) + " " + std::string(encoder));
    std::int64_t sizes[2] = {};
    const std::string_view items[2] = {"高画质", "节省空间"};
    for (int i = 0; i < 2; ++i) {
      TOptionSettings s;
      std::string output;
      RunProfileJob(profile, source_, dir_->File("quality" + std::to_string(n++)), "", encoder, s,
                    output, nullptr, items[i]);
      if (HasFatalFailure()) return;
      EXPECT_EQ(s.VideoBitRate, kBitRateNotSet);
      EXPECT_NE(s.EncoderOptions.find("crf="), std::string::npos) << s.EncoderOptions;
      sizes[i] = std::int64_t(std::filesystem::file_size(output));
      // x264 and x265 write their settings into the stream: constant quality.
      if ((profile == 39 || profile == 42) && encoder.empty()) {
        EXPECT_TRUE(FileHolds(output, "rc=crf")) << output;
      }
    }
    EXPECT_LT(sizes[1] * 10, sizes[0] * 8) << "high " << sizes[0] << ", space saving " << sizes[1];
  }
}

// The height items limit the size and never enlarge a smaller source.
TEST_F(TodayFormatTest, HeightItemsNeverEnlarge) {
  TempDir dir;
  const std::string large = dir.File("large.avi");
  MakeMediaFile({.container = "avi",
                 .duration = 0.4,
                 .width = 1280,
                 .height = 720,
                 .sampleRate = 44100,
                 .channels = 2},
                large);
  struct TCase {
    bool large;
    std::string_view item;
    int width, height;
  } const cases[] = {
      {false, "480p (不放大)", 320, 240},
      {false, "2160p (不放大)", 320, 240},
      {true, "720p (不放大)", 1280, 720},
      {true, "480p (不放大)", 854, 480},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.item) + (c.large ? " large" : " small"));
    TOptionSettings s;
    std::string output;
    RunProfileJob(42, c.large ? large : source_, dir.File("size" + std::to_string(n++)), "", "", s,
                  output, nullptr, {}, c.item);
    if (HasFatalFailure()) return;
    const TReadBack back = ReadBack(output);
    const TStreamReadBack* video = back.Find("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->width, c.width);
    EXPECT_EQ(video->height, c.height);
    EXPECT_NEAR(video->width * video->sampleAspect / video->height, double(c.width) / c.height,
                0.01);
  }
}

// A source of more than 8 bits keeps its depth with H.265 and AV1 (in the
// encoder's format nearest the source's); H.264 is written at 8-bit 4:2:0,
// which every player decodes.
TEST_F(TodayFormatTest, DeepSourceKeepsItsDepthExceptWithH264) {
  TempDir dir;
  const struct {
    std::string_view source;
    int profile;
    std::string_view format;
  } cases[] = {
      {"yuv420p10le", 39, "yuv420p10le"},
      {"yuv420p10le", 41, "yuv420p10le"},
      {"yuv420p10le", 42, "yuv420p"},
      // SVT-AV1 codes 4:2:0 only: the depth stays, the colour is halved.
      {"yuv422p10le", 39, "yuv422p10le"},
      {"yuv422p10le", 41, "yuv420p10le"},
      {"yuv422p10le", 42, "yuv420p"},
  };
  int n = 0;
  for (const auto& [sourceFormat, profile, format] : cases) {
    SCOPED_TRACE(std::string(sourceFormat) + " " + std::to_string(profile));
    const std::string deep = dir.File(std::string(sourceFormat) + ".mkv");
    if (!std::filesystem::exists(deep))
      MakeMediaFile({.container = "matroska",
                     .duration = 0.4,
                     .videoCodec = "ffv1",
                     .width = 320,
                     .height = 240,
                     .pixelFormat = std::string(sourceFormat),
                     .sampleRate = 48000,
                     .channels = 2},
                    deep);
    TOptionSettings s;
    std::string output;
    RunProfileJob(profile, deep, dir.File("deep" + std::to_string(n++)), "", "", s, output,
                  nullptr);
    if (HasFatalFailure()) return;
    const TReadBack back = ReadBack(output);
    const TStreamReadBack* video = back.Find("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->format, format);
  }
}

// The mean of the first picture's luma samples, in 8-bit steps.
double MeanLuma(const std::string& path) {
  const TFramePtr picture = PictureAt(path);
  if (!picture) return -1;
  const AVPixFmtDescriptor* d = ff.av_pix_fmt_desc_get(AVPixelFormat(picture->format));
  const int shift = d->comp[0].depth - 8;
  double sum = 0;
  for (int y = 0; y < picture->height; ++y)
    for (int x = 0; x < picture->width; ++x)
      sum += d->comp[0].depth > 8 ? double(reinterpret_cast<const std::uint16_t*>(
                                               picture->data[0] + y * picture->linesize[0])[x] >>
                                           shift)
                                  : picture->data[0][y * picture->linesize[0] + x];
  return sum / (double(picture->width) * picture->height);
}

// An HDR10 source keeps its description (and 10 bits) with H.265 and AV1;
// H.264's 8-bit pictures are tone-mapped to SDR: unlike the same numbers
// taken as SDR, and described as BT.709.
TEST_F(TodayFormatTest, HdrSourceStaysHdrOrIsToneMapped) {
  TempDir dir;
  const std::string hdr = dir.File("hdr10.mkv"), sdr = dir.File("sdr.mkv");
  for (const bool isHdr : {true, false})
    MakeMediaFile({.container = "matroska",
                   .duration = 0.4,
                   .videoCodec = "ffv1",
                   .width = 320,
                   .height = 240,
                   .pixelFormat = "yuv420p10le",
                   .colorPrimaries = isHdr ? AVCOL_PRI_BT2020 : 0,
                   .colorTransfer = isHdr ? AVCOL_TRC_SMPTE2084 : 0,
                   .colorSpace = isHdr ? AVCOL_SPC_BT2020_NCL : 0,
                   .sampleRate = 48000,
                   .channels = 2},
                  isHdr ? hdr : sdr);
  for (int profile : {39, 41}) {
    SCOPED_TRACE(profile);
    TOptionSettings s;
    std::string output;
    RunProfileJob(profile, hdr, dir.File("keep" + std::to_string(profile)), "", "", s, output,
                  nullptr);
    if (HasFatalFailure()) return;
    const TReadBack back = ReadBack(output);
    const TStreamReadBack* video = back.Find("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->format, "yuv420p10le");
    EXPECT_EQ(video->colorTransfer, AVCOL_TRC_SMPTE2084);
    EXPECT_EQ(video->colorPrimaries, AVCOL_PRI_BT2020);
  }
  std::string outputs[2];
  for (int i = 0; i < 2; ++i) {
    TOptionSettings s;
    RunProfileJob(42, i == 0 ? hdr : sdr, dir.File("sdr" + std::to_string(i)), "", "", s,
                  outputs[i], nullptr);
    if (HasFatalFailure()) return;
  }
  const TReadBack back = ReadBack(outputs[0]);
  const TStreamReadBack* video = back.Find("video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->format, "yuv420p");
  EXPECT_EQ(video->colorTransfer, AVCOL_TRC_BT709);
  EXPECT_EQ(video->colorPrimaries, AVCOL_PRI_BT709);
  EXPECT_GT(std::abs(MeanLuma(outputs[0]) - MeanLuma(outputs[1])), 10);
}

// Every stream of the source is in the output with the same packet payloads,
// in the same order; streams of one kind pair up in their order.
void ExpectSamePayloads(const std::string& source, const std::string& output) {
  const std::vector<TStreamPackets> in = ReadPackets(source);
  const std::vector<TStreamPackets> out = ReadPackets(output);
  ASSERT_EQ(out.size(), in.size());
  std::map<std::string, int> seen;
  for (std::size_t i = 0; i < in.size(); ++i) {
    SCOPED_TRACE(in[i].type + " " + std::to_string(i));
    // The container may list the streams in another order.
    int skip = seen[in[i].type]++;
    const auto same = std::find_if(out.begin(), out.end(), [&](const TStreamPackets& o) {
      return o.type == in[i].type && skip-- == 0;
    });
    ASSERT_NE(same, out.end());
    EXPECT_EQ(same->codec, in[i].codec);
    ASSERT_EQ(same->packets.size(), in[i].packets.size());
    for (std::size_t k = 0; k < in[i].packets.size(); ++k) {
      EXPECT_EQ(same->packets[k].size, in[i].packets[k].size) << k;
      EXPECT_EQ(same->packets[k].hash, in[i].packets[k].hash) << k;
    }
  }
}

// Re-wrapping copies every packet as it is.
TEST_F(TodayFormatTest, RewrappingCopiesEveryPacket) {
  TempDir dir;
  const struct {
    std::string_view name;
    TFixtureSpec spec;
    std::string_view extension;  // MP4 where every stream fits it
  } cases[] = {
      {"h264.mp4",
       {.container = "mp4",
        .duration = 1.0,
        .videoCodec = "libx264",
        .width = 320,
        .height = 240,
        .audioCodec = "aac",
        .sampleRate = 48000,
        .channels = 2},
       ".mp4"},
      // A transport stream's tags are stream types that mean other codecs
      // in Matroska's tables: they must not travel along.
      {"mpeg2.ts",
       {.container = "mpegts",
        .duration = 1.0,
        .videoCodec = "mpeg2video",
        .width = 320,
        .height = 240,
        .audioCodec = "mp2",
        .sampleRate = 48000,
        .channels = 2},
       ".mkv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir.File(std::string(c.name));
    MakeMediaFile(c.spec, source);
    TOptionSettings s;
    std::string output;
    RunProfileJob(43, source, dir.File("out_" + std::string(c.name)), "", "", s, output, nullptr);
    if (HasFatalFailure()) return;
    EXPECT_EQ(std::filesystem::path(output).extension(), c.extension);
    ExpectSamePayloads(source, output);
  }
}

// Text subtitles are copied too, not converted to another subtitle format.
TEST_F(TodayFormatTest, RewrappingCopiesSubtitles) {
  QV_SHARED_MEDIA_OR_SKIP(media);
  const std::string source = media + "/androidx-media/mkv/sample_with_srt.mkv";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << source << " is missing";
  TempDir dir;
  TOptionSettings s;
  std::string output;
  RunProfileJob(43, source, dir.File("out"), "", "", s, output, nullptr);
  if (HasFatalFailure()) return;
  const TReadBack back = ReadBack(output);
  const TStreamReadBack* subtitle = back.Find("subtitle");
  ASSERT_NE(subtitle, nullptr);
  EXPECT_EQ(subtitle->codec, "subrip");
  ExpectSamePayloads(source, output);
}

// Writes Matroska with every stream of the first source and the sound of
// the others, the n-th sound track marked with the n-th language, as in
// films dubbed in several languages.
void WriteTracks(const std::vector<std::string>& sources, const std::vector<std::string>& languages,
                 const std::string& path) {
  AVFormatContext* oc = nullptr;
  ASSERT_GE(ff.avformat_alloc_output_context2(&oc, nullptr, "matroska", path.c_str()), 0);
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> output(
      oc, [](AVFormatContext* c) { ff.avformat_free_context(c); });
  using TInput = std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)>;
  std::vector<TInput> inputs;
  std::vector<std::vector<AVStream*>> copies;  // per input, per stream; null: left out
  std::size_t sound = 0;
  for (std::size_t f = 0; f < sources.size(); ++f) {
    AVFormatContext* in = nullptr;
    ASSERT_GE(ff.avformat_open_input(&in, sources[f].c_str(), nullptr, nullptr), 0);
    inputs.emplace_back(in, [](AVFormatContext* c) { ff.avformat_close_input(&c); });
    ASSERT_GE(ff.avformat_find_stream_info(in, nullptr), 0);
    copies.emplace_back(in->nb_streams, nullptr);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
      const bool isSound = in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
      if (f > 0 && !isSound) continue;
      AVStream* st = ff.avformat_new_stream(oc, nullptr);
      ASSERT_NE(st, nullptr);
      ASSERT_GE(ff.avcodec_parameters_copy(st->codecpar, in->streams[i]->codecpar), 0);
      st->codecpar->codec_tag = 0;
      st->time_base = in->streams[i]->time_base;
      if (isSound && sound < languages.size())
        ff.av_dict_set(&st->metadata, "language", languages[sound++].c_str(), 0);
      copies[f][i] = st;
    }
  }
  ASSERT_GE(ff.avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(ff.avformat_write_header(oc, nullptr), 0);
  TPacketPtr packet(ff.av_packet_alloc());
  for (std::size_t f = 0; f < inputs.size(); ++f) {
    while (ff.av_read_frame(inputs[f].get(), packet.get()) >= 0) {
      if (AVStream* to = copies[f][packet->stream_index]) {
        ff.av_packet_rescale_ts(packet.get(), inputs[f]->streams[packet->stream_index]->time_base,
                                to->time_base);
        packet->stream_index = to->index;
        packet->pos = -1;
        ASSERT_GE(ff.av_interleaved_write_frame(oc, packet.get()), 0);
      }
      ff.av_packet_unref(packet.get());
    }
  }
  ASSERT_GE(ff.av_write_trailer(oc), 0);
  ff.avio_closep(&oc->pb);
}

// The languages of the source's sound tracks, in order.
std::vector<std::string> SoundLanguages(const std::string& path) {
  std::vector<std::string> languages;
  AVFormatContext* in = nullptr;
  if (ff.avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return languages;
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    if (in->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    const AVDictionaryEntry* language =
        ff.av_dict_get(in->streams[i]->metadata, "language", nullptr, 0);
    languages.push_back(language ? language->value : "");
  }
  ff.avformat_close_input(&in);
  return languages;
}

// Re-wrapping keeps every track of a dubbed film, with its language and
// bit-exact; captions MP4 does not take keep it in Matroska.
TEST_F(TodayFormatTest, RewrappingKeepsEveryTrack) {
  TempDir dir;
  const std::string other = dir.File("other.avi");
  MakeMediaFile({.container = "avi",
                 .duration = 2.0,
                 .width = 320,
                 .height = 240,
                 .audioCodec = "mp3",
                 .sampleRate = 44100,
                 .channels = 2,
                 .toneHz = 880},
                other);
  struct TCase {
    std::string name;
    std::string first;  // every stream of it, then the sound of `other`
    std::string_view extension;
  };
  std::vector<TCase> cases = {{"two_languages.mkv", source_, ".mkv"}};
  std::string why;
  if (const std::string media = SharedMediaFolder(why); !media.empty()) {
    const std::string captioned = media + "/androidx-media/mkv/sample_with_srt.mkv";
    if (std::filesystem::exists(captioned)) cases.push_back({"captioned.mkv", captioned, ".mkv"});
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir.File(c.name);
    WriteTracks({c.first, other}, {"chi", "eng"}, source);
    if (HasFatalFailure()) return;
    TOptionSettings s;
    std::string output;
    std::vector<std::string> lines;
    RunProfileJob(43, source, dir.File("out_" + c.name), "", "", s, output, &lines);
    if (HasFatalFailure()) return;
    EXPECT_EQ(std::filesystem::path(output).extension(), c.extension);
    ExpectSamePayloads(source, output);
    EXPECT_EQ(SoundLanguages(output), (std::vector<std::string>{"chi", "eng"}));
  }
}

}  // namespace
