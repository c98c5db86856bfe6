// Disc target presets: the settings of each type and norm, the norm found
// from the frame rate or from the opened inputs, and the refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/output/output_file.h"
#include "engine/options/value_options.h"
#include "libbinding/ffapi.h"
#include "libbinding/unicode_protocol.h"
#include "tests/engine/options/option_test_fixture.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Fixture for the preset tests. Most cases run on a fresh TCustomFFmpeg rather than the fixture's
// engine. A preset writes plain engine fields as well as codec and format options into the option
// contexts, and the helpers here read those back.
class TargetPresetTest : public EngineOptionTest {
 protected:
  // These contexts are where a preset writes library options such as the GOP size and the rate
  // limits; they exist only after Reinitialize, which SetUp calls on e.
  AVCodecContext* Video() { return e.OptionContexts.CodecContexts[AVMEDIA_TYPE_VIDEO].get(); }
  AVCodecContext* Audio() { return e.OptionContexts.CodecContexts[AVMEDIA_TYPE_AUDIO].get(); }
  std::int64_t FormatOption(const char* name) {
    std::int64_t v = -1;
    // v starts at -1, so a lookup that writes nothing reads back as -1.
    ff.av_opt_get_int(e.OptionContexts.FormatContext.get(), name, AV_OPT_SEARCH_CHILDREN, &v);
    return v;
  }

  // Opens a fresh fixture as the engine's next input, and takes its frame
  // rate as opening an input does.
  void OpenInput(const TFixtureSpec& spec, const std::string& name) {
    std::string path = dir.File(name);
    MakeMediaFile(spec, path);
    AVFormatContext* ic = nullptr;
    // OpenInputUrl is the engine's own opener, so the test reaches the file the way a user's input
    // would.
    ASSERT_EQ(0, OpenInputUrl(&ic, path, nullptr, nullptr));
    // The slot takes ownership of the context, and the count moves on so that the next OpenInput
    // fills the following slot.
    e.InputFiles[e.InputFileCount++].reset(ic);
    // The stream info must be probed before r_frame_rate is read; without it the rate copied below
    // may be unset.
    ASSERT_GE(ff.avformat_find_stream_info(ic, nullptr), 0);
    e.FrameRate = ic->streams[0]->r_frame_rate;
  }
};

// Each target gets its own engine, so settings from one case cannot leak into the next.
// AudioChannels starts at 6 to show that these presets leave a 6-channel count alone or change it,
// as the channel test spells out.
TEST_F(TargetPresetTest, EachTypeAndNorm) {
  const struct {
    const char* target;
    const char* videoCodec;
    const char* audioCodec;
    const char* format;
    int width, height, rateNum, rateDen, sampleRate;
    float muxPreload;
    const char* pixFmt;  // empty: unchanged
    float aspect;        // 0: unchanged
  } cases[] = {
      {"pal-vcd", "mpeg1video", "mp2", "vcd", 352, 288, 25, 1, 44100, 0.44f, "", 4.0f / 3},
      {"ntsc-svcd", "mpeg2video", "mp2", "svcd", 480, 480, 30000, 1001, 44100, 0.5f, "", 4.0f / 3},
      {"pal-dvd", "mpeg2video", "ac3", "dvd", 720, 576, 25, 1, 48000, 0.5f, "", 16.0f / 9},
      {" film-dvd ", "mpeg2video", "ac3", "dvd", 720, 480, 24000, 1001, 48000, 0.5f, "", 16.0f / 9},
      {"pal-dv", "", "", "dv", 720, 576, 25, 1, 48000, 0.5f, "yuv420p", 0},
      {"ntsc-dv", "", "", "dv", 720, 480, 30000, 1001, 48000, 0.5f, "yuv411p", 0},
      {"ntsc-dv50", "", "", "dv", 720, 480, 30000, 1001, 48000, 0.5f, "yuv422p", 0},
  };
  // The blanks around " film-dvd " show that the target is trimmed before its norm prefix is
  // matched.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    TCustomFFmpeg f;
    f.AudioChannels = 6;
    SetTarget(f, c.target);
    EXPECT_EQ(c.videoCodec, f.VideoCodecName);
    EXPECT_EQ(c.audioCodec, f.AudioCodecName);
    ASSERT_NE(nullptr, f.ForcedOutputFormat);
    EXPECT_STREQ(c.format, f.ForcedOutputFormat->name);
    EXPECT_EQ(c.width, f.FrameWidth);
    EXPECT_EQ(c.height, f.FrameHeight);
    EXPECT_EQ(c.rateNum, f.FrameRate.num);
    EXPECT_EQ(c.rateDen, f.FrameRate.den);
    EXPECT_EQ(c.sampleRate, f.AudioSampleRate);
    EXPECT_FLOAT_EQ(c.muxPreload, f.MuxPreload);
    // An empty pixFmt means the preset leaves FramePixFmt at -1, its value on a fresh engine.
    EXPECT_EQ(*c.pixFmt ? ff.av_get_pix_fmt(c.pixFmt) : -1, f.FramePixFmt);
    EXPECT_FLOAT_EQ(c.aspect, f.FrameAspectRatio);
  }
}

