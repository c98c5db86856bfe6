// The pipelined transcode hands the muxer the same packets as the single
// loop: every case converts once each way, single-threaded codecs, and the
// outputs are read back packet by packet (payload, times, flags, order per
// stream). The cases are the encoder and container sets the profiles use,
// and the paths that reach the encoders differently: audio or video alone,
// stream copy beside an encoder, join, two passes, a cut window, a resize,
// a filter graph, crop and pad, deinterlacing, a source whose pictures
// change size, audio sync, subtitles beside encoders, the limits and two
// outputs of one run.
#include <gtest/gtest.h>

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/encoder_aliases.h"
#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "engine/output/output_file.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/packet_list.h"
#include "tests/support/temp_dir.h"

namespace {

struct TEqualityCase {
  const char* name;
  std::vector<const char*> sources;  // fixture names
  const char* extension;
  const char* outputOptions;
  const char* inputOptions = "";        // applied before the inputs open
  std::vector<const char*> encoders{};  // the case skips when this build lacks one
  bool join = false;
  bool twoPass = false;
  const char* secondExtension = nullptr;  // a second output of the run, same options
};

// Option texts follow what each profile's preselected items give the engine.
const TEqualityCase kCases[] = {
    // ---- The profiles' (video encoder, audio encoder, container) sets ----
    {"Avi_Mpeg4DX50_Mp3",
     {"av.avi"},
     "avi",
     "vcodec=mpeg4\nvtag=DX50\nb=816000\nacodec=libmp3lame\nab=128000\nar=44100\nac=2",
     "",
     {"libmp3lame"}},
    {"Avi_MsMpeg4_Mp3",
     {"av.avi"},
     "avi",
     "vcodec=msmpeg4\nb=816000\nr=25\nacodec=libmp3lame\nab=128000\nar=44100\nac=2",
     "",
     {"libmp3lame"}},
    {"Mp4_Mpeg4_Aac",
     {"av.avi"},
     "mp4",
     "vcodec=mpeg4\nb=512000\nr=29.97\nacodec=libfaac\nab=128000\nar=24000\nac=2"},
    {"ThreeGp_Mpeg4_Aac",
     {"av.avi"},
     "3gp",
     "vcodec=mpeg4\nb=128000\nr=12\nacodec=libfaac\nab=12000\nar=8000\nac=1"},
    {"ThreeG2_Mpeg4_Aac",
     {"av.avi"},
     "3g2",
     "vcodec=mpeg4\nb=128000\nr=12\nacodec=libfaac\nab=48000\nar=32000\nac=2"},
    {"Mp4_Mpeg4_Mp3",
     {"av.avi"},
     "mp4",
     "vcodec=mpeg4\nb=600000\nr=24\nacodec=libmp3lame\nab=128000\nar=44100\nac=2",
     "",
     {"libmp3lame"}},
    {"Mp4_X264_Mp3",
     {"av.avi"},
     "mp4",
     "vcodec=libx264\nb=600000\nr=25\nacodec=libmp3lame\nab=128000\nar=48000\nac=2",
     "",
     {"libx264", "libmp3lame"}},
    {"Swf_Default_Mp3",
     {"av.avi"},
     "swf",
     "b=528000\nr=25\nacodec=libmp3lame\nab=128000\nar=22050\nac=2",
     "",
     {"libmp3lame"}},
    {"Flv_Default_Mp3",
     {"av.avi"},
     "flv",
     "b=528000\nr=25\nacodec=libmp3lame\nab=128000\nar=22050\nac=2",
     "",
     {"libmp3lame"}},
    {"Rm_Rv10_Default", {"av.avi"}, "rm", "vcodec=rv10\nb=528000\nac=2"},
    {"Mkv_Mpeg4_Mp3",
     {"av.avi"},
     "mkv",
     "vcodec=mpeg4\nb=816000\nr=25\nacodec=libmp3lame\nab=128000\nar=22050\nac=2",
     "",
     {"libmp3lame"}},
    {"Mov_Default_Aac",
     {"av.avi"},
     "mov",
     "f=mov\nb=816000\nr=25\nacodec=libfaac\nab=128000\nar=22050\nac=2"},
    {"Mpg_Mpeg1_Default",
     {"av.avi"},
     "mpg",
     "vcodec=mpeg1video\nb=816000\nr=25\nab=128000\nar=44100\nac=2"},
    // A DVD carries no MP3: the disc's own AC-3 is coded instead.
    {"Mpg_PalDvd_Mp3", {"av.avi"}, "mpg", "target=pal-dvd\nacodec=libmp3lame", "", {"libmp3lame"}},
    {"Mpg_PalSvcd_Mp3",
     {"av.avi"},
     "mpg",
     "target=pal-svcd\nacodec=libmp3lame",
     "",
     {"libmp3lame"}},
    {"Mpg_PalVcd_Mp3", {"av.avi"}, "mpg", "target=pal-vcd\nacodec=libmp3lame", "", {"libmp3lame"}},
    {"Wmv_Wmv2_Wmav2",
     {"av.avi"},
     "wmv",
     "vcodec=wmv2\nb=1200000\nr=25\nacodec=wmav2\nab=128000\nar=48000\nac=2"},
    {"Asf_MsMpeg4_Wmav2",
     {"av.avi"},
     "asf",
     "f=asf\nvcodec=msmpeg4\nb=816000\nr=25\nacodec=wmav2\nab=128000\nar=48000\nac=2"},
    {"Avi_Mjpeg_Mp3",
     {"av.avi"},
     "avi",
     "vcodec=mjpeg\nb=3000000\nacodec=libmp3lame\nab=128000\nar=44100\nac=2",
     "",
     {"libmp3lame"}},
    // The audio-only profiles take the sound of a video file.
    {"Mp3_Mp3",
     {"av.avi"},
     "mp3",
     "vn=1\nacodec=libmp3lame\nab=128000\nar=48000\nac=2",
     "",
     {"libmp3lame"}},
    {"Wma_Wmav2", {"av.avi"}, "wma", "vn=1\nacodec=wmav2\nab=128000\nar=48000\nac=2"},
    {"Wav_Default", {"av.avi"}, "wav", "vn=1\nar=48000\nac=2"},
    {"M4a_Aac", {"av.avi"}, "m4a", "vn=1\nacodec=libfaac\nab=128000\nar=48000\nac=2"},
    {"Ac3_Ac3", {"av.avi"}, "ac3", "vn=1\nacodec=ac3\nab=128000\nar=48000\nac=2"},
    {"Ogg_Vorbis",
     {"av.avi"},
     "ogg",
     "vn=1\nacodec=libvorbis\nab=128000\nar=48000\nac=2",
     "",
     {"libvorbis"}},
    {"Mp2_Default", {"av.avi"}, "mp2", "vn=1\nab=128000\nar=44100\nac=2"},
    {"Flac_Flac", {"av.avi"}, "flac", "vn=1\nacodec=flac\nar=48000\nac=2"},
    {"Rm_AudioDefault", {"av.avi"}, "rm", "vn=1\nab=128000\nar=48000\nac=2"},
    {"Amr_AmrNb",
     {"av.avi"},
     "amr",
     "vn=1\nacodec=libamr_nb\nab=7400\nar=8000\nac=1",
     "",
     {"libamr_nb"}},

    // ---- Paths ----
    {"AudioOnlySource", {"a.wav"}, "mp2", "ar=22050\nac=1"},
    {"VideoOnlySource", {"v.avi"}, "mp4", "vcodec=mpeg4\nr=30"},
    {"VideoCopy_AudioEncoded", {"av.avi"}, "mkv", "vcodec=copy\nacodec=aac\nar=48000"},
    {"AudioCopy_VideoEncoded", {"av.avi"}, "avi", "vcodec=msmpeg4\nacodec=copy"},
    {"Join", {"av.avi", "av2.avi"}, "avi", "vcodec=mpeg4\nacodec=mp2", "", {}, true},
    {"TwoPass",
     {"av.avi"},
     "avi",
     "vcodec=mpeg4\nb=200000\nacodec=mp2\nab=128000",
     "",
     {},
     false,
     true},
    {"CutWindowOnInput", {"av.avi"}, "mp4", "t=0.6\nvcodec=mpeg4\nacodec=aac", "ss=0.44"},
    {"CutWindowOnOutput", {"av.avi"}, "mp4", "ss=0.44\nt=0.6\nvcodec=mpeg4\nacodec=aac"},
    // Far enough from its end that the encoders run ahead for a while.
    {"LongCutWindow", {"av3.avi"}, "mp4", "t=2.7\nvcodec=mpeg4\nacodec=aac", "ss=0.44"},
    {"Resize", {"av.avi"}, "avi", "s=320x240\nvcodec=mpeg4\nacodec=mp2"},
    {"FilterGraph", {"av.avi"}, "avi", "vfilters=hflip,negate\nvcodec=mpeg4\nacodec=mp2"},
    {"SourceChangesSize", {"changing.avi"}, "avi", "vcodec=mpeg4\nacodec=mp2"},
    {"CropPadScale",
     {"av.avi"},
     "avi",
     "croptop=16\ncropbottom=16\ns=160x96\npadtop=16\npadbottom=16\nvcodec=mpeg4\nacodec=mp2"},
    {"Deinterlace", {"interlaced.avi"}, "avi", "deinterlace=1\nvcodec=mpeg4\nacodec=mp2"},
    {"AudioSync", {"late.mkv"}, "mkv", "async=1\nvcodec=mpeg4\nacodec=mp2\nar=22050"},
    {"Subtitles", {"av.avi", "subs.srt"}, "mkv", "scodec=srt\nvcodec=mpeg4\nacodec=aac"},
    {"FrameLimit", {"av.avi"}, "avi", "vframes=10\nvcodec=mpeg4\nacodec=mp2"},
    {"FileSizeLimit", {"av.avi"}, "avi", "fs=60000\nvcodec=mpeg4\nacodec=mp2"},
    {"Shortest", {"v.avi", "a2.wav"}, "mkv", "shortest=1\nvcodec=mpeg4\nacodec=aac"},
    {"TwoOutputs", {"av.avi"}, "mp4", "vcodec=mpeg4\nacodec=aac", "", {}, false, false, "avi"},
};

void PrintTo(const TEqualityCase& c, std::ostream* os) { *os << c.name; }

struct TSourceFile {
  const char* name;
  TFixtureSpec spec;
};

const TSourceFile kSources[] = {
    {"av.avi", {.container = "avi", .duration = 1.2}},
    {"av2.avi", {.container = "avi", .duration = 0.8, .toneHz = 660}},
    {"av3.avi", {.container = "avi", .duration = 3.2}},
    {"v.avi", {.container = "avi", .duration = 1.2, .audio = false}},
    {"changing.avi",
     {.container = "avi",
      .duration = 1.2,
      .videoCodec = "mjpeg",
      .laterWidth = 128,
      .laterHeight = 96}},
    {"interlaced.avi", {.container = "avi", .duration = 1.2, .interlaced = true}},
    {"late.mkv", {.container = "matroska", .duration = 1.2, .audioStart = 0.3}},
    {"a.wav", {.container = "wav", .duration = 1.2, .video = false, .audioCodec = "pcm_s16le"}},
    {"a2.wav", {.container = "wav", .duration = 2.0, .video = false, .audioCodec = "pcm_s16le"}},
};

class PipelineEqualityTest : public ::testing::TestWithParam<TEqualityCase> {
 protected:
  static void SetUpTestSuite() {
    // libx264 reads heap memory it never wrote, so its packets follow what
    // the heap held before; a fixed fill of new blocks makes them repeatable.
    mallopt(M_PERTURB, 0x55);
    EnsureLibrariesLoaded();
    media_ = new TempDir;
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }
  // The source of that name, made on first use: CTest runs each case alone.
  static std::string Source(const std::string& name) {
    const std::string path = media_->File(name);
    if (std::filesystem::exists(path)) return path;
    if (name == "subs.srt") {
      std::ofstream(path) << "1\n00:00:00,200 --> 00:00:00,700\nfirst\n\n"
                             "2\n00:00:00,800 --> 00:00:01,100\nsecond\n\n";
      return path;
    }
    for (const TSourceFile& source : kSources)
      if (name == source.name) MakeMediaFile(source.spec, path);
    return path;
  }

