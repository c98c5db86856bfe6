// The audio path under the real libraries: audio-only conversions between
// the containers and codecs the profiles use (rates, channel counts and
// durations read back), the volume, synchronisation against a late audio
// start, the AMR-NB stand-in encoder, and the start-time skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/amr_nb_encoder.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "engine/output/output_file.h"
#include "engine/transcode/packet_processing.h"
#include "engine/setup/stream_setup.h"
#include "libbinding/ffapi.h"
#include "tests/support/av_handles.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_dir.h"

namespace {

using qv_fixture::TCodecContextPtr;
using qv_fixture::TFramePtr;
using TFixturePacketPtr = qv_fixture::TPacketPtr;
using qv_fixture::TSwrPtr;

// Decoded audio of one stream. The rate and channel count come from the first decoded frame, and
// samples holds every frame's values interleaved, so one second of stereo at 44100 Hz is 88200
// entries.
struct TDecodedAudio {
  int sampleRate = 0;
  int channels = 0;
  std::vector<std::int16_t> samples;  // interleaved

  // Divides by channels first, then by rate: 176400 stereo entries at 44100 Hz give 176400 / 2 /
  // 44100 = 2.0 s. When no frame was decoded, channels stays 0 and the result is 0 rather than a
  // division by zero.
  double Seconds() const { return channels ? double(samples.size()) / channels / sampleRate : 0; }
  // The largest magnitude among the samples of [from, to) seconds.
  int Peak(double from = 0, double to = 1e9) const {
    // A time in seconds becomes an interleaved index by taking whole frames and multiplying by
    // channels; for example, 0.2 s of stereo at 44100 Hz is 8820 * 2 = 17640. Negative times clamp
    // to 0, and the default end clamps to the buffer's size.
    const size_t a = std::min(samples.size(), size_t(std::max(0.0, from) * sampleRate) * channels);
    const size_t b = std::min(samples.size(), size_t(std::max(0.0, to) * sampleRate) * channels);
    int peak = 0;
    // Widening to int before abs lets -32768 count as 32768, which the clipping case of the volume
    // test relies on.
    for (size_t i = a; i < b; ++i) peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
  }
};

// Every sample of the file's first audio stream, as interleaved s16.
TDecodedAudio DecodeAudio(const std::string& path) {
  // Each failure adds a test failure and returns whatever was filled so far, so callers see 0
  // seconds and a zero peak.
  TDecodedAudio out;
  AVFormatContext* raw = nullptr;
  if (ff.avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return out;
  }
  TOpenedInputPtr ic(raw);
  // Fills the streams' codec parameters before the audio stream is chosen and a decoder is built
  // from them.
  ff.avformat_find_stream_info(raw, nullptr);
  const int index = ff.av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) {
    ADD_FAILURE() << "no audio in " << path;
    return out;
  }
  const AVCodecParameters* par = raw->streams[index]->codecpar;
  // The context is allocated without a codec, takes the stream's parameters, and only then is
  // opened with the decoder that matches the stream's codec id.
  TCodecContextPtr dec(ff.avcodec_alloc_context3(nullptr));
  ff.avcodec_parameters_to_context(dec.get(), par);
  if (ff.avcodec_open2(dec.get(), ff.avcodec_find_decoder(par->codec_id), nullptr) < 0) {
    ADD_FAILURE() << "cannot decode " << path;
    return out;
  }
  TFixturePacketPtr pkt(ff.av_packet_alloc());
  TFramePtr frame(ff.av_frame_alloc());
  TSwrPtr swr;
  // Drains every frame the decoder has ready. It runs after each sent packet and once more after
  // the flush.
  auto take = [&]() {
    while (ff.avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
      // The converter is built from the first frame only, when the decoder's real sample format,
      // rate and layout are known. It changes just the sample format to s16, and later frames
      // reuse it.
      if (!swr) {
        SwrContext* s = nullptr;
        ff.swr_alloc_set_opts2(&s, &frame->ch_layout, AV_SAMPLE_FMT_S16, frame->sample_rate,
                               &frame->ch_layout, AVSampleFormat(frame->format), frame->sample_rate,
                               0, nullptr);
        ff.swr_init(s);
        swr.reset(s);
        out.sampleRate = frame->sample_rate;
        out.channels = frame->ch_layout.nb_channels;
      }
      const size_t at = out.samples.size();
      // Grows the buffer by the frame's sample count, converts straight into the new tail, then
      // trims to the count the converter reports; a negative result trims back to the old size.
      out.samples.resize(at + size_t(frame->nb_samples) * out.channels);
      auto* dst = reinterpret_cast<std::uint8_t*>(out.samples.data() + at);
      const int got =
          ff.swr_convert(swr.get(), &dst, frame->nb_samples,
                         const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
      out.samples.resize(at + size_t(std::max(got, 0)) * out.channels);
      ff.av_frame_unref(frame.get());
    }
  };
  while (ff.av_read_frame(raw, pkt.get()) >= 0) {
    // Packets of other streams are never sent to the decoder, only unreferenced.
    if (pkt->stream_index == index) {
      ff.avcodec_send_packet(dec.get(), pkt.get());
      take();
    }
    ff.av_packet_unref(pkt.get());
  }
  // A null packet puts the decoder into draining, so the last take collects the frames it still
  // held.
  ff.avcodec_send_packet(dec.get(), nullptr);
  take();
  return out;
}

// Sources are made once per suite in a shared static directory; each test gets its own output
// directory, engine and error list.
class AudioPathTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The libraries are loaded before any media file is generated.
    EnsureLibrariesLoaded();
    media_ = new TempDir;
    // The conversion table expects this tone at 44100 Hz stereo, and the volume table expects a
    // peak of 9000.
    MakeMediaFile({.container = "wav", .duration = 2.0, .video = false, .audioCodec = "pcm_s16le"},
                  Source("tone.wav"));
    // Six mono seconds at 22050 Hz serve the upsampling case and the cut window.
    MakeMediaFile({.container = "wav",
                   .duration = 6.0,
                   .video = false,
                   .audioCodec = "pcm_s16le",
                   .sampleRate = 22050,
                   .channels = 1},
                  Source("long.wav"));
    // Audio starts 0.5 s after the video, leaving 1.5 s of audio in a 2 s file; a run without
    // synchronisation keeps just that.
    MakeMediaFile({.container = "matroska",
                   .duration = 2.0,
                   .videoCodec = "mpeg4",
                   .audioCodec = "pcm_s16le",
                   .audioStart = 0.5},
                  Source("late.mkv"));
    // Without an MP3 encoder this file is never made, and the cases and tests that read it skip.
    if (HasEncoder("mp3"))
      MakeMediaFile({.container = "mp3", .duration = 2.0, .video = false, .audioCodec = "mp3"},
                    Source("tone.mp3"));
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }
  static std::string Source(const std::string& name) { return media_->File(name); }

  void SetUp() override {
    e.Reinitialize();
    // Only lines at engine level 0 or below are kept; the conversion test expects none.
    e.OnLog = [this](TCustomFFmpeg&, int level, const std::string& text) {
      if (level <= 0) errors.push_back(text);
    };
  }

  // Opens the source, applies the output options and converts to `name`.
  // Returns the output's path.
  std::string Convert(const std::string& source, const std::string& name,
                      const std::string& outputOptions, const std::string& inputOptions = "") {
    const std::string target = out.File(name);
    // Input options go in before the input opens, and output options after it but before the
    // output opens, so an option such as ss acts on the file it precedes.
    if (!inputOptions.empty()) ApplyOptionList(e, inputOptions, false);
    EXPECT_TRUE(OpenInputFile(e, source)) << e.LastError;
    e.VideoDisable = true;
    if (!outputOptions.empty()) ApplyOptionList(e, outputOptions, false);
    EXPECT_TRUE(OpenOutputFile(e, target)) << e.LastError;
    // A synchronous start returns only after the run has ended, so Finished can be checked right
    // away.
    e.Start(false);
    EXPECT_FALSE(e.ExceptionRaised) << e.ExceptionMessage;
    EXPECT_TRUE(e.Finished);
    return target;
  }

  static TempDir* media_;
  TempDir out;
  TCustomFFmpeg e;
  std::vector<std::string> errors;
};