// VCD and DV always force stereo. SVCD and DVD only raise mono to stereo and keep 6 channels.
TEST_F(TargetPresetTest, ChannelsBecomeStereoWhereThePresetSaysSo) {
  const struct {
    const char* target;
    int before, after;
  } cases[] = {{"pal-vcd", 6, 2}, {"pal-svcd", 1, 2}, {"pal-svcd", 6, 6},
               {"pal-dvd", 1, 2}, {"pal-dvd", 6, 6},  {"pal-dv", 6, 2}};
  for (const auto& c : cases) {
    TCustomFFmpeg f;
    f.AudioChannels = c.before;
    SetTarget(f, c.target);
    EXPECT_EQ(c.after, f.AudioChannels) << c.target << " " << c.before;
  }
}

TEST_F(TargetPresetTest, DvdSetsTheLibraryOptions) {
  // Nothing set the aspect beforehand, so the DVD preset assumes 16:9 and logs it at level 1.
  SetTarget(e, "pal-dvd");
  EXPECT_EQ(15, Video()->gop_size);
  EXPECT_EQ(6000000, Video()->bit_rate);
  EXPECT_EQ(9000000, Video()->rc_max_rate);
  EXPECT_EQ(0, Video()->rc_min_rate);
  EXPECT_EQ(1835008, Video()->rc_buffer_size);
  EXPECT_EQ(448000, Audio()->bit_rate);
  EXPECT_EQ(2048, e.OptionContexts.FormatContext->packet_size);
  EXPECT_TRUE(Logged("1 Assuming 16:9 for aspect ratio"));
}

TEST_F(TargetPresetTest, VcdSetsTheLibraryOptions) {
  // Equal bit rate, maximum and minimum make the VCD video a constant 1150000.
  SetTarget(e, "ntsc-vcd");
  EXPECT_EQ(18, Video()->gop_size);
  EXPECT_EQ(1150000, Video()->bit_rate);
  EXPECT_EQ(1150000, Video()->rc_max_rate);
  EXPECT_EQ(1150000, Video()->rc_min_rate);
  EXPECT_EQ(327680, Video()->rc_buffer_size);
  EXPECT_EQ(224000, Audio()->bit_rate);
  EXPECT_EQ(2324, e.OptionContexts.FormatContext->packet_size);
  EXPECT_TRUE(Logged("1 Assuming 4:3 for aspect ratio"));
}