  // One conversion of the case; pass 0 is a one-pass run. Returns the outputs.
  std::vector<std::string> Convert(const TEqualityCase& c, bool singleLoop, int pass) {
    const std::string mode = singleLoop ? "single" : "pipeline";
    const std::string target = out_.File(mode + "-" + std::to_string(pass) + "." + c.extension);
    std::vector<std::string> targets = {target};
    TCustomFFmpeg e;
    e.Reinitialize();
    std::vector<std::string> errors;
    e.OnLog = [&](TCustomFFmpeg&, int level, const std::string& text) {
      if (level <= 0) errors.push_back(text);
    };
    e.ThreadCount = 1;
    if (*c.inputOptions) ApplyOptionList(e, c.inputOptions, false);
    for (const char* source : c.sources) {
      EXPECT_TRUE(OpenInputFile(e, Source(source))) << e.LastError;
    }
    std::string options = c.outputOptions;
    if (pass > 0)
      options += "\npass=" + std::to_string(pass) + "\npasslogfile=" + out_.File(mode + "-log");
    ApplyOptionList(e, options, false);
    if (c.join) {
      EXPECT_EQ(OpenOutputFile(e, target, true), int(c.sources.size())) << e.LastError;
    } else {
      EXPECT_TRUE(OpenOutputFile(e, target)) << e.LastError;
    }
    if (c.secondExtension) {
      targets.push_back(out_.File(mode + "-second." + c.secondExtension));
      ApplyOptionList(e, options, false);
      EXPECT_TRUE(OpenOutputFile(e, targets.back())) << e.LastError;
    }
    e.SingleLoop = singleLoop;
    e.Start(false);
    EXPECT_FALSE(e.ExceptionRaised) << mode << ": " << e.ExceptionMessage;
    EXPECT_TRUE(e.Finished) << mode;
    for (const std::string& line : errors) ADD_FAILURE() << mode << " logged: " << line;
    return targets;
  }

