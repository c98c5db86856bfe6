// An interlaced MJPEG AVI as capture cards write it, every packet two JPEG
// fields of half the picture's height, keeps every one of its pictures, in
// order, through the target profiles: the decoder joins the two fields of a
// packet into one picture, and neither the clock nor the end of the run
// loses one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "converter/ffmpeg_vcl.h"
#include "jobs/job_builder.h"
#include "jobs/source_duration.h"
#include "jobs/task_rebuild.h"
#include "libbinding/ffapi.h"
#include "profiles/option_dialog_model.h"
#include "profiles/profile_catalogue.h"
#include "tests/support/av_handles.h"
#include "tests/support/library_setup.h"
#include "tests/support/profile_job.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_dir.h"

namespace {

using qv_fixture::CheckAlloc;
using qv_fixture::CheckAv;

constexpr int kPictures = 9;
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kRate = 25;
// Picture i shows a white box in slot i of this many across its upper half.
constexpr int kSlots = kPictures;

struct TFieldSource {
  bool bottomFirst = false;  // the bottom field is coded first in each packet
  // Each field starts with the APP0 "AVI1" segment capture cards write,
  // which names the field (1: first, 2: second).
  bool captureMarkers = false;
  bool sound = true;  // 16-bit stereo PCM beside the pictures
};

// One field of picture `index`: the upper half carries the picture's box
// (the same in both fields), the lower half differs between the fields, as
// moving interlaced video does.
void DrawField(AVFrame* field, int index, int parity) {
  const int slot = kWidth / kSlots;
  for (int y = 0; y < field->height; ++y) {
    const int line = 2 * y + parity;
    std::uint8_t* row = field->data[0] + y * field->linesize[0];
    for (int x = 0; x < kWidth; ++x) {
      if (line < kHeight / 2)
        row[x] = x / slot == index ? 235 : 16;
      else
        row[x] = std::uint8_t((parity ? 170 : 70) + ((x + index * 8) & 31));
    }
    for (int p = 1; p < 3; ++p)
      std::memset(field->data[p] + y * field->linesize[p], 128, std::size_t(kWidth / 2));
  }
}

std::vector<std::uint8_t> CaptureMarker(int fieldNumber, std::size_t fieldSize) {
  const auto size = std::uint32_t(fieldSize);
  const std::uint8_t b[4] = {std::uint8_t(size >> 24), std::uint8_t(size >> 16),
                             std::uint8_t(size >> 8), std::uint8_t(size)};
  return {0xFF, 0xE0, 0x00, 0x10, 'A',  'V',  'I',  '1',  std::uint8_t(fieldNumber),
          0,    b[0], b[1], b[2], b[3], b[0], b[1], b[2], b[3]};
}

// Writes the AVI: kPictures packets at kRate, each two JPEG fields of
// kWidth x kHeight/2, the stream declaring the whole picture's size.
void MakeFieldPairAvi(const std::string& path, const TFieldSource& spec) {
  AVFormatContext* raw = nullptr;
  CheckAv(ff.avformat_alloc_output_context2(&raw, nullptr, "avi", path.c_str()), "Output");
  TOutputContextPtr out(raw);
  out->flags |= AVFMT_FLAG_BITEXACT;

  const AVCodec* mjpeg = CheckAlloc(ff.avcodec_find_encoder(AV_CODEC_ID_MJPEG), "MJPEG encoder");
  TCodecContextPtr enc(CheckAlloc(ff.avcodec_alloc_context3(mjpeg), "Encoder context"));
  enc->width = kWidth;
  enc->height = kHeight / 2;
  enc->time_base = {1, 2 * kRate};
  enc->pix_fmt = AV_PIX_FMT_YUVJ422P;
  enc->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_QSCALE;
  enc->global_quality = 3 * FF_QP2LAMBDA;
  CheckAv(ff.avcodec_open2(enc.get(), mjpeg, nullptr), "Open MJPEG encoder");
  AVStream* video = CheckAlloc(ff.avformat_new_stream(out.get(), nullptr), "Video stream");
  CheckAv(ff.avcodec_parameters_from_context(video->codecpar, enc.get()), "Video parameters");
  video->codecpar->height = kHeight;
  video->codecpar->field_order = spec.bottomFirst ? AV_FIELD_BB : AV_FIELD_TT;
  video->time_base = {1, kRate};

  constexpr int kSampleRate = 48000;
  constexpr int kChannels = 2;
  AVStream* audio = nullptr;
  if (spec.sound) {
    audio = CheckAlloc(ff.avformat_new_stream(out.get(), nullptr), "Audio stream");
    AVCodecParameters* par = audio->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_PCM_S16LE;
    par->format = AV_SAMPLE_FMT_S16;
    par->sample_rate = kSampleRate;
    ff.av_channel_layout_default(&par->ch_layout, kChannels);
    par->bits_per_coded_sample = 16;
    par->block_align = 2 * kChannels;
    par->bit_rate = std::int64_t(kSampleRate) * 16 * kChannels;
    audio->time_base = {1, kSampleRate};
  }
  CheckAv(ff.avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), "Create " + path);
  CheckAv(ff.avformat_write_header(out.get(), nullptr), "Header");