TempDir* AudioPathTest::media_ = nullptr;

TEST_F(AudioPathTest, ConvertsBetweenAudioContainersAndCodecs) {
  const struct {
    const char* source;
    const char* target;
    const char* options;
    const char* codec;
    int sampleRate;
    int channels;
    double duration;
    const char* needs;  // an encoder the case needs, when not always built
  } cases[] = {
      {"tone.wav", "a.mp3", "acodec=libmp3lame", "mp3", 44100, 2, 2.0, "mp3"},
      {"tone.mp3", "b.wav", "", "pcm_s16le", 44100, 2, 2.0, "mp3"},
      {"tone.wav", "c.flac", "", "flac", 44100, 2, 2.0, ""},
      {"tone.wav", "d.m4a", "acodec=aac\nab=96000", "aac", 44100, 2, 2.0, ""},
      {"tone.wav", "e.ac3", "", "ac3", 44100, 2, 2.0, ""},
      {"tone.wav", "f.mp2", "ar=22050\nac=1", "mp2", 22050, 1, 2.0, ""},
      // Resampling up, and a mono source spread over two channels.
      {"long.wav", "g.wav", "ar=48000\nac=2", "pcm_s16le", 48000, 2, 6.0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // An empty needs string means the case always runs; otherwise the case skips when that encoder
    // is absent.
    if (*c.needs && !HasEncoder(c.needs)) continue;
    // Each case reinitializes, because an engine whose run has ended refuses to start again.
    e.Reinitialize();
    const std::string target = Convert(Source(c.source), c.target, c.options);
    const TReadBack back = ReadBack(target);
    const TStreamReadBack* audio = back.Find("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(back.Find("video"), nullptr);
    EXPECT_EQ(audio->codec, c.codec);
    EXPECT_EQ(audio->sampleRate, c.sampleRate);
    EXPECT_EQ(audio->channels, c.channels);
    const TDecodedAudio decoded = DecodeAudio(target);
    // Encoders without a short last frame leave out less than one frame.
    EXPECT_NEAR(decoded.Seconds(), c.duration, 0.05);
    // The peak is taken 0.2 s inside each end, away from encoder delay and padding. The 4000
    // threshold is under half of the tone's 9000.
    EXPECT_GT(decoded.Peak(0.2, c.duration - 0.2), 4000);
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(AudioPathTest, AmrNbStandInEncodesNarrowBandSpeech) {
  if (!TAmrNbEncoder::Available()) GTEST_SKIP() << "no opencore AMR-NB library";
  const std::string target =
      Convert(Source("tone.wav"), "speech.amr", "acodec=libamr_nb\nar=8000\nac=1\nab=12200");
  const TReadBack back = ReadBack(target);
  const TStreamReadBack* audio = back.Find("audio");
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->codec, "amr_nb");
  EXPECT_EQ(audio->sampleRate, 8000);
  EXPECT_EQ(audio->channels, 1);
  // Only the length is checked here, not the level.
  EXPECT_NEAR(DecodeAudio(target).Seconds(), 2.0, 0.05);
}

TEST_F(AudioPathTest, VolumeScalesAndClipsTheSamples) {
  // The source tone peaks at 9000.
  const struct {
    // 256 leaves the samples as they are, 512 doubles 9000 to 18000, and 1024 would give 36000,
    // whose clipped magnitude Peak reports as 32767 or 32768.
    int volume;
    int low, high;
  } cases[] = {
      {256, 8990, 9010},
      {512, 17980, 18020},
      {1024, 32767, 32768},  // ±36000 is clipped to the 16-bit range
      {0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    e.Reinitialize();
    const std::string target =
        Convert(Source("tone.wav"), "vol.wav", "vol=" + std::to_string(c.volume));
    const TDecodedAudio decoded = DecodeAudio(target);
    // PCM output must match the length within 10 ms, tighter than the coded formats in the
    // conversion test.
    EXPECT_NEAR(decoded.Seconds(), 2.0, 0.01);
    const int peak = decoded.Peak();
    EXPECT_GE(peak, c.low);
    EXPECT_LE(peak, c.high);
  }
}

TEST_F(AudioPathTest, LateAudioIsPrecededBySilenceOnlyWithSynchronisation) {
  const struct {
    // async 0 keeps only the 1.5 s of real audio. Both 1 and 1000 pad the start with 0.5 s of
    // silence, giving 2.0 s.
    int async;
    double duration;
    double silence;
  } cases[] = {
      {0, 1.5, 0.0},
      {1, 2.0, 0.5},
      // Drift compensation through the resampler: the start still gets silence.
      {1000, 2.0, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.async);
    e.Reinitialize();
    const std::string target =
        Convert(Source("late.mkv"), "sync.wav", "async=" + std::to_string(c.async));
    const TDecodedAudio decoded = DecodeAudio(target);
    EXPECT_NEAR(decoded.Seconds(), c.duration, 0.05);
    if (c.silence > 0) {
      // Silence is checked only up to 30 ms before the audio's start, leaving room for where the
      // padding ends.
      EXPECT_EQ(decoded.Peak(0, c.silence - 0.03), 0);
    }
    // The tone must be present from 30 ms to 300 ms after the point where audio begins in the
    // output, which is 0 without synchronisation.
    EXPECT_GT(decoded.Peak(c.silence + 0.03, c.silence + 0.3), 4000);
  }
}

TEST_F(AudioPathTest, CutWindowStartsAtItsMark) {
  // The whole source is decoded once as the reference the cuts are compared with.
  const TDecodedAudio source = DecodeAudio(Source("long.wav"));
  // "ss" as an input option seeks; as an output option it skips decoded audio.
  const struct {
    const char* input;
    const char* output;
  } cases[] = {
      {"ss=2", "t=3"},
      {"", "ss=2\nt=3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + "|" + c.output);
    e.Reinitialize();
    const std::string target = Convert(Source("long.wav"), "cut.wav", c.output, c.input);
    const TDecodedAudio cut = DecodeAudio(target);
    // Both ends fall on whole frames of the source (2048 samples, 93 ms).
    const double frame = 2048.0 / source.sampleRate;
    EXPECT_GE(cut.Seconds(), 3.0 - frame);
    EXPECT_LE(cut.Seconds(), 3.0 + frame);
    // The cut's samples are the source's from the first frame at the mark.
    const size_t mark = size_t(2.0 * source.sampleRate);
    const size_t tolerance = size_t(frame * source.sampleRate);
    const size_t compare = 2000;
    ASSERT_GT(cut.samples.size(), compare);
    bool found = false;
    // Slides the source start across that span until cut samples 100 to 1999 match exactly.
    for (size_t at = mark; at <= mark + tolerance && !found; ++at)
      found = std::equal(cut.samples.begin() + 100, cut.samples.begin() + compare,
                         source.samples.begin() + at + 100);
    EXPECT_TRUE(found);
  }
}

TEST_F(AudioPathTest, DecodedMp3FramesAdvanceTheClockByTheirLength) {
  if (!HasEncoder("mp3")) GTEST_SKIP() << "no MP3 encoder for the source";
  // 1152 stereo samples at 44100 Hz: 4608 bytes, 26122 µs.
  ASSERT_TRUE(OpenInputFile(e, Source("tone.mp3"))) << e.LastError;
  ASSERT_TRUE(OpenOutputFile(e, out.File("clock.wav"))) << e.LastError;
  // Streams are set up by hand so packets can be pushed through ProcessPacket one at a time, with
  // the input stream's clock read after each.
  TRunTables t;
  SetupStreams(e, t);
  InputStream& ist = *t.InputStreams[0];
  TPacketPtr pkt(ff.av_packet_alloc());
  int frames = 0, exact = 0;
  // Reads packets straight from the engine's opened input context, without Start.
  while (ff.av_read_frame(e.InputFiles[0].get(), pkt.get()) >= 0) {
    ASSERT_TRUE(ProcessPacket(e, t, 0, pkt.get()));
    ff.av_packet_unref(pkt.get());
    ++frames;
    // 26122 µs is 1152 / 44100 s = 0.0261224 s, truncated to whole microseconds.
    if (ist.NextPts - ist.Pts == 26122) ++exact;
  }
  // Two seconds at about 26.1 ms per frame is roughly 76 frames.
  EXPECT_GT(frames, 70);
  // The first and last frames are cut by the encoder delay and padding the
  // file declares; every other one is whole.
  EXPECT_GE(exact, frames - 2);
}

}  // namespace