  static TempDir* media_;
  TempDir out_;
};

TempDir* PipelineEqualityTest::media_ = nullptr;

TEST_P(PipelineEqualityTest, PipelineWritesTheSingleLoopsPackets) {
  const TEqualityCase& c = GetParam();
  for (const char* encoder : c.encoders)
    if (!ResolveEncoderName(encoder).Found())
      GTEST_SKIP() << "this build of the libraries has no " << encoder << " encoder";
  const std::vector<int> passes = c.twoPass ? std::vector<int>{1, 2} : std::vector<int>{0};
  for (int pass : passes) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    const std::vector<std::string> single = Convert(c, true, pass);
    const std::vector<std::string> pipeline = Convert(c, false, pass);
    if (HasFailure()) return;
    for (std::size_t output = 0; output < single.size(); ++output) {
      const std::vector<TStreamPackets> expected = ReadPackets(single[output]);
      const std::vector<TStreamPackets> actual = ReadPackets(pipeline[output]);
      ASSERT_FALSE(expected.empty());
      for (const TStreamPackets& s : expected) {
        if (s.type == "video" || s.type == "audio") {
          EXPECT_FALSE(s.packets.empty()) << s.type;
        }
      }
      EXPECT_EQ(FirstPacketDifference(expected, actual), "")
          << "single loop / pipeline, " << c.name << " pass " << pass << " output " << output;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PipelineEqualityTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TEqualityCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