  TFramePtr field(CheckAlloc(ff.av_frame_alloc(), "Field"));
  field->format = enc->pix_fmt;
  field->width = kWidth;
  field->height = kHeight / 2;
  CheckAv(ff.av_frame_get_buffer(field.get(), 0), "Field buffer");
  TPacketPtr pkt(CheckAlloc(ff.av_packet_alloc(), "Packet"));
  for (int i = 0; i < kPictures; ++i) {
    std::vector<std::uint8_t> pair;
    for (int f = 0; f < 2; ++f) {
      CheckAv(ff.av_frame_make_writable(field.get()), "Field buffer");
      DrawField(field.get(), i, spec.bottomFirst ? 1 - f : f);
      field->pts = 2 * i + f;
      CheckAv(ff.avcodec_send_frame(enc.get(), field.get()), "Encode field");
      CheckAv(ff.avcodec_receive_packet(enc.get(), pkt.get()), "Encode field");
      std::vector<std::uint8_t> jpeg(pkt->data, pkt->data + pkt->size);
      ff.av_packet_unref(pkt.get());
      if (spec.captureMarkers) {
        const std::vector<std::uint8_t> marker = CaptureMarker(f + 1, jpeg.size() + 18);
        jpeg.insert(jpeg.begin() + 2, marker.begin(), marker.end());  // after SOI
      }
      pair.insert(pair.end(), jpeg.begin(), jpeg.end());
    }
    CheckAv(ff.av_new_packet(pkt.get(), int(pair.size())), "Packet");
    std::memcpy(pkt->data, pair.data(), pair.size());
    pkt->pts = pkt->dts = i;
    pkt->duration = 1;
    pkt->flags |= AV_PKT_FLAG_KEY;
    pkt->stream_index = video->index;
    CheckAv(ff.av_interleaved_write_frame(out.get(), pkt.get()), "Write picture");
    if (audio) {
      // The sound of one picture: silence, 1/kRate s of it.
      constexpr int kSamples = kSampleRate / kRate;
      CheckAv(ff.av_new_packet(pkt.get(), kSamples * 2 * kChannels), "Packet");
      std::memset(pkt->data, 0, std::size_t(pkt->size));
      pkt->pts = pkt->dts = std::int64_t(i) * kSamples;
      pkt->duration = kSamples;
      pkt->stream_index = audio->index;
      CheckAv(ff.av_interleaved_write_frame(out.get(), pkt.get()), "Write sound");
    }
  }
  CheckAv(ff.av_write_trailer(out.get()), "Trailer");
}

// The slot of the white box in the upper half of the picture (its number
// in the source), or -1 when no slot stands out.
int BoxSlot(const AVFrame* picture) {
  const int slot = picture->width / kSlots;
  std::vector<double> mean(kSlots, 0);
  for (int s = 0; s < kSlots; ++s) {
    long long sum = 0, count = 0;
    for (int y = picture->height / 8; y < picture->height * 3 / 8; ++y)
      for (int x = s * slot + slot / 4; x < (s + 1) * slot - slot / 4; ++x, ++count)
        sum += picture->data[0][y * picture->linesize[0] + x];
    mean[std::size_t(s)] = count ? double(sum) / double(count) : 0;
  }
  int best = 0;
  for (int s = 1; s < kSlots; ++s)
    if (mean[std::size_t(s)] > mean[std::size_t(best)]) best = s;
  for (int s = 0; s < kSlots; ++s)
    if (s != best && mean[std::size_t(best)] - mean[std::size_t(s)] < 60) return -1;
  return best;
}

struct TPictures {
  int count = 0;
  int width = 0, height = 0;  // of the first
  std::vector<int> slots;     // each picture's box slot, repeats of one slot folded
  // Seconds from the first picture's time to the end of the last one, from
  // the decoded pictures' times (containers that store no time with some
  // packets still give every picture one).
  double duration = 0;
};

