// Whole conversions through the engine under the real libraries: video and
// audio containers converted and read back, stream copy, the progress
// reports (interval, last report, audio-only values), a stop from the
// progress callback, pause and resume of a threaded run, and join mode.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/engine_threads.h"
#include "engine/input/input_file.h"
#include "engine/options/option_list.h"
#include "engine/output/output_file.h"
#include "engine/setup/stream_setup.h"
#include "engine/transcode/timestamp_correction.h"
#include "libbinding/ffapi.h"
#include "tests/support/engine_run.h"
#include "tests/support/shared_media.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_dir.h"

namespace {

// One progress callback's values, kept so a test can check them after the run; the handler drops
// its last int argument. In an audio-only run, frame, fps and quality all come as -1.
struct TReport {
  int frame = 0;
  int fps = 0;
  int duration = 0;  // ms
  float quality = 0;
  float bitRate = 0;
  std::int64_t size = 0;
};

// Each test gets a fresh fixture with its own engine and output directory, while the source media
// are made once for the whole suite. Tests that loop over cases call Prepare so that every case
// reuses the one engine.
class TranscodeTest : public ::testing::Test {
 protected:
  // The libraries are loaded before any media is made. Sources last 2 s unless their name holds a
  // 3, and av.ts lasts 0.4 s. The wav files carry only audio and v2.avi only video. The durations
  // and packet counts the tests expect are derived from these.
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    // Allocated on the heap so it outlives single tests; TearDownTestSuite deletes it.
    media_ = new TempDir;
    MakeMediaFile({.container = "avi", .duration = 2.0}, Source("av.avi"));
    MakeMediaFile({.container = "matroska",
                   .duration = 2.0,
                   .frameRateNum = 30000,
                   .frameRateDen = 1001,
                   .audioCodec = "aac",
                   .sampleRate = 48000},
                  Source("av.mkv"));
    MakeMediaFile({.container = "mpeg",
                   .duration = 2.0,
                   .videoCodec = "mpeg1video",
                   .width = 352,
                   .height = 288},
                  Source("av.mpg"));
    MakeMediaFile({.container = "wav", .duration = 2.0, .video = false, .audioCodec = "pcm_s16le"},
                  Source("a2.wav"));
    MakeMediaFile({.container = "wav", .duration = 3.0, .video = false, .audioCodec = "pcm_s16le"},
                  Source("a3.wav"));
    MakeMediaFile({.container = "avi", .duration = 3.0}, Source("av3.avi"));
    MakeMediaFile({.container = "avi", .duration = 2.0, .audio = false}, Source("v2.avi"));
    MakeMediaFile({.container = "mpegts", .duration = 0.4}, Source("av.ts"));
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }
  // Paths of the generated sources, usable only between suite set-up and tear-down.
  static std::string Source(const std::string& name) { return media_->File(name); }

  void SetUp() override { Prepare(); }

  // Resets the engine and the captured reports and errors, then installs the log and progress
  // handlers again, so each case of a looped test starts from the same state.
  void Prepare() {
    e.Reinitialize();
    reports.clear();
    errors.clear();
    e.OnLog = [this](TCustomFFmpeg&, int level, const std::string& text) {
      // Messages at level 0 or below count as errors; ConvertsContainersAndCodecs requires none
      // across all its cases.
      if (level <= 0) errors.push_back(text);
    };
    e.OnProgress = [this](TCustomFFmpeg& sender, int frame, int fps, int duration, float quality,
                          float bitRate, std::int64_t size, int) {
      // Stored before onReport runs, so a hook can read its own report from reports.back().
      reports.push_back({frame, fps, duration, quality, bitRate, size});
      // onReport lets a test act on the engine from inside the callback, such as stopping or
      // pausing it. Prepare does not clear it, so tests reset it themselves.
      if (onReport) onReport(sender);
    };
  }

