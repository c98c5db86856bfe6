// A cut holds the window asked for in every converted stream: sound and
// pictures start at the start time (sound to the sample, pictures to the
// frame) and end at the stop, found by where a mark in the source (black
// and silence turning into picture and tone) lands in the output. A window
// past what the source holds fails with its reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/audio/audio_decode.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "engine/output/output_file.h"
#include "libbinding/av_handles.h"
#include "libbinding/ffapi.h"
#include "libbinding/unicode_protocol.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// When a stream of a file starts, where its mark (the first loud sample,
// the first bright picture) lies and when it ends, in seconds of the file's
// clock; -1 where the stream or the mark is missing.
struct TTimeline {
  double Start = -1, Mark = -1, End = -1;
};

struct TFileTimelines {
  TTimeline Audio, Video;
};

// The loudest sample of a decoded frame's first channel, at sample i, from 0
// to 1.
double SampleLevel(const AVFrame* f, int i) {
  switch (f->format) {
    case AV_SAMPLE_FMT_FLTP:
    case AV_SAMPLE_FMT_FLT:
      return std::fabs(reinterpret_cast<const float*>(
          f->extended_data[0])[f->format == AV_SAMPLE_FMT_FLT ? i * f->ch_layout.nb_channels : i]);
    case AV_SAMPLE_FMT_S16P:
    case AV_SAMPLE_FMT_S16:
      return std::fabs(reinterpret_cast<const std::int16_t*>(
                 f->extended_data[0])[f->format == AV_SAMPLE_FMT_S16 ? i * f->ch_layout.nb_channels
                                                                     : i]) /
             32768.0;
    default:
      return 0;
  }
}

double MeanLuma(const AVFrame* f) {
  double sum = 0;
  for (int y = 0; y < f->height; ++y)
    for (int x = 0; x < f->width; ++x) sum += f->data[0][y * f->linesize[0] + x];
  return sum / (double(f->width) * f->height);
}

TFileTimelines Timelines(const std::string& path) {
  TFileTimelines result;
  AVFormatContext* opened = nullptr;
  if (ff.avformat_open_input(&opened, path.c_str(), nullptr, nullptr) != 0) return result;
  TOpenedInputPtr in(opened);
  ff.avformat_find_stream_info(opened, nullptr);
  struct TDecoding {
    int Stream = -1;
    TCodecContextPtr Decoder;
    TTimeline* Line = nullptr;
  } decodings[2];
  const AVMediaType types[2] = {AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_VIDEO};
  TTimeline* lines[2] = {&result.Audio, &result.Video};
  for (int k = 0; k < 2; ++k) {
    TDecoding& d = decodings[k];
    d.Line = lines[k];
    d.Stream = ff.av_find_best_stream(opened, types[k], -1, -1, nullptr, 0);
    if (d.Stream < 0) continue;
    const AVCodecParameters* par = opened->streams[d.Stream]->codecpar;
    d.Decoder.reset(ff.avcodec_alloc_context3(nullptr));
    ff.avcodec_parameters_to_context(d.Decoder.get(), par);
    d.Decoder->pkt_timebase = opened->streams[d.Stream]->time_base;
    if (ff.avcodec_open2(d.Decoder.get(), ff.avcodec_find_decoder(par->codec_id), nullptr) < 0)
      d.Stream = -1;
  }
  TFramePtr frame(ff.av_frame_alloc());
  auto receive = [&](TDecoding& d) {
    const AVStream* st = opened->streams[d.Stream];
    while (ff.avcodec_receive_frame(d.Decoder.get(), frame.get()) >= 0) {
      const AVFrame* f = frame.get();
      const double t =
          f->best_effort_timestamp == AV_NOPTS_VALUE
              ? d.Line->End
              : double(f->best_effort_timestamp) * st->time_base.num / st->time_base.den;
      if (d.Line->Start < 0) d.Line->Start = t;
      if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        for (int i = 0; i < f->nb_samples && d.Line->Mark < 0; ++i)
          if (SampleLevel(f, i) > 0.1) d.Line->Mark = t + double(i) / f->sample_rate;
        d.Line->End = t + double(f->nb_samples) / f->sample_rate;
      } else {
        if (d.Line->Mark < 0 && MeanLuma(f) > 60) d.Line->Mark = t;
        const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        d.Line->End = t + double(rate.den) / rate.num;
      }
      ff.av_frame_unref(frame.get());
    }
  };
  TPacketPtr pkt(ff.av_packet_alloc());
  while (ff.av_read_frame(opened, pkt.get()) >= 0) {
    for (TDecoding& d : decodings)
      if (d.Stream >= 0 && pkt->stream_index == d.Stream) {
        ff.avcodec_send_packet(d.Decoder.get(), pkt.get());
        receive(d);
      }
    ff.av_packet_unref(pkt.get());
  }
  for (TDecoding& d : decodings)
    if (d.Stream >= 0) {
      ff.avcodec_send_packet(d.Decoder.get(), nullptr);
      receive(d);
    }
  return result;
}

class CutWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureLibrariesLoaded();
    e.Reinitialize();
    e.OnLog = [this](TCustomFFmpeg&, int, const std::string& text) { lines.push_back(text); };
  }

  // Options before the opening are the input's, after it the output's;
  // false when the run failed.
  bool Convert(const std::string& source, const std::string& inputOptions,
               const std::string& target, const std::string& outputOptions) {
    ApplyOptionList(e, inputOptions, false);
    EXPECT_TRUE(OpenInputFile(e, source)) << e.LastError;
    ApplyOptionList(e, outputOptions, false);
    EXPECT_TRUE(OpenOutputFile(e, target)) << e.LastError;
    e.Start(false);
    return !e.ExceptionRaised;
  }

  int Logged(const std::string& part) const {
    int n = 0;
    for (const std::string& l : lines) n += l.find(part) != std::string::npos;
    return n;
  }

  TempDir dir;
  TCustomFFmpeg e;
  std::vector<std::string> lines;
};

constexpr double kSoundTolerance = 0.030;  // s

// Sources of the kinds the findings named, each with its mark 1 s into the
// 5–12 s window, converted to a phone's MP4 (MPEG-4 video, AAC) or, for
// sound only, to MP2. A baseline conversion of the whole source gives
// where the mark lands without a cut, so encoder delays cancel out.
TEST(CutWindowTable, EveryStreamHoldsTheWindow) {
  EnsureLibrariesLoaded();
  const char* h264 = HasEncoder("h264") ? "h264" : "mpeg4";
  // A small source with its mark at `mark` seconds.
  auto source = [](const char* container, const char* video, const char* audio, double duration,
                   double mark) {
    return TFixtureSpec{.container = container, .duration = duration, .videoCodec = video,
                        .width = 96, .height = 64, .audioCodec = audio, .blankUntil = mark};
  };
  constexpr const char* kPhone = "vcodec=mpeg4\nacodec=aac";
  const struct {
    const char* name;
    TFixtureSpec source;
    const char* extension;      // of the source
    const char* target;         // output file name
    const char* outputOptions;  // the conversion's codecs
    const char* inputCut;       // option lines before the opening
    const char* outputCut;      // option lines after it
    double start, length;
  } cases[] = {
      // The phone recording of the findings; the typed cut and the raw
      // option list both reach the engine as the input's start time.
      {"mp4", source("mp4", h264, "aac", 29, 6), "mp4", "cut.mp4", kPhone, "ss=5", "t=7", 5, 7},
      // The start time given for the output instead.
      {"mp4 output ss", source("mp4", h264, "aac", 14, 6), "mp4", "cut.mp4", kPhone, "",
       "ss=5\nt=7", 5, 7},
      {"mpeg-ps", source("mpeg", "mpeg2video", "mp2", 14, 6), "mpg", "cut.mp4", kPhone, "ss=5",
       "t=7", 5, 7},
      // Sound only from a DVD-style file: 10–20 s.
      {"mpeg-ps sound only", source("mpeg", "mpeg2video", "mp2", 24, 11), "mpg", "cut.mp2",
       "vn=1\nacodec=mp2", "ss=10", "t=10", 10, 10},
      {"asf", source("asf", "wmv2", "wmav2", 14, 6), "wmv", "cut.mp4", kPhone, "ss=5", "t=7", 5, 7},
      {"mkv", source("matroska", "mpeg4", "aac", 14, 6), "mkv", "cut.mp4", kPhone, "ss=5", "t=7",
       5, 7},
      {"rm", source("rm", "rv10", "ac3", 14, 6), "rm", "cut.mp4", kPhone, "ss=5", "t=7", 5, 7},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir.File(std::string("source.") + c.extension);
    MakeMediaFile(c.source, source);
    const bool video = std::string(c.outputOptions).find("vn=1") == std::string::npos;

    auto convert = [&](const std::string& target, const std::string& in, const std::string& out) {
      TCustomFFmpeg e;
      e.Reinitialize();
      ApplyOptionList(e, in, false);
      EXPECT_TRUE(OpenInputFile(e, source)) << e.LastError;
      ApplyOptionList(e, std::string(c.outputOptions) + "\n" + out, false);
      EXPECT_TRUE(OpenOutputFile(e, target)) << e.LastError;
      e.Start(false);
      EXPECT_FALSE(e.ExceptionRaised) << e.ExceptionMessage;
      return Timelines(target);
    };
    const TFileTimelines whole = convert(dir.File(std::string("whole_") + c.target), "", "");
    const TFileTimelines cut = convert(dir.File(c.target), c.inputCut, c.outputCut);

    // The mark lies `into` the window in the source; on the output's clock
    // it lands `start` earlier than in the whole conversion.
    const double into = c.source.blankUntil - c.start;
    ASSERT_GE(cut.Audio.Mark, 0);
    EXPECT_NEAR(cut.Audio.Mark, whole.Audio.Mark - c.start, kSoundTolerance);
    EXPECT_NEAR(cut.Audio.End - cut.Audio.Start, c.length, kSoundTolerance);
    // The source's own coding delay at most.
    EXPECT_NEAR(cut.Audio.Mark - cut.Audio.Start, into, 0.1);
    if (!video) continue;
    const double frame = double(c.source.frameRateDen) / c.source.frameRateNum;
    ASSERT_GE(cut.Video.Mark, 0);
    EXPECT_NEAR(cut.Video.Mark, whole.Video.Mark - c.start, frame * 1.01);
    EXPECT_NEAR(cut.Video.Mark - cut.Video.Start, into, frame * 1.01);
    EXPECT_NEAR(cut.Video.End - cut.Video.Start, c.length, frame * 1.01);
    // Both streams start together.
    EXPECT_NEAR(cut.Video.Start, cut.Audio.Start, kSoundTolerance);
  }
}

