// Stream mapping and codec set-up over opened inputs and created outputs:
// the choice of sources, the map checks, the stream-copy refusals, two-pass
// statistics files, the mapping and SDP logs.
#include "engine/output/output_headers.h"
#include "engine/setup/stream_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/input/input_file.h"
#include "engine/output/output_file.h"
#include "libbinding/ffapi.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The message of the engine failure f raises, or "" when it raises none.
std::string Failure(const std::function<void()>& f) {
  // Only FFmpegException is turned into its message; any other exception escapes to the test, and
  // an empty result means f returned normally, which is what the success cases compare against.
  try {
    f();
  } catch (const FFmpegException& x) {
    return x.what();
  }
  return "";
}

// Runs the set-up in a temporary folder made the current one, as a run
// started from there would see it (statistics files are relative).
class TCurrentFolder {
 public:
  explicit TCurrentFolder(const std::string& folder) {
    // getcwd with a null buffer allocates the path itself, so it is freed after copying; if it
    // fails, the folder to return to becomes the root.
    char* old = getcwd(nullptr, 0);
    old_ = old ? old : "/";
    std::free(old);
    // A failed change is recorded as a test failure, but the constructor still returns, so the
    // test goes on in the folder it was in.
    EXPECT_EQ(chdir(folder.c_str()), 0);
  }
  ~TCurrentFolder() { EXPECT_EQ(chdir(old_.c_str()), 0); }

 private:
  std::string old_;
};

// Each test gets a fresh engine, run tables and output folder; the input media are generated once
// per suite and shared by every test.
class StreamSetupTest : public ::testing::Test {
 protected:
  // Both sources last 0.4 seconds; in the AVI one video is stream 0 and audio stream 1, as the
  // mapping tests below expect.
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    media_ = new TempDir;
    MakeMediaFile({.container = "avi", .duration = 0.4}, media_->File("av.avi"));
    MakeMediaFile({.container = "mpegts", .duration = 0.4}, media_->File("av.ts"));
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }
  static std::string Source(const char* name) { return media_->File(name); }

  void SetUp() override {
    e.Reinitialize();
    e.OnLog = [this](TCustomFFmpeg&, int level, const std::string& text) {
      logs.push_back({level, text});
    };
  }

  void OpenInput(const char* name = "av.avi") {
    // A fatal assertion in a void helper only leaves the helper, so the calling test keeps running
    // after a failed open.
    ASSERT_TRUE(OpenInputFile(e, Source(name))) << e.LastError;
  }
  // An output of the given kinds of stream, from the option state.
  void OpenOutput(const std::string& name, bool video = true, bool audio = true) {
    e.VideoDisable = !video;
    e.AudioDisable = !audio;
    ASSERT_TRUE(OpenOutputFile(e, out.File(name))) << e.LastError;
  }
  std::vector<int> Sources() const {
    // Input indices here run across all opened inputs, so with two two-stream inputs the second
    // input's streams are 2 and 3.
    std::vector<int> sources;
    for (const auto& ost : t.OutputStreams) sources.push_back(ost->SourceIndex);
    return sources;
  }
  bool Logged(const std::string& text) const {
    // Matches whole lines logged at level 1 only; LoggedPrefix below accepts any level.
    for (const auto& [level, line] : logs)
      if (line == text && level == 1) return true;
    return false;
  }
  bool LoggedPrefix(const std::string& prefix) const {
    for (const auto& entry : logs)
      if (entry.second.rfind(prefix, 0) == 0) return true;
    return false;
  }

  static TempDir* media_;
  TempDir out;
  TCustomFFmpeg e;
  // Released before the engine, as a run releases them before its files.
  TRunTables t;
  std::vector<std::pair<int, std::string>> logs;
};

TempDir* StreamSetupTest::media_ = nullptr;

