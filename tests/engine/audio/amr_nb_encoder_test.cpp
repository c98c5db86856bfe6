/*
 * Tests an AMR-NB encoder wrapper: how a bit rate picks a mode, which encoder names it serves,
 * each mode's packet size and header byte, and its refusal of frames it cannot take. A round trip
 * sends a two-second 400 Hz tone through the amr and 3gp muxers, their demuxers and the libraries'
 * own decoder. The suite loads the libraries once, and each encoder test is skipped when the
 * AMR-NB library is not installed. WriteTone encodes consecutive frames that continue one sine
 * wave, and ReadBack collects the decoded samples at 16-bit scale for the duration, loudness and
 * tone checks.
 */
#include "engine/core/amr_nb_encoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/library_handles.h"
#include "libbinding/ffapi.h"
#include "libbinding/loader.h"

namespace {

constexpr int ToneHz = 400;
constexpr int ToneFrames = 100;  // 2 s at 160 samples per frame
// 100 frames × 160 samples / 8000 Hz = 2.0 s.
constexpr double ToneSeconds = ToneFrames * TAmrNbEncoder::FrameSamples / 8000.0;

// With amplitude 8000 the tone's RMS is 8000 / √2 ≈ 5657. The phase follows the sample index
// rather than the frame, so frames built from consecutive starts join without a jump.
int16_t ToneSample(int index) {
  return int16_t(std::lround(8000.0 * std::sin(2 * M_PI * ToneHz * index / 8000.0)));
}

// Power of one frequency in the samples (Goertzel), normalised per sample.
double PowerAt(const std::vector<float>& samples, double hz) {
  // The recurrence assumes the fixed 8000 Hz rate; coeff = 2cos(2π·hz/8000), about 1.902 at 400
  // Hz.
  const double w = 2 * M_PI * hz / 8000.0, coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float x : samples) {
    const double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The squared magnitude comes from the last two states and is divided by the sample count, so
  // windows of different lengths compare on one scale.
  return (s1 * s1 + s2 * s2 - coeff * s1 * s2) / double(samples.size());
}

// A mono 8000 Hz frame of the tone, from sample firstSample on.
TFramePtr MonoFrame(int samples, int firstSample) {
  TFramePtr frame(ff.av_frame_alloc());
  frame->format = AV_SAMPLE_FMT_S16;
  frame->sample_rate = 8000;
  frame->nb_samples = samples;
  ff.av_channel_layout_default(&frame->ch_layout, 1);
  // Alignment 0 lets the library choose. A failed allocation is reported, but the frame is still
  // returned.
  EXPECT_GE(ff.av_frame_get_buffer(frame.get(), 0), 0);
  auto* data = reinterpret_cast<int16_t*>(frame->data[0]);
  for (int i = 0; i < samples; ++i) data[i] = ToneSample(firstSample + i);
  return frame;
}

class AmrNbEncoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(TFFmpegLoader::Instance().LoadLibraries(RequiredLibraries))
        << TFFmpegLoader::Instance().LastError();
  }
  void SetUp() override {
    if (!TAmrNbEncoder::Available()) GTEST_SKIP() << "libopencore-amrnb.so.0 is not installed";
  }
};

TEST(AmrNbModeTest, BitRateChoosesTheClosestMode) {
  const struct {
    int bitRate, modeRate;
  } cases[] = {
      {4750, 4750},   {5150, 5150},   {5900, 5900},   {6700, 6700}, {7400, 7400}, {7950, 7950},
      {10200, 10200}, {12200, 12200}, {1000, 4750},   {5000, 5150}, {4950, 4750},  // tie: the lower
                                                                                   // mode
      {11200, 10200},                                                              // tie
      {11300, 12200}, {7700, 7950},   {64000, 12200}, {0, 12200},   {-1, 12200},
  };
  // Each rate maps to the nearest of the eight mode rates, and a tie goes to the lower one: 4950
  // lies 200 from both 4750 and 5150 and gets 4750. 1000 gets the lowest mode, while 64000, 0 and
  // -1 all get the highest, 12200. A mode past the last one reports rate 0.
  for (const auto& c : cases) {
    const int mode = TAmrNbEncoder::ModeForBitRate(c.bitRate);
    EXPECT_EQ(TAmrNbEncoder::ModeBitRate(mode), c.modeRate) << c.bitRate;
  }
  EXPECT_EQ(TAmrNbEncoder::ModeBitRate(8), 0);
}