// Decodes every picture of the file's first video stream.
TPictures DecodePictures(const std::string& path) {
  AVFormatContext* in = nullptr;
  CheckAv(ff.avformat_open_input(&in, path.c_str(), nullptr, nullptr), "Open " + path);
  TOpenedInputPtr guard(in);
  CheckAv(ff.avformat_find_stream_info(in, nullptr), "Stream information");
  const int stream =
      CheckAv(ff.av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0), "Video stream");
  const AVCodecParameters* par = in->streams[stream]->codecpar;
  TCodecContextPtr dec(CheckAlloc(ff.avcodec_alloc_context3(nullptr), "Decoder context"));
  CheckAv(ff.avcodec_parameters_to_context(dec.get(), par), "Decoder parameters");
  CheckAv(ff.avcodec_open2(dec.get(), ff.avcodec_find_decoder(par->codec_id), nullptr),
          "Open decoder");
  TPictures result;
  const AVRational tb = in->streams[stream]->time_base;
  std::int64_t first = AV_NOPTS_VALUE, end = AV_NOPTS_VALUE, next = AV_NOPTS_VALUE;
  TFramePtr frame(CheckAlloc(ff.av_frame_alloc(), "Frame"));
  TPacketPtr pkt(CheckAlloc(ff.av_packet_alloc(), "Packet"));
  auto receive = [&] {
    while (ff.avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
      if (result.count++ == 0) {
        result.width = frame->width;
        result.height = frame->height;
      }
      // Pictures come in showing order: one without a time (a program
      // stream stamps only some) follows the one before.
      const std::int64_t ts =
          frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : next;
      if (ts != AV_NOPTS_VALUE) {
        if (first == AV_NOPTS_VALUE || ts < first) first = ts;
        next = ts + std::max<std::int64_t>(frame->pkt_duration, 0);
        if (end == AV_NOPTS_VALUE || next > end) end = next;
      }
      const int slot = BoxSlot(frame.get());
      if (result.slots.empty() || result.slots.back() != slot) result.slots.push_back(slot);
      ff.av_frame_unref(frame.get());
    }
  };
  while (ff.av_read_frame(in, pkt.get()) >= 0) {
    if (pkt->stream_index == stream)
      CheckAv(ff.avcodec_send_packet(dec.get(), pkt.get()), "Decode");
    ff.av_packet_unref(pkt.get());
    receive();
  }
  CheckAv(ff.avcodec_send_packet(dec.get(), nullptr), "Decode");
  receive();
  if (first != AV_NOPTS_VALUE) result.duration = double(end - first) * av_q2d(tb);
  return result;
}

std::vector<int> EverySlot() {
  std::vector<int> slots;
  for (int i = 0; i < kPictures; ++i) slots.push_back(i);
  return slots;
}

// Converts `source` as a user does: the profile with its preselected
// items, added as a job and run by the converter component. Gives the
// output's name.
void ConvertWithProfile(int profile, const std::string& source, const std::string& folder,
                        std::string& output) {
  TOptionSettings s;
  RunProfileJob(profile, source, folder, {}, {}, s, output, nullptr);
}

const struct {
  const char* name;
  TFieldSource spec;
} kSources[] = {
    {"top_first_with_sound", {}},
    {"bottom_first_capture_markers", {.bottomFirst = true, .captureMarkers = true, .sound = false}},
};

class InterlacedMjpegTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    media_ = new TempDir;
    for (const auto& source : kSources)
      MakeFieldPairAvi(media_->File(std::string(source.name) + ".avi"), source.spec);
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }
  static std::string Source(const char* name) { return media_->File(std::string(name) + ".avi"); }

  static TempDir* media_;
  TempDir out;
};

TempDir* InterlacedMjpegTest::media_ = nullptr;

// The fixture is what the tests claim: nine packets that the libraries
// decode into nine whole pictures, not eighteen half-height fields.
TEST_F(InterlacedMjpegTest, SourceHoldsNinePicturesOfTwoFields) {
  for (const auto& source : kSources) {
    SCOPED_TRACE(source.name);
    const TReadBack back = ReadBack(Source(source.name));
    const TStreamReadBack* video = back.Find("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codec, "mjpeg");
    EXPECT_EQ(video->packets, kPictures);
    const TPictures pictures = DecodePictures(Source(source.name));
    EXPECT_EQ(pictures.count, kPictures);
    EXPECT_EQ(pictures.width, kWidth);
    EXPECT_EQ(pictures.height, kHeight);
    EXPECT_EQ(pictures.slots, EverySlot());
  }
}

TEST_F(InterlacedMjpegTest, EveryPictureReachesTheOutputInOrder) {
  const struct {
    int profile;
    const char* why;
  } kProfiles[] = {
      // The source's rate is kept: one picture each.
      {1, "AVI at the source's rate"},
      // Device and container profiles at 25 fps, the source's rate.
      {6, "MP4 for a player, 320x240"},
      {20, "MKV, whose frame times follow the clock"},
      {18, "FLV, which stores no picture durations"},
      {22, "MPEG program stream"},
      // A faster rate repeats pictures and must still show all of them.
      {4, "MP4 at 29.97 fps"},
  };
  for (const auto& source : kSources) {
    for (const auto& p : kProfiles) {
      SCOPED_TRACE(std::string(source.name) + ", profile " + std::to_string(p.profile) + ": " +
                   p.why);
      std::string output;
      ConvertWithProfile(p.profile, Source(source.name),
                         out.File(std::string(source.name) + std::to_string(p.profile)), output);
      if (HasFatalFailure()) return;
      const TPictures pictures = DecodePictures(output);
      EXPECT_GE(pictures.count, kPictures);
      EXPECT_EQ(pictures.slots, EverySlot());
      // The last picture keeps its time: nine pictures of 1/25 s.
      EXPECT_NEAR(pictures.duration, double(kPictures) / kRate, 0.5 / kRate);
    }
  }
}

}  // namespace