TEST_F(StreamSetupTest, MapsOutputsToStreamsOfTheirKind) {
  OpenInput();
  OpenOutput("video.avi", true, false);
  OpenOutput("audio.wav", false, true);
  // A second video output takes the video stream the first one took.
  OpenOutput("again.avi", true, false);
  BuildInputTables(e, t);
  BuildOutputStreamTable(e, t);
  // Video stream 0 feeds the first and third outputs and audio stream 1 feeds the WAV one, so one
  // input stream can serve several outputs.
  EXPECT_EQ(Sources(), (std::vector<int>{0, 1, 0}));
  for (const auto& ost : t.OutputStreams)
    EXPECT_EQ(ost->SyncInput, t.InputStreams[ost->SourceIndex].get());
  EXPECT_FALSE(t.InputStreams[0]->Discard);
  EXPECT_FALSE(t.InputStreams[1]->Discard);
}

TEST_F(StreamSetupTest, JoinedInputsFeedOneSegmentEach) {
  OpenInput();
  OpenInput();
  e.VideoDisable = e.AudioDisable = false;
  // The third argument joins the opened inputs into one output; with two inputs open the call
  // returns 2.
  ASSERT_EQ(OpenOutputFile(e, out.File("joined.avi"), true), 2) << e.LastError;
  BuildInputTables(e, t);
  BuildOutputStreamTable(e, t);
  // Each input contributes one segment of two streams, so output streams 2 and 3 take the second
  // input's video and audio.
  EXPECT_EQ(t.SegmentSize, 2);
  EXPECT_EQ(Sources(), (std::vector<int>{0, 1, 2, 3}));
  LogStreamMapping(e, t);
  // The second segment is logged against the output stream of the same position, so input #1.1
  // shows as #0.1.
  EXPECT_TRUE(Logged("  Stream #1.1 -> #0.1 (Audio)"));
}

TEST_F(StreamSetupTest, ChoosesFromTheProgramOnly) {
  const struct {
    int programId;
    std::string failure;
  } cases[] = {
      {1, ""},
      // No fallback to a stream outside the program.
      {2, "Could not find input stream matching output stream #0.0 (Video)"},
  };
  // Program 1 of the TS source holds the video; program 2 holds none, and the set-up raises
  // instead of taking video from outside the program.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.programId);
    e.Reinitialize();
    // The fixture's tables outlive each case, so their input streams are cleared before the next
    // input is opened.
    t.InputStreams.clear();
    OpenInput("av.ts");
    OpenOutput("program.avi", true, false);
    e.ProgramId = c.programId;
    BuildInputTables(e, t);
    EXPECT_EQ(Failure([&] { BuildOutputStreamTable(e, t); }), c.failure);
  }
}

TEST_F(StreamSetupTest, ChecksTheStreamMaps) {
  // Each map reads input file, input stream, sync file and sync stream; one map for two output
  // streams fails the count check, and audio first meets the video output slot and fails the type
  // check.
  const struct {
    std::vector<StreamMap> maps;
    std::string failure;
  } cases[] = {
      {{{0, 0, 0, 0}}, "Number of stream maps must match number of output streams"},
      {{{0, 0, 0, 0}, {0, 5, 0, 5}}, "Could not find input stream #0.5"},
      {{{0, 0, 0, 0}, {1, 0, 1, 0}}, "Could not find input stream #1.0"},
      {{{0, 0, 0, 0}, {0, 1, 0, 7}}, "Could not find sync stream #0.7"},
      {{{0, 1, 0, 1}, {0, 0, 0, 0}},
       "Codec type mismatch for mapping #0.1 (Audio) -> #0.0 (Video)"},
      {{{0, 0, 0, 0}, {0, 1, 0, 0}}, ""},
  };
  OpenInput();
  OpenOutput("mapped.avi");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    // The copied maps overwrite the first entries of the engine's array, and StreamMapCount says
    // how many of them this run uses.
    std::copy(c.maps.begin(), c.maps.end(), e.StreamMaps.begin());
    e.StreamMapCount = int(c.maps.size());
    BuildInputTables(e, t);
    EXPECT_EQ(Failure([&] { BuildOutputStreamTable(e, t); }), c.failure);
  }
  // The last maps hold: audio synchronised against the video stream.
  EXPECT_EQ(t.OutputStreams[1]->SyncInput, t.InputStreams[0].get());
  LogStreamMapping(e, t);
  // The sync source is logged as a line of its own, not appended to the mapping line.
  EXPECT_TRUE(Logged("  Stream #0.1 -> #0.1 (Audio)"));
  EXPECT_TRUE(Logged(" [sync #0.0 (Video)]"));
}