TEST(AmrNbModeTest, ServesTheAmrEncoderNames) {
  // Only the two narrow-band library encoder names are served, not the wide-band name or the plain
  // "amr_nb" decoder name.
  EXPECT_TRUE(TAmrNbEncoder::ServesEncoderName("libamr_nb"));
  EXPECT_TRUE(TAmrNbEncoder::ServesEncoderName("libopencore_amrnb"));
  EXPECT_FALSE(TAmrNbEncoder::ServesEncoderName("libamr_wb"));
  EXPECT_FALSE(TAmrNbEncoder::ServesEncoderName("amr_nb"));
}

// Each mode gives frames of its storage size whose header byte names it.
TEST_F(AmrNbEncoderTest, EachModeWritesItsStorageFrame) {
  // These are the packet bytes per mode. Each packet starts with mode << 3 | 0x04, for example
  // 0x3C for mode 7; three frames per mode show that size and header stay the same from call to
  // call.
  const int frameBytes[TAmrNbEncoder::ModeCount] = {13, 14, 16, 18, 20, 21, 27, 32};
  std::vector<int16_t> samples(TAmrNbEncoder::FrameSamples);
  for (int i = 0; i < TAmrNbEncoder::FrameSamples; ++i) samples[i] = ToneSample(i);
  for (int mode = 0; mode < TAmrNbEncoder::ModeCount; ++mode) {
    SCOPED_TRACE(mode);
    TAmrNbEncoder encoder;
    std::string error;
    ASSERT_TRUE(encoder.Open(TAmrNbEncoder::ModeBitRate(mode), error)) << error;
    EXPECT_EQ(encoder.Mode(), mode);
    std::vector<uint8_t> packet;
    for (int n = 0; n < 3; ++n) {
      ASSERT_EQ(encoder.Encode(samples.data(), packet), frameBytes[mode]);
      ASSERT_EQ(packet.size(), std::size_t(frameBytes[mode]));
      EXPECT_EQ(packet[0], (mode << 3) | 0x04);
    }
  }
}

TEST_F(AmrNbEncoderTest, EncodeFrameRefusesOtherLayouts) {
  TAmrNbEncoder encoder;
  TPacketPtr packet(ff.av_packet_alloc());
  TFramePtr good = MonoFrame(TAmrNbEncoder::FrameSamples, 0);
  EXPECT_EQ(encoder.EncodeFrame(good.get(), packet.get()), AVERROR(EINVAL)) << "not open";

  std::string error;
  ASSERT_TRUE(encoder.Open(12200, error)) << error;
  // Each case spoils one field of an otherwise valid 160-sample, 8000 Hz, mono S16 frame, and each
  // must give EINVAL, as even a valid frame does before Open.
  const struct {
    const char* name;
    void (*spoil)(AVFrame*);
  } cases[] = {
      {"too many samples", [](AVFrame* f) { f->nb_samples = 161; }},
      {"no samples", [](AVFrame* f) { f->nb_samples = 0; }},
      {"float", [](AVFrame* f) { f->format = AV_SAMPLE_FMT_FLT; }},
      {"16 kHz", [](AVFrame* f) { f->sample_rate = 16000; }},
      {"stereo", [](AVFrame* f) { f->ch_layout.nb_channels = 2; }},
  };
  for (const auto& c : cases) {
    TFramePtr frame = MonoFrame(TAmrNbEncoder::FrameSamples, 0);
    c.spoil(frame.get());
    EXPECT_EQ(encoder.EncodeFrame(frame.get(), packet.get()), AVERROR(EINVAL)) << c.name;
    frame->ch_layout.nb_channels = 1;  // the frame frees its layout as it was made
  }
  // After the refusals, the open encoder still takes a valid frame, so a refusal leaves it usable.
  EXPECT_EQ(encoder.EncodeFrame(good.get(), packet.get()), 0);
}