  // Opens the inputs and the output with the option texts.
  void Open(const std::vector<std::string>& sources, const std::string& target,
            const std::string& outputOptions, bool join = false, bool video = true) {
    // An ASSERT inside this void helper only leaves the helper; the test goes on and fails at its
    // later checks.
    for (const std::string& source : sources) ASSERT_TRUE(OpenInputFile(e, source)) << e.LastError;
    // With video false the run is audio-only even when the input has video; RealFilesConvert
    // passes whether the source has any.
    e.VideoDisable = !video;
    // The option text holds one name=value pair per line; empty text leaves the engine's defaults.
    if (!outputOptions.empty()) ApplyOptionList(e, outputOptions, false);
    // In join mode the returned value is the number of inputs joined, which must equal the number
    // of sources.
    if (join)
      ASSERT_EQ(OpenOutputFile(e, target, true), int(sources.size())) << e.LastError;
    else
      ASSERT_TRUE(OpenOutputFile(e, target)) << e.LastError;
  }

  void Run() {
    // Start(false) converts on this thread and returns when the run ends or is stopped. Failures
    // show in ExceptionRaised and ExceptionMessage, not as a thrown exception.
    e.Start(false);
    EXPECT_FALSE(e.ExceptionRaised) << e.ExceptionMessage;
  }

  static TempDir* media_;
  TempDir out;
  TCustomFFmpeg e;
  std::vector<TReport> reports;
  std::vector<std::string> errors;
  // Called after each report is stored; empty by default.
  std::function<void(TCustomFFmpeg&)> onReport;
};

TempDir* TranscodeTest::media_ = nullptr;