// An aspect already set (the source's, or the user's) is kept where the
// disc's players can show it and otherwise becomes the nearest one they
// can; the codec set-up then places the picture inside it with borders.
TEST_F(TargetPresetTest, AnAspectAlreadySetBecomesOneTheDiscAllows) {
  const struct {
    float aspect;
    const char* target;
    float expected;
  } cases[] = {
      {16.0f / 9.0f, "pal-dvd", 16.0f / 9.0f},
      {4.0f / 3.0f, "pal-dvd", 4.0f / 3.0f},
      {2.0f, "pal-dvd", 16.0f / 9.0f},
      {2.21f, "pal-svcd", 16.0f / 9.0f},
      {1.25f, "pal-dvd", 4.0f / 3.0f},
      {1.086f, "pal-svcd", 4.0f / 3.0f},
      // VCD has no wide picture.
      {16.0f / 9.0f, "pal-vcd", 4.0f / 3.0f},
      {2.21f, "pal-vcd", 4.0f / 3.0f},
  };
  // The engine e is reused across cases, so logged piles up. The check at the end of each pass
  // therefore also covers every earlier case: no preset may log the assumption while an aspect is
  // already set.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.aspect));
    // For example, 2.0 lies nearer 16:9 than 4:3 on DVD and is snapped to 16:9. A 1.25 goes to
    // 4:3, and on VCD even 16:9 becomes 4:3.
    e.FrameAspectRatio = c.aspect;
    SetTarget(e, c.target);
    EXPECT_FLOAT_EQ(c.expected, e.FrameAspectRatio);
    EXPECT_FALSE(Logged("1 Assuming 16:9 for aspect ratio"));
  }
}

TEST_F(TargetPresetTest, Refusals) {
  const struct {
    const char* target;
    const char* message;
  } cases[] = {{"vcd", "frame_rate is invalid."},
               {"ntsc-DVD", "Unknown target type"},
               {"PAL-dvd", "frame_rate is invalid."},  // prefixes are case-sensitive
               {"pal-", "Unknown target type"}};
  for (const auto& c : cases) {
    TCustomFFmpeg f;
    // Without a recognised lowercase norm prefix, the norm must come from the frame rate. A fresh
    // engine has none, so "vcd" and "PAL-dvd" fail on the rate, while a known prefix with a bad or
    // empty type fails on the type.
    EXPECT_EQ(c.message, Refusal([&] { SetTarget(f, c.target); })) << c.target;
    // A refused target must leave the frame size and codec untouched.
    EXPECT_EQ(0, f.FrameWidth);
    EXPECT_EQ("", f.VideoCodecName);
  }
}

TEST_F(TargetPresetTest, NormFromTheFrameRate) {
  const struct {
    AVRational rate;
    const char* defaultNorm;
    int height;
    const char* assumed;
  } cases[] = {{{25, 1}, "ntsc", 576, "PAL"},       {{30000, 1001}, "pal", 480, "NTSC"},
               {{24000, 1001}, "pal", 480, "NTSC"}, {{15, 1}, "pal", 576, "PAL"},
               {{15, 1}, "ntsc", 480, "NTSC"},      {{15, 1}, "film", 480, "NTSC"}};
  // ApplyTarget is called with the norm "auto". The rate picks the norm where it matches one: 25
  // gives PAL, and both 30000/1001 and 24000/1001 give NTSC. A rate of 15 matches none, so the
  // default norm decides, and the film default yields NTSC's height.
  for (const auto& c : cases) {
    TCustomFFmpeg f;
    std::string assumed;
    // Only the "... for target." line is kept, so the last norm message is the one compared.
    f.OnLog = [&](TCustomFFmpeg&, int, const std::string& msg) {
      if (msg.ends_with(" for target.")) assumed = msg;
    };
    f.FrameRate = c.rate;
    ApplyTarget(f, "dvd", "auto", c.defaultNorm);
    EXPECT_EQ(c.height, f.FrameHeight) << c.rate.num << "/" << c.rate.den << " " << c.defaultNorm;
    EXPECT_EQ(std::string("Assuming ") + c.assumed + " for target.", assumed);
  }
  // Film from the default norm gives film's rate.
  TCustomFFmpeg f;
  f.FrameRate = {15, 1};
  ApplyTarget(f, "dvd", "auto", "film");
  // The height is NTSC's, yet the rate is film's 24000/1001 rather than NTSC's.
  EXPECT_EQ(24000, f.FrameRate.num);
}