struct TReadBack {
  AVCodecID codecId = AV_CODEC_ID_NONE;
  std::string codecName;
  int sampleRate = 0, channels = 0;
  double containerSeconds = -1;  // as the demuxer reports it
  double packetSeconds = 0;      // end of the last packet
  std::vector<float> samples;
};

// ASSERT failures here only return from this function, so the caller checks HasFatalFailure after
// it.
void WriteTone(const std::string& format, const std::string& path) {
  TAmrNbEncoder encoder;
  std::string error;
  ASSERT_TRUE(encoder.Open(12200, error)) << error;

  AVFormatContext* raw = nullptr;
  ASSERT_GE(ff.avformat_alloc_output_context2(&raw, nullptr, format.c_str(), path.c_str()), 0);
  TOutputContextPtr output(raw);
  AVStream* stream = ff.avformat_new_stream(output.get(), nullptr);
  ASSERT_NE(stream, nullptr);
  encoder.FillCodecParameters(stream->codecpar);
  // avformat_write_header may replace the stream's time base, so each packet is rescaled from the
  // encoder's time base to whatever the stream ends up with.
  stream->time_base = encoder.TimeBase();
  ASSERT_GE(ff.avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(ff.avformat_write_header(output.get(), nullptr), 0);

  TPacketPtr packet(ff.av_packet_alloc());
  for (int n = 0; n < ToneFrames; ++n) {
    const int first = n * TAmrNbEncoder::FrameSamples;
    TFramePtr frame = MonoFrame(TAmrNbEncoder::FrameSamples, first);
    frame->pts = AV_NOPTS_VALUE;  // the encoder continues from the previous frame
    ASSERT_EQ(encoder.EncodeFrame(frame.get(), packet.get()), 0);
    // The encoder counts samples itself: packet n has pts n × 160 and lasts 160 in the encoder's
    // time base, so frame 3 starts at 480.
    ASSERT_EQ(packet->pts, first);
    ASSERT_EQ(packet->duration, TAmrNbEncoder::FrameSamples);
    ff.av_packet_rescale_ts(packet.get(), encoder.TimeBase(), stream->time_base);
    packet->stream_index = stream->index;
    ASSERT_GE(ff.av_interleaved_write_frame(output.get(), packet.get()), 0);
  }
  ASSERT_GE(ff.av_write_trailer(output.get()), 0);
}

void ReadBack(const std::string& path, TReadBack& result) {
  AVFormatContext* raw = nullptr;
  ASSERT_GE(ff.avformat_open_input(&raw, path.c_str(), nullptr, nullptr), 0);
  TOpenedInputPtr input(raw);
  {
    std::lock_guard lock(CodecLock());
    ASSERT_GE(ff.avformat_find_stream_info(input.get(), nullptr), 0);
  }
  ASSERT_EQ(input->nb_streams, 1u);
  const AVCodecParameters* par = input->streams[0]->codecpar;
  result.codecId = par->codec_id;
  result.codecName = ff.avcodec_get_name(par->codec_id);
  result.sampleRate = par->sample_rate;
  result.channels = par->ch_layout.nb_channels;
  if (input->duration != AV_NOPTS_VALUE) result.containerSeconds = input->duration / 1e6;

  const AVCodec* decoder = ff.avcodec_find_decoder(par->codec_id);
  ASSERT_NE(decoder, nullptr);
  TCodecContextPtr context(ff.avcodec_alloc_context3(decoder));
  ASSERT_GE(ff.avcodec_parameters_to_context(context.get(), par), 0);
  {
    std::lock_guard lock(CodecLock());
    ASSERT_GE(ff.avcodec_open2(context.get(), decoder, nullptr), 0);
  }

  TPacketPtr packet(ff.av_packet_alloc());
  TFramePtr frame(ff.av_frame_alloc());
  auto drain = [&] {
    while (ff.avcodec_receive_frame(context.get(), frame.get()) >= 0) {
      for (int i = 0; i < frame->nb_samples; ++i) {
        const bool isFloat =
            frame->format == AV_SAMPLE_FMT_FLT || frame->format == AV_SAMPLE_FMT_FLTP;
        // Float output is scaled by 32768 to the 16-bit range, so the same thresholds hold
        // whichever sample format the decoder picks. Only data[0] is read, which covers the single
        // channel.
        result.samples.push_back(isFloat
                                     ? reinterpret_cast<const float*>(frame->data[0])[i] * 32768.0f
                                     : reinterpret_cast<const int16_t*>(frame->data[0])[i]);
      }
      ff.av_frame_unref(frame.get());
    }
  };
  const AVRational timeBase = input->streams[0]->time_base;
  while (ff.av_read_frame(input.get(), packet.get()) >= 0) {
    // This keeps the latest packet end in seconds: the last packet, with pts 15840 and duration
    // 160 in a 1/8000 time base, ends at 2.0 s.
    result.packetSeconds =
        std::max(result.packetSeconds, (packet->pts + packet->duration) * av_q2d(timeBase));
    ASSERT_GE(ff.avcodec_send_packet(context.get(), packet.get()), 0);
    ff.av_packet_unref(packet.get());
    drain();
  }
  // A null packet flushes the decoder, so its last buffered frames are drained as well.
  ff.avcodec_send_packet(context.get(), nullptr);
  drain();
}

// Two seconds of tone through the encoder, each container's muxer, its
// demuxer and the libraries' own AMR-NB decoder.
TEST_F(AmrNbEncoderTest, ToneSurvivesTheAmrAndThreeGppContainers) {
  const struct {
    const char* format;
    const char* extension;
    // A raw .amr file has no duration field; its demuxer guesses one from
    // the file size.
    bool storesDuration;
  } containers[] = {{"amr", ".amr", false}, {"3gp", ".3gp", true}};
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) /
                                       ("amr_nb_encoder_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (const auto& c : containers) {
    SCOPED_TRACE(c.format);
    const std::string path = (folder / (std::string("tone") + c.extension)).string();
    WriteTone(c.format, path);
    // The helpers' ASSERTs end only the helper, so a fatal failure stops the loop here before a
    // partial file is read or checked.
    if (HasFatalFailure()) break;
    TReadBack back;
    ReadBack(path, back);
    if (HasFatalFailure()) break;

    EXPECT_EQ(back.codecId, AV_CODEC_ID_AMR_NB);
    EXPECT_EQ(back.codecName, "amr_nb");
    EXPECT_EQ(back.sampleRate, 8000);
    EXPECT_EQ(back.channels, 1);
    EXPECT_NEAR(back.packetSeconds, ToneSeconds, 0.05);
    if (c.storesDuration) {
      EXPECT_NEAR(back.containerSeconds, ToneSeconds, 0.05);
    }
    EXPECT_NEAR(back.samples.size() / 8000.0, ToneSeconds, 0.05);

    // The middle second: loud, and a 400 Hz tone rather than noise.
    ASSERT_GE(back.samples.size(), 12000u);
    // Samples 4000 to 12000 cover 0.5 s to 1.5 s, away from the start and end of the stream.
    const std::vector<float> middle(back.samples.begin() + 4000, back.samples.begin() + 12000);
    double energy = 0;
    for (float x : middle) energy += double(x) * x;
    const double rms = std::sqrt(energy / middle.size());
    EXPECT_GT(rms, 2000.0) << "input rms is about 5660";
    // Power at 400 Hz must exceed 20 times the power at 1000 Hz, a test that loud broadband output
    // would fail.
    EXPECT_GT(PowerAt(middle, ToneHz), 20 * PowerAt(middle, 1000));
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