TEST_F(TranscodeTest, ConvertsContainersAndCodecs) {
  // Rows without codec options expect the defaults that the target container and the source give.
  // The copy row shows that av.avi holds mpeg4 at 176x144 and 25 fps, with stereo mp2 at 44100 Hz.
  // The flv row gets flv1 and mp3. The mkv row turns the 30000/1001 fps source into 25 fps.
  const struct {
    const char* source;
    const char* target;
    const char* options;
    const char* videoCodec;
    int width, height;
    double frameRate;
    const char* audioCodec;
    int sampleRate, channels;
  } cases[] = {
      {"av.avi", "a.mp4", "vcodec=mpeg4\nacodec=aac", "mpeg4", 176, 144, 25, "aac", 44100, 2},
      {"av.mkv", "b.avi", "s=320x240\nr=25\nacodec=mp2\nar=22050\nac=1", "mpeg4", 320, 240, 25,
       "mp2", 22050, 1},
      {"av.mpg", "c.flv", "", "flv1", 352, 288, 25, "mp3", 44100, 2},
      {"av.avi", "d.mpg", "vcodec=mpeg2video\ns=352x288", "mpeg2video", 352, 288, 25, "mp2", 44100,
       2},
      {"av.avi", "e.mkv", "vcodec=copy\nacodec=copy", "mpeg4", 176, 144, 25, "mp2", 44100, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // Called for each case because all rows share one engine.
    Prepare();
    Open({Source(c.source)}, out.File(c.target), c.options);
    Run();
    EXPECT_TRUE(e.Finished);
    const TReadBack back = ReadBack(out.File(c.target));
    const TStreamReadBack* video = back.Find("video");
    const TStreamReadBack* audio = back.Find("audio");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(video->codec, c.videoCodec);
    EXPECT_EQ(video->width, c.width);
    EXPECT_EQ(video->height, c.height);
    EXPECT_NEAR(video->frameRate, c.frameRate, 0.01);
    // One frame of tolerance plus 1 ms: at 25 fps the video may last 2.0 ± 0.041 s.
    EXPECT_NEAR(video->duration, 2.0, 1.0 / c.frameRate + 0.001);
    EXPECT_EQ(audio->codec, c.audioCodec);
    EXPECT_EQ(audio->sampleRate, c.sampleRate);
    EXPECT_EQ(audio->channels, c.channels);
    EXPECT_NEAR(audio->duration, 2.0, 0.05);
    // A video output reports only once frames are written.
    for (const TReport& r : reports) EXPECT_GE(r.frame, 1);
    // Checked after the loop because an empty list passes the loop without failing.
    EXPECT_FALSE(reports.empty());
  }
  // The streamed errors.front() is evaluated only when the check fails, that is, only when errors
  // holds a message.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(TranscodeTest, ReportsComeAtMostOncePerIntervalAndALastOneFollows) {
  // An interval no run reaches leaves only the last report; a zero interval
  // lets every pass of the loop report.
  const struct {
    std::int64_t interval;  // µs
    bool onlyTheLast;
  } cases[] = {
      {std::numeric_limits<std::int64_t>::max(), true},
      {0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    Prepare();
    e.ProgressInterval = c.interval;
    // Audio-only wav to mp2 with video off, so every report has frame, fps and quality at -1.
    Open({Source("a2.wav")}, out.File("paced.mp2"), "", false, false);
    Run();
    ASSERT_FALSE(reports.empty());
    if (c.onlyTheLast) {
      EXPECT_EQ(reports.size(), 1u);
    } else {
      // More than ten reports from a 2 s source show that a zero interval does not throttle at
      // all.
      EXPECT_GT(reports.size(), 10u);
    }
    const TReport& last = reports.back();
    // The last report covers the whole 2 s source: 2000 ms within 60 ms.
    EXPECT_NEAR(last.duration, 2000, 60);
    EXPECT_GT(last.size, 0);
    EXPECT_GT(last.bitRate, 100);
    for (const TReport& r : reports) {
      EXPECT_EQ(r.frame, -1);
      EXPECT_EQ(r.fps, -1);
      EXPECT_EQ(r.quality, -1.0f);
    }
  }
}

TEST_F(TranscodeTest, StopFromTheProgressCallbackLeavesAPlayableShorterFile) {
  const struct {
    const char* source;
    const char* target;
    bool video;
  } cases[] = {
      {"a3.wav", "stopped.mp2", false},
      {"av3.avi", "stopped.mp4", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Prepare();
    // One report per 0.1 s of progress. The first report stops the run and re=1 paces it, so the
    // output ends well short of the 3 s source, between 0.05 and 1.5 s.
    e.ProgressInterval = 100000;
    // The stop comes from inside the progress callback, on the converting thread.
    onReport = [](TCustomFFmpeg& sender) { sender.Stop(); };
    Open({Source(c.source)}, out.File(c.target), "re=1", false, c.video);
    Run();
    // Cleared so that no later callback in this fixture calls Stop.
    onReport = nullptr;
    // A stopped run leaves Finished false, unlike every completed run in this file.
    EXPECT_FALSE(e.Finished);
    const TReadBack back = ReadBack(out.File(c.target));
    const TStreamReadBack* audio = back.Find("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_GT(audio->duration, 0.05);
    EXPECT_LT(audio->duration, 1.5);
    if (c.video) {
      ASSERT_NE(back.Find("video"), nullptr);
      // The stopped video output still holds readable packets, not only the audio.
      EXPECT_GT(back.Find("video")->packets, 0);
    }
  }
}

TEST_F(TranscodeTest, PausedRunResumesAndFinishes) {
  // The run pauses itself at its second report, on its own thread, so it
  // cannot pass the pause point unseen. While it is paused a second paced
  // conversion of the same source runs from start to end: time in which the
  // first, started earlier, would have finished had the pause done nothing.
  e.ProgressInterval = 100000;
  // Atomics, because the callback writes them on the worker thread while the test thread reads
  // them.
  std::atomic<int> reportCount{0};
  std::atomic<int> reportedMs{0};
  // Set once, from the callback, so the test thread blocks until the run has paused.
  std::promise<void> paused;
  onReport = [&](TCustomFFmpeg& sender) {
    // Runs on the same thread that has just stored the report, so reading reports.back() here does
    // not race.
    reportedMs = reports.back().duration;
    // Pre-increment yields the new count, so the pause happens at exactly the second report.
    if (++reportCount == 2) {
      sender.Pause();
      paused.set_value();
    }
  };
  Open({Source("a2.wav")}, out.File("paused.mp2"), "re=1", false, false);
  // Start(true) hands back the worker thread instead of converting here.
  TConvertThread* worker = e.Start(true);
  ASSERT_NE(worker, nullptr);
  // Runs the worker. This is separate from e.Resume below, which lifts the pause set inside the
  // callback.
  worker->Resume();
  paused.get_future().wait();
  // Snapshot taken once paused, compared after the second conversion.
  const int countAtPause = reportCount, msAtPause = reportedMs;

  // A full paced 2 s conversion gives the paused run enough time to end had Pause done nothing.
  ASSERT_TRUE(ConvertOnOwnEngine(Source("a2.wav"), out.File("meanwhile.mp2"), "re=1"));

  EXPECT_EQ(reportCount, countAtPause) << "the run went on while paused";
  EXPECT_EQ(reportedMs, msAtPause);
  // The pause came before most of the 2 s source was written.
  EXPECT_LT(msAtPause, 1500);
  e.Resume();
  // Joins the worker before its results are read.
  worker->WaitFor();
  onReport = nullptr;
  EXPECT_FALSE(e.ExceptionRaised) << e.ExceptionMessage;
  EXPECT_TRUE(e.Finished);
  // Reports resumed after the pause.
  EXPECT_GT(reportCount, countAtPause);
  const TReadBack audioFile = ReadBack(out.File("paused.mp2"));
  const TStreamReadBack* audio = audioFile.Find("audio");
  ASSERT_NE(audio, nullptr);
  // The resumed output still holds the whole source.
  EXPECT_NEAR(audio->duration, 2.0, 0.05);
}

TEST_F(TranscodeTest, JoinedInputsFollowOneAnother) {
  const struct {
    std::vector<std::string> sources;
    const char* target;
    bool video;
  } cases[] = {
      {{"a2.wav", "a3.wav"}, "joined.mp2", false},
      {{"av.avi", "av3.avi"}, "joined.avi", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Prepare();
    std::vector<std::string> paths;
    for (const std::string& s : c.sources) paths.push_back(Source(s));
    Open(paths, out.File(c.target), "", true, c.video);
    Run();
    EXPECT_TRUE(e.Finished);
    const TReadBack back = ReadBack(out.File(c.target));
    const TStreamReadBack* audio = back.Find("audio");
    ASSERT_NE(audio, nullptr);
    // Joined audio lasts 2 s + 3 s = 5 s.
    EXPECT_NEAR(audio->duration, 5.0, 0.05);
    // The progress follows the second input too.
    ASSERT_FALSE(reports.empty());
    // Progress durations keep counting across the switch to the second input, ending near 5000 ms.
    EXPECT_NEAR(reports.back().duration, 5000, 60);
    if (c.video) {
      const TStreamReadBack* video = back.Find("video");
      ASSERT_NE(video, nullptr);
      // One 25 fps frame plus 1 ms of tolerance.
      EXPECT_NEAR(video->duration, 5.0, 0.041);
      // 5 s at 25 fps is 125 frames, each written as one packet.
      EXPECT_EQ(video->packets, 125);
      // The last report's frame count equals the packets written.
      EXPECT_EQ(reports.back().frame, 125);
    }
  }
}

TEST_F(TranscodeTest, WithoutAProgressHandlerTheReportIsLogged) {
  std::vector<std::string> lines;
  // With no progress handler, the engine writes its report through OnLog; every level is kept
  // here.
  e.OnProgress = nullptr;
  e.OnLog = [&](TCustomFFmpeg&, int, const std::string& text) { lines.push_back(text); };
  const std::string vstats = out.File("vstats.log");
  // Asks for PSNR, a quantizer histogram and a per-frame statistics file on top of the report.
  Open({Source("av.avi")}, out.File("report.mp4"),
       "vcodec=mpeg4\npsnr=1\nqphist=1\nvstats_file=" + vstats);
  Run();
  // True when one log line holds both texts; b defaults to empty, which every line contains. The 2
  // s source at 25 fps gives 50 frames, right-aligned in the count's field.
  auto has = [&](const std::string& a, const std::string& b = "") {
    for (const std::string& line : lines)
      if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
    return false;
  };
  // The last report is marked and carries the totals' PSNR.
  EXPECT_TRUE(has("frame=   50", "L"));
  EXPECT_TRUE(has("PSNR=Y:", "*:"));
  EXPECT_TRUE(has("size=", "bitrate="));
  EXPECT_TRUE(has("video:", "muxing overhead"));
  std::ifstream in(vstats);
  int frames = 0;
  for (std::string line; std::getline(in, line);) {
    // rfind at position 0 checks that the line starts with "frame=".
    EXPECT_EQ(line.rfind("frame=", 0), 0u) << line;
    EXPECT_NE(line.find(" PSNR= "), std::string::npos) << line;
    EXPECT_NE(line.find(" type= "), std::string::npos) << line;
    ++frames;
  }
  // One statistics line per encoded frame.
  EXPECT_EQ(frames, 50);
}

TEST_F(TranscodeTest, LimitsEndTheRun) {
  // Expected values follow the sources: vframes=10 at 25 fps is 0.4 s of audio, and t=1 is 25
  // frames. The 2 s video beside 3 s audio ends at 2 s only with shortest.
  const struct {
    std::vector<std::string> sources;
    const char* options;
    bool video;
    double audioDuration;  // 0: no audio expected
    int videoPackets;      // -1: no video expected
  } cases[] = {
      // The shorter input ends the run; without "shortest" the longer one goes on.
      {{"v2.avi", "a3.wav"}, "shortest=1", true, 2.0, 50},
      {{"v2.avi", "a3.wav"}, "", true, 3.0, 50},
      {{"av.avi"}, "vframes=10", true, 0.4, 10},
      {{"av.avi"}, "t=1", true, 1.0, 25},
      // Packet dumps and the input-time choice change nothing of the result.
      {{"av.avi"}, "t=1\ndump=1\nhex=1\nisync=1", true, 1.0, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    Prepare();
    std::vector<std::string> paths;
    for (const std::string& source : c.sources) paths.push_back(Source(source));
    Open(paths, out.File("limited.mkv"), c.options, false, c.video);
    Run();
    const TReadBack back = ReadBack(out.File("limited.mkv"));
    const TStreamReadBack* audio = back.Find("audio");
    ASSERT_NE(audio, nullptr);
    // The loop stops at the next packet after the limit.
    EXPECT_NEAR(audio->duration, c.audioDuration, 0.1);
    const TStreamReadBack* video = back.Find("video");
    ASSERT_NE(video, nullptr);
    // The allowance is a tenth of the expected packets plus one, in integer division: 6 for 50 and
    // 2 for 10.
    EXPECT_NEAR(video->packets, c.videoPackets, c.videoPackets / 10 + 1);
  }
}

TEST_F(TranscodeTest, CopyStartsAtAKeyFrameUnlessToldOtherwise) {
  // The source has a key frame every 12 frames; 0.6 s is frame 15.
  const struct {
    const char* options;
    int packets;
  } cases[] = {
      {"vcodec=copy\nss=0.6", 26},
      {"vcodec=copy\nss=0.6\ncopyinkf=1", 35},
  };
  // Key frames fall on frames 0, 12, 24, 36 and 48 of the 50. Copy waits for the first key frame
  // at or after frame 15, which is 24, leaving 50 - 24 = 26 packets. copyinkf=1 keeps frames 15 to
  // 49, which is 35 packets.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    Prepare();
    Open({Source("av.avi")}, out.File("copied.avi"), c.options, false, true);
    Run();
    const TReadBack videoFile = ReadBack(out.File("copied.avi"));
    const TStreamReadBack* video = videoFile.Find("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->packets, c.packets);
  }
}

TEST_F(TranscodeTest, FileSizeLimitEndsTheRun) {
  // The 3 s source stops before 2 s once the fs limit is reached, and it still holds video
  // packets.
  Open({Source("av3.avi")}, out.File("limited.avi"), "fs=60000");
  Run();
  const TReadBack back = ReadBack(out.File("limited.avi"));
  ASSERT_NE(back.Find("video"), nullptr);
  EXPECT_LT(back.Find("video")->duration, 2.0);
  EXPECT_GT(back.Find("video")->packets, 0);
}

TEST_F(TranscodeTest, TimestampJumpsAreAbsorbedOnlyWhereTheFormatHasThem) {
  // In the ts source a forward jump of 11 s is absorbed and one of 9 s is not, while a backward
  // jump always is. Copying timestamps, or a format without discontinuities, leaves the jump in
  // place.
  const struct {
    const char* source;
    double jump;  // s, from the expected next time
    bool copyTimestamps;
    bool absorbed;
    double scale = 0;  // "itsscale" of the stream
  } cases[] = {
      {"av.ts", 11, false, true},
      {"av.ts", 9, false, false},
      {"av.ts", -0.5, false, true},  // backwards: always a discontinuity
      {"av.ts", 11, true, false},
      {"av.avi", 11, false, false},      // no discontinuities in this format
      {"av.avi", 0, false, false, 2.0},  // scaled: 5 s becomes 10 s
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.jump));
    Prepare();
    ASSERT_TRUE(OpenInputFile(e, Source(c.source))) << e.LastError;
    e.CopyTimestamps = c.copyTimestamps;
    // The offset starts at 0, so after an absorbed jump it holds exactly the correction.
    e.InputTsOffsets[0] = 0;
    // A scale of 0 is expected to leave times unscaled, as the non-absorbed check below assumes.
    e.InputTsScales[0][0] = c.scale;
    TRunTables t;
    // Builds, from the opened input, the per-stream tables that the correction reads.
    BuildInputTables(e, t);
    InputStream& ist = *t.InputStreams[0];
    // The stream expects its next packet at 5 s, in microseconds.
    ist.Pts = ist.NextPts = 5000000;
    const AVRational tb = ist.Stream->time_base;
    // For example, a jump of 11 s puts the packet at 16000000 µs, and -0.5 s puts it at 4500000.
    const std::int64_t jumped = 5000000 + std::llround(c.jump * 1000000);
    AVPacket* pkt = ff.av_packet_alloc();
    pkt->stream_index = 0;
    // Written in the stream's time base, as a demuxed packet would be.
    pkt->dts = pkt->pts = ff.av_rescale_q(jumped, {1, 1000000}, tb);
    CorrectTimestamps(e, t, 0, pkt);
    const std::int64_t dts = ff.av_rescale_q(pkt->dts, tb, {1, 1000000});
    if (c.absorbed) {
      // Absorbed: the packet is pulled back to the expected 5 s, and the offset holds minus the
      // jump, -11000000 for 11 s.
      EXPECT_NEAR(double(dts), 5000000, 100);
      EXPECT_NEAR(double(e.InputTsOffsets[0]), -(jumped - 5000000.0), 1);
    } else {
      // Not absorbed: the time stays, multiplied by the stream's scale; the scaled case gives 5 s
      // × 2 = 10 s.
      EXPECT_NEAR(double(dts), double(jumped) * (c.scale ? c.scale : 1), 100);
      EXPECT_EQ(e.InputTsOffsets[0], 0);
    }
    ff.av_packet_free(&pkt);
  }
}

TEST_F(TranscodeTest, CopiedSubtitlesKeepTheirTimes) {
  const std::string srt = out.File("subs.srt");
  // Two cues, 0.2 to 0.9 s and 1.0 to 1.8 s.
  std::ofstream(srt) << "1\n00:00:00,200 --> 00:00:00,900\nfirst\n\n"
                        "2\n00:00:01,000 --> 00:00:01,800\nsecond\n\n";
  // The srt file is a second input beside the video source.
  Open({Source("av.avi"), srt}, out.File("copied.mkv"), "scodec=copy");
  Run();
  EXPECT_TRUE(e.Finished);
  const TReadBack subtitleFile = ReadBack(out.File("copied.mkv"));
  const TStreamReadBack* subtitle = subtitleFile.Find("subtitle");
  ASSERT_NE(subtitle, nullptr);
  EXPECT_EQ(subtitle->codec, "subrip");
  EXPECT_EQ(subtitle->packets, 2);
  EXPECT_NEAR(subtitle->startTime, 0.2, 0.01);
  // The span runs from the first start, 0.2 s, to the last end, 1.8 s, which is 1.6 s.
  EXPECT_NEAR(subtitle->duration, 1.6, 0.01);
}

// Text subtitle encoders open with the decoder's subtitle header.
TEST_F(TranscodeTest, SubtitlesAreDecodedAndEncodedAgain) {
  const std::string srt = out.File("subs.srt");
  std::ofstream(srt) << "1\n00:00:00,200 --> 00:00:00,900\nfirst\n\n"
                        "2\n00:00:01,000 --> 00:00:01,800\nsecond\n\n";
  // Re-encoded with srt, the stream reads back as subrip, as the copied one does.
  Open({Source("av.avi"), srt}, out.File("subs.mkv"), "scodec=srt");
  Run();
  EXPECT_TRUE(e.Finished);
  const TReadBack back = ReadBack(out.File("subs.mkv"));
  const TStreamReadBack* subtitle = back.Find("subtitle");
  ASSERT_NE(subtitle, nullptr);
  EXPECT_EQ(subtitle->codec, "subrip");
  EXPECT_EQ(subtitle->packets, 2);
  EXPECT_NEAR(subtitle->startTime, 0.2, 0.01);
}

// Files nobody on this project made: every stream kind they hold comes
// out with the source's duration.
TEST_F(TranscodeTest, RealFilesConvert) {
  // Skips the test when the shared media set is absent; media is its root directory.
  QV_SHARED_MEDIA_OR_SKIP(media);
  const struct {
    const char* source;
    const char* target;
    const char* options;
    double audioDuration = 0;  // 0: the source stream's
  } cases[] = {
      {"androidx-media/avi/sample.avi", "avi.mp4", "s=320x240\nvcodec=mpeg4\nacodec=aac"},
      {"androidx-media/mp4/sample.mp4", "mp4.avi", "s=320x240\nacodec=mp2"},
      {"androidx-media/mp4/bt601.mov", "mov.flv", "s=320x240"},
      {"androidx-media/mkv/sample_with_srt.mkv", "mkv.mpg", "s=352x288\nsn=1"},
      {"androidx-media/flv/sample.flv", "flv.mkv", "s=320x240"},
      {"androidx-media/ts/bbb_2500ms.ts", "ts.mp4", "s=320x240\nvcodec=mpeg4\nacodec=aac"},
      {"androidx-media/ts/sample_h262_mpeg_audio.ps", "ps.avi", "acodec=mp2"},
      {"file-type/fixture.3gp", "3gp.avi", "acodec=mp2"},
      {"file-type/fixture-realmedia-video.rm", "rm.mp4", "vcodec=mpeg4\nacodec=aac"},
      {"file-type/fixture.wmv.asf", "asf.mkv", ""},
      {"androidx-media/mp3/bear-vbr-xing-header.mp3", "mp3.m4a", "acodec=aac"},
      {"androidx-media/ogg/bear_vorbis.ogg", "ogg.wav", ""},
      {"androidx-media/flac/bear.flac", "flac.ac3", ""},
      {"androidx-media/amr/sample_nb.amr", "amr.mp2", "ar=44100"},
      // Its packet times span 3.328 s; decoded, it lasts 3.072 s.
      {"androidx-media/mp4/bbb_1ch_8kHz_aac_lc.m4a", "m4a.flac", "", 3.072},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string source = media + "/" + c.source;
    // The source is read first so that each stream kind is checked against what the source holds.
    const TReadBack in = ReadBack(source);
    Prepare();
    // Video is enabled only for sources that have it.
    Open({source}, out.File(c.target), c.options, false, in.Find("video") != nullptr);
    Run();
    EXPECT_TRUE(e.Finished);
    const TReadBack back = ReadBack(out.File(c.target));
    for (const char* type : {"video", "audio"}) {
      const TStreamReadBack* from = in.Find(type);
      const TStreamReadBack* to = back.Find(type);
      // A stream kind present on only one side fails, and the loop then moves on to the next kind.
      EXPECT_EQ(from != nullptr, to != nullptr) << type;
      if (!from || !to) continue;
      const bool audio = std::string(type) == "audio";
      // Tolerance is two frames plus 10 ms. A frame is taken at the source rate capped at 30 fps,
      // or as 0.05 s for audio: 0.09 s at 25 fps, and 0.11 s for audio.
      const double frame =
          !audio && from->frameRate > 0 ? 1.0 / std::min(from->frameRate, 30.0) : 0.05;
      // Only the m4a row overrides the audio duration.
      const double expected = audio && c.audioDuration > 0 ? c.audioDuration : from->duration;
      EXPECT_NEAR(to->duration, expected, 2 * frame + 0.01) << type;
    }
  }
}

}  // namespace