TEST_F(TargetPresetTest, FilmRateInputSelectsNtsc) {
  TFixtureSpec spec;
  spec.container = "mpeg";
  spec.videoCodec = "mpeg2video";
  spec.frameRateNum = 24000;
  spec.frameRateDen = 1001;
  spec.audio = false;
  spec.duration = 0.5;
  OpenInput(spec, "film.mpg");
  // The film rate from the opened input selects NTSC. The SVCD preset then sets NTSC's 480x480
  // size, the 30000/1001 rate and a GOP of 18, so the rate does not stay film's.
  ApplyTarget(e, "svcd", "auto", "pal");
  EXPECT_EQ(480, e.FrameWidth);
  EXPECT_EQ(480, e.FrameHeight);
  EXPECT_EQ(30000, e.FrameRate.num);
  EXPECT_EQ(18, Video()->gop_size);
  EXPECT_TRUE(Logged("1 Assuming NTSC for target."));

  // Quiet engines do not say so.
  TCustomFFmpeg quiet;
  // With Verbose at 0 the norm is still chosen from the rate, but the message is not logged.
  quiet.Verbose = 0;
  bool said = false;
  quiet.OnLog = [&](TCustomFFmpeg&, int, const std::string& msg) {
    said = said || msg == "Assuming NTSC for target.";
  };
  quiet.FrameRate = {24000, 1001};
  ApplyTarget(quiet, "svcd", "auto", "pal");
  EXPECT_FALSE(said);
  EXPECT_EQ(480, quiet.FrameHeight);
}

TEST_F(TargetPresetTest, NormFromTheInputsCodecClock) {
  // A rate given that belongs to no norm: the input's codec clock decides.
  TFixtureSpec spec;
  spec.container = "avi";
  spec.videoCodec = "mpeg4";
  spec.frameRateNum = 25;
  spec.audio = false;
  spec.duration = 0.5;
  OpenInput(spec, "pal.avi");
  // A rate of 30/1 matches no norm. The codec clock of the opened 25 fps input then picks PAL, and
  // the frame rate becomes 25.
  e.FrameRate = {30, 1};
  ApplyTarget(e, "dvd", "auto", "ntsc");
  EXPECT_EQ(576, e.FrameHeight);
  EXPECT_EQ(25, e.FrameRate.num);
  EXPECT_TRUE(Logged("1 Assuming PAL for target."));
}

// The MPEG-2 encoder's scan offset and the MPEG muxers' mux rate live in
// their own option tables today; the created output must still get them.
TEST_F(TargetPresetTest, PrivateSettingsReachTheOutputsEncoderAndMuxer) {
  // A muxRate of -1 skips the mux-rate check. The scan offset is expected only for SVCD.
  struct {
    const char* target;
    const char* name;
    std::int64_t muxRate;  // -1: not set by the preset
    bool scanOffset;
  } cases[] = {{"pal-vcd", "a.mpg", 1411200, false},
               {"pal-svcd", "b.mpg", -1, true},
               {"pal-dvd", "c.vob", 10080000, false}};
  for (const auto& c : cases) {
    TCustomFFmpeg out;
    // Reinitialize builds the option contexts that SetTarget writes into; a bare engine lacks
    // them.
    out.Reinitialize();
    SetTarget(out, c.target);
    ASSERT_TRUE(OpenOutputFile(out, dir.File(c.name))) << out.LastError;
    AVFormatContext* oc = out.OutputFiles[0];
    std::int64_t muxRate = 0;
    ASSERT_GE(ff.av_opt_get_int(oc->priv_data, "muxrate", 0, &muxRate), 0);
    if (c.muxRate > 0) {
      EXPECT_EQ(c.muxRate, muxRate) << c.target;
    }
    // File 0, stream 0 is the video stream the preset's encoder settings apply to.
    AVCodecContext* video = out.OutputCodecContext(0, 0);
    ASSERT_NE(nullptr, video);
    std::int64_t scanOffset = 0;
    ASSERT_GE(ff.av_opt_get_int(video->priv_data, "scan_offset", 0, &scanOffset), 0) << c.target;
    EXPECT_EQ(c.scanOffset, scanOffset != 0) << c.target;
    // Nothing is left for the next output.
    EXPECT_TRUE(out.MuxerPrivateOptions.empty());
    EXPECT_TRUE(out.VideoEncoderPrivateOptions.empty());
  }
}

}  // namespace