TEST_F(StreamSetupTest, RefusesCopiesThatNeedDecodedFrames) {
  // Options that work on decoded frames are refused together with a copy of that kind; a volume of
  // 256 passes where 512 is refused.
  const struct {
    const char* name;
    bool videoCopy, audioCopy;
    std::function<void(TCustomFFmpeg&)> set;
    std::string failure;
  } cases[] = {
      {"preview", true, false, [](TCustomFFmpeg& e) { e.SetPreviewFlags(pfPreviewBitmap); },
       "-vcodec copy and PostHooks are incompatible (frames are not decoded)"},
      {"custom hook", true, false,
       [](TCustomFFmpeg& e) {
         e.OnCustomHook = [](TCustomFFmpeg&, TBitmap&, int, std::int64_t, bool&, bool&) {};
       },
       "-vcodec copy and CustomHook are incompatible (frames are not decoded)"},
      {"vhook", true, false, [](TCustomFFmpeg& e) { e.UsingVideoHooks = true; },
       "-vcodec copy and -vhook are incompatible (frames are not decoded)"},
      {"vol 512", false, true, [](TCustomFFmpeg& e) { e.AudioVolume = 512; },
       "-acodec copy and -vol are incompatible (frames are not decoded)"},
      {"vol 256", false, true, [](TCustomFFmpeg& e) { e.AudioVolume = 256; }, ""},
      {"video copy", true, false, [](TCustomFFmpeg&) {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own engine so hooks and preview flags set by one case cannot reach the
    // next.
    TCustomFFmpeg engine;
    TRunTables tables;  // released first, as a run releases its tables
    engine.Reinitialize();
    ASSERT_TRUE(OpenInputFile(engine, Source("av.avi"))) << engine.LastError;
    engine.VideoStreamCopy = c.videoCopy;
    engine.AudioStreamCopy = c.audioCopy;
    // Only the copied kind is enabled, so the output holds exactly one stream and streams[0] below
    // is the copy.
    engine.VideoDisable = !c.videoCopy;
    engine.AudioDisable = !c.audioCopy;
    ASSERT_TRUE(OpenOutputFile(engine, out.File(std::string("copy.mkv")))) << engine.LastError;
    // The frame-using option is set after the output is created; PrepareOutputStreams is the step
    // that refuses it.
    c.set(engine);
    BuildInputTables(engine, tables);
    BuildOutputStreamTable(engine, tables);
    EXPECT_EQ(Failure([&] { PrepareOutputStreams(engine, tables); }), c.failure);
    if (!c.failure.empty()) continue;
    // The copy takes the source's codec and needs no decoder.
    const AVStream* st = engine.OutputFiles[0]->streams[0];
    // In av.avi video is input stream 0 and audio stream 1, so the expected codec comes from
    // whichever was copied.
    EXPECT_EQ(st->codecpar->codec_id,
              tables.InputStreams[c.videoCopy ? 0 : 1]->Stream->codecpar->codec_id);
    EXPECT_FALSE(tables.OutputStreams[0]->EncodingNeeded);
    EXPECT_FALSE(tables.InputStreams[c.videoCopy ? 0 : 1]->DecodingNeeded);
  }
}

TEST_F(StreamSetupTest, OpensCodecsWritesHeadersAndLogsTheMapping) {
  OpenInput();
  OpenOutput("full.avi");
  ASSERT_NO_THROW(SetupStreams(e, t));
  // One encoder and one decoder are opened for each of the video and audio streams.
  EXPECT_EQ(e.OpenEncoders.size(), 2u);
  EXPECT_EQ(e.OpenDecoders.size(), 2u);
  EXPECT_TRUE(Logged("Stream mapping:"));
  EXPECT_TRUE(Logged("  Stream #0.0 -> #0.0 (Video)"));
  EXPECT_TRUE(Logged("  Stream #0.1 -> #0.1 (Audio)"));
  EXPECT_FALSE(LoggedPrefix("SDP:"));
  for (const auto& ist : t.InputStreams) {
    EXPECT_EQ(ist->NextPts, AV_NOPTS_VALUE);
    EXPECT_EQ(ist->IsStart, 1);
  }
  // The audio FIFO waits for packed 16-bit samples of the encoder's layout.
  EXPECT_NE(t.OutputStreams[1]->Fifo, nullptr);
  EXPECT_EQ(t.OutputStreams[0]->Fifo, nullptr);
}

TEST_F(StreamSetupTest, RtpOutputsLogTheirSessionDescription) {
  OpenInput();
  e.ForcedOutputFormat = ff.av_guess_format("rtp", nullptr, nullptr);
  e.VideoDisable = false;
  e.AudioDisable = true;
  // The RTP muxer carries a single stream, so audio is disabled and only video is sent.
  ASSERT_TRUE(OpenOutputFile(e, "rtp://127.0.0.1:47130")) << e.LastError;
  ASSERT_NO_THROW(SetupStreams(e, t));
  // The description follows the prefix after a CRLF and starts with the SDP version line.
  ASSERT_TRUE(LoggedPrefix("SDP:\r\nv=0"));
  for (const auto& [level, line] : logs)
    if (line.rfind("SDP:", 0) == 0) {
      EXPECT_EQ(level, 1);
      EXPECT_NE(line.find("m=video"), std::string::npos) << line;
      EXPECT_NE(line.back(), '\n');
    }
  // As the run ends it: the muxer frees its packet buffer with the trailer.
  EXPECT_GE(ff.av_write_trailer(e.OutputFiles[0]), 0);
}

TEST_F(StreamSetupTest, FirstPassWritesTheStatisticsFileOfTheStream) {
  // Statistics files are named relative to the current folder, so the folder change must come
  // before the set-up that creates them.
  TCurrentFolder here(out.Path());
  OpenInput();
  e.PassNumber = 1;
  OpenOutput("pass1.avi");
  ASSERT_NO_THROW(SetupStreams(e, t));
  // The file name carries the output stream index, here 0 for the video stream.
  EXPECT_TRUE(FileExists(out.File("ffmpeg2pass-0.log")));
  // Only the video encoder runs in passes.
  EXPECT_FALSE(FileExists(out.File("ffmpeg2pass-1.log")));
  EXPECT_NE(t.OutputStreams[0]->LogFile, nullptr);
}

TEST_F(StreamSetupTest, SecondPassReadsTheStatisticsOfTheFirst) {
  // Pass 1 runs in its own block, so its engine and tables are gone before pass 2 opens the same
  // statistics file.
  TCurrentFolder here(out.Path());
  {
    TCustomFFmpeg pass1;
    TRunTables first;  // released first, as a run releases its tables
    pass1.Reinitialize();
    ASSERT_TRUE(OpenInputFile(pass1, Source("av.avi")));
    pass1.PassNumber = 1;
    pass1.AudioDisable = true;
    ASSERT_TRUE(OpenOutputFile(pass1, out.File("pass1.avi"))) << pass1.LastError;
    ASSERT_NO_THROW(SetupStreams(pass1, first));
    // What the video path does per frame: encode, append the statistics.
    AVCodecContext* enc = pass1.OutputCodecContext(0, 0);
    TFramePtr frame(ff.av_frame_alloc());
    TPacketPtr packet(ff.av_packet_alloc());
    std::FILE* log = first.OutputStreams[0]->LogFile.get();
    // Five frames are sent, then a null frame drains the encoder so the statistics of every packet
    // are written.
    for (int n = 0; n <= 5; ++n) {
      AVFrame* f = n < 5 ? frame.get() : nullptr;
      if (f) {
        ff.av_frame_unref(f);
        f->format = enc->pix_fmt;
        f->width = enc->width;
        f->height = enc->height;
        ASSERT_GE(ff.av_frame_get_buffer(f, 0), 0);
        // Chroma planes are filled at half width and height, matching a 4:2:0 layout, with values
        // that change per frame and per row.
        for (int p = 0; p < 3; ++p)
          for (int y = 0; y < (p ? f->height / 2 : f->height); ++y)
            std::fill_n(f->data[p] + y * f->linesize[p], p ? f->width / 2 : f->width,
                        uint8_t(40 * n + 16 + y));
        f->pts = n;
      }
      ASSERT_GE(ff.avcodec_send_frame(enc, f), 0);
      while (ff.avcodec_receive_packet(enc, packet.get()) >= 0) {
        if (enc->stats_out) std::fputs(enc->stats_out, log);
        ff.av_packet_unref(packet.get());
      }
    }
    first.OutputStreams[0]->LogFile.reset();
  }
  const struct {
    bool withStatistics;
    std::string failure;
  } cases[] = {
      {true, ""},
      {false, "Cannot read log file ffmpeg2pass-0.log for pass-2 encoding"},
  };
  // The case with statistics must run first, since the second one deletes the log it depends on.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.withStatistics);
    if (!c.withStatistics) std::remove(out.File("ffmpeg2pass-0.log").c_str());
    TCustomFFmpeg pass2;
    TRunTables second;  // released first, as a run releases its tables
    pass2.Reinitialize();
    ASSERT_TRUE(OpenInputFile(pass2, Source("av.avi")));
    pass2.PassNumber = 2;
    pass2.AudioDisable = true;
    ASSERT_TRUE(OpenOutputFile(pass2, out.File("pass2.avi"))) << pass2.LastError;
    EXPECT_EQ(Failure([&] { SetupStreams(pass2, second); }), c.failure);
    if (c.withStatistics) {
      ASSERT_EQ(pass2.OpenEncoders.size(), 1u);
      EXPECT_NE(pass2.OutputCodecContext(0, 0)->stats_in, nullptr);
    }
  }
}

// Builds whose libraries lack an AMR-NB encoder code it with the engine's own.
TEST_F(StreamSetupTest, AmrNbWithoutALibraryEncoderUsesTheEnginesOwn) {
  // The test only runs where the libraries have no AMR-NB encoder and the engine's own one can be
  // used.
  if (ff.avcodec_find_encoder(AV_CODEC_ID_AMR_NB) || !TAmrNbEncoder::Available())
    GTEST_SKIP() << "the libraries encode AMR-NB themselves, or opencore is missing";
  OpenInput();
  e.AudioCodecName = "libamr_nb";
  // AMR-NB takes 8000 Hz mono, so the output is set to that.
  e.AudioSampleRate = 8000;
  e.AudioChannels = 1;
  OpenOutput("speech.amr", false, true);
  ASSERT_NO_THROW(SetupStreams(e, t));
  ASSERT_NE(t.AmrNbEncoders[0], nullptr);
  EXPECT_TRUE(t.AmrNbEncoders[0]->IsOpen());
  // The engine's encoder lives in the run tables, not among the library encoders the engine opens.
  EXPECT_TRUE(e.OpenEncoders.empty());
  EXPECT_EQ(e.OutputFiles[0]->streams[0]->codecpar->codec_id, AV_CODEC_ID_AMR_NB);
  EXPECT_EQ(e.OutputFiles[0]->streams[0]->codecpar->sample_rate, 8000);
}

TEST_F(StreamSetupTest, PreparesTheScalerPadsAndFilters) {
  // Each case sets options around output creation and states whether scaling and padding are
  // expected; crop is set after creation, where it meets the already chosen filters.
  const struct {
    const char* name;
    std::function<void(TCustomFFmpeg&)> before, after;  // around output creation
    std::string failure;
    bool resample, pad;
  } cases[] = {
      {"same size", [](TCustomFFmpeg&) {}, [](TCustomFFmpeg&) {}, "", false, false},
      {"smaller", [](TCustomFFmpeg& e) { e.FrameWidth = 88, e.FrameHeight = 72; },
       [](TCustomFFmpeg&) {}, "", true, false},
      {"padded", [](TCustomFFmpeg& e) { e.PadTop = 16; }, [](TCustomFFmpeg&) {}, "", false, true},
      {"filters", [](TCustomFFmpeg& e) { e.VideoFilters = "hflip"; }, [](TCustomFFmpeg&) {}, "",
       false, false},
      {"filters and crop", [](TCustomFFmpeg& e) { e.VideoFilters = "hflip"; },
       [](TCustomFFmpeg& e) { e.CropLeft = 16; },
       "Error opening filters: Cannot enable crop options and filters at the same time.", true,
       false},
      {"broken filters", [](TCustomFFmpeg& e) { e.VideoFilters = "nosuchfilter"; },
       [](TCustomFFmpeg&) {}, "Error opening filters!", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCustomFFmpeg engine;
    TRunTables tables;  // released first, as a run releases its tables
    engine.Reinitialize();
    ASSERT_TRUE(OpenInputFile(engine, Source("av.avi"))) << engine.LastError;
    engine.AudioDisable = true;
    c.before(engine);
    ASSERT_TRUE(OpenOutputFile(engine, out.File("scaled.avi"))) << engine.LastError;
    c.after(engine);
    BuildInputTables(engine, tables);
    BuildOutputStreamTable(engine, tables);
    EXPECT_EQ(Failure([&] { PrepareOutputStreams(engine, tables); }), c.failure);
    const OutputStream& ost = *tables.OutputStreams[0];
    EXPECT_TRUE(ost.EncodingNeeded);
    EXPECT_TRUE(tables.InputStreams[0]->DecodingNeeded);
    EXPECT_EQ(ost.VideoResample, c.resample);
    EXPECT_EQ(ost.ResampleContext != nullptr, c.resample);
    EXPECT_EQ(ost.VideoPad, c.pad);
    EXPECT_EQ(ost.PictTmp != nullptr, c.resample || c.pad);
    if (ost.PictTmp) {
      EXPECT_EQ(ost.PictTmp->width, engine.OutputCodecContext(0, 0)->width);
      EXPECT_EQ(ost.PictTmp->height, engine.OutputCodecContext(0, 0)->height);
    }
    // An output filter is attached only when the engine has filters enabled and opening them
    // succeeded.
    EXPECT_EQ(tables.InputStreams[0]->OutputFilter != nullptr,
              engine.FiltersEnabled && c.failure.empty());
  }
}

TEST_F(StreamSetupTest, RefusesAnOutputWithoutStreams) {
  OpenInput();
  // With both kinds disabled the output has no streams, which the output table build refuses.
  OpenOutput("empty.avi", false, false);
  BuildInputTables(e, t);
  EXPECT_EQ(Failure([&] { BuildOutputStreamTable(e, t); }),
            "Output file #0 does not contain any stream");
}

TEST_F(StreamSetupTest, CopiesContainerMetadataAlongTheMaps) {
  OpenInput();
  OpenOutput("tagged.avi");
  // The title mixes CJK and Latin text to show the value is copied unchanged.
  ff.av_dict_set(&e.InputFiles[0]->metadata, "title", "片名 title", 0);
  const struct {
    MetaDataMap map;
    std::string failure;
  } cases[] = {
      {{1, 0}, "Invalid output file index 1 map_meta_data(1,0)"},
      {{0, 3}, "Invalid input file index 3 map_meta_data(0,3)"},
      {{0, 0}, ""},
  };
  for (const auto& c : cases) {
    // Each map names the output file, then the input file, as the failure messages show; the valid
    // map runs last.
    e.MetaDataMaps[0] = c.map;
    e.MetaDataMapCount = 1;
    EXPECT_EQ(Failure([&] { ApplyMetaDataMaps(e); }), c.failure);
  }
  const AVDictionaryEntry* title = ff.av_dict_get(e.OutputFiles[0]->metadata, "title", nullptr, 0);
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title->value, "片名 title");
}

}  // namespace