// Copied streams cannot start between keyframes: the log says so once, when
// a stream is copied from an input read from a start time.
TEST_F(CutWindowTest, CopiedStreamsKeepTheKeyframeRuleAndSaySo) {
  const std::string source = dir.File("copy.avi");
  MakeMediaFile({.container = "avi", .duration = 6, .width = 64, .height = 48}, source);
  const struct {
    const char* inputCut;
    const char* outputOptions;
    int notes;
  } cases[] = {
      {"ss=2", "vcodec=copy\nacodec=mp2\nt=2", 1},
      {"ss=2", "vcodec=copy\nacodec=copy\nt=2", 1},
      {"ss=2", "vcodec=mpeg4\nacodec=mp2\nt=2", 0},
      {"", "vcodec=copy\nacodec=mp2\nt=2", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.inputCut) + " " + c.outputOptions);
    SetUp();
    lines.clear();
    ASSERT_TRUE(Convert(source, c.inputCut, dir.File("copy_out.avi"), c.outputOptions))
        << e.ExceptionMessage;
    EXPECT_EQ(Logged("Copied streams start at the keyframe"), c.notes);
  }
}

// A window that lies past what the source holds, whole or cut short, is no
// finished conversion.
TEST_F(CutWindowTest, AWindowPastTheSourcesContentFails) {
  const std::string whole = dir.File("short.mkv"), truncated = dir.File("truncated.mkv");
  const TFixtureSpec spec{.container = "matroska", .duration = 6, .width = 64, .height = 48};
  MakeMediaFile(spec, whole);
  MakeMediaFile(spec, truncated);
  TruncateFile(truncated, std::filesystem::file_size(truncated) / 3);
  const struct {
    const std::string& source;
    const char* cut;
  } cases[] = {
      {whole, "ss=8"},
      {truncated, "ss=4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " " + c.cut);
    SetUp();
    lines.clear();
    EXPECT_FALSE(Convert(c.source, c.cut, dir.File("past.mp4"), "vcodec=mpeg4\nacodec=aac"));
    EXPECT_NE(e.ExceptionMessage.find("the start time lies at or past the end"), std::string::npos)
        << e.ExceptionMessage;
  }
}

// Sample-exact trimming of one buffer of intermediate audio (stereo: 4
// bytes a sample frame; 1000 Hz: 1000 µs a sample).
TEST(CutWindowTrim, BuffersAreCutAtTheSample) {
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kOpen = std::numeric_limits<std::int64_t>::max();
  const struct {
    std::int64_t time, start, stop;
    int offset, bytes;
    std::int64_t kept;  // the time of the first sample kept
  } cases[] = {
      {0, kNone, kOpen, 0, 400, 0},           // no window: everything
      {0, 30000, kOpen, 120, 280, 30000},     // the start inside: 30 samples dropped
      {0, 100000, kOpen, 0, 0, 0},            // the start after the buffer: nothing
      {0, kNone, 60000, 0, 240, 0},           // the stop inside: 60 samples kept
      {50000, kNone, 40000, 0, 0, 50000},     // the buffer after the stop: nothing
      {10000, 30000, 60000, 80, 120, 30000},  // both inside
      {0, 30400, kOpen, 120, 280, 30000},     // the start rounded to the nearest sample
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.time << " " << c.start << " " << c.stop);
    const TAudioSpan span = TrimToWindow(c.time, 1000, 4, 400, c.start, c.stop);
    EXPECT_EQ(span.Offset, c.offset);
    EXPECT_EQ(span.Bytes, c.bytes);
    if (c.bytes > 0) {
      EXPECT_EQ(span.Time, c.kept);
    }
  }
}

}  // namespace
