/*
 * Tests TAVProbe, which opens a media file or takes a format context that is already open, and
 * reports its streams as typed records and as a CR LF separated text report, together with the
 * text formatting helpers. Fixture files are made during the test: MakeTs writes MPEG-2 video with
 * MP2 audio in MPEG-TS, MakeAudioOnly writes a PCM WAV, and Remux copies a made file into another
 * container after a test adds programs or metadata. Remux reaches files through OpenInputUrl and
 * OpenOutputUrl with LibraryFileName, so names outside the locale's code set also work. Failure
 * tests check that the getters reset their outputs to -1 or empty values and that LastError names
 * the fault.
 */
#include "mediainfo/av_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <vector>

#include "libbinding/ffapi.h"
#include "libbinding/file_names.h"
#include "libbinding/unicode_protocol.h"
#include "mediainfo/probe_text.h"
#include "tests/support/shared_media.h"
#include "tests/support/av_handles.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

using namespace qv_fixture;

namespace {

// Splits on CR LF only, and every line must end with it: "a\r\nb" yields the single line "a" plus
// a failure for the trailing "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  for (size_t eol; (eol = text.find("\r\n", pos)) != std::string::npos; pos = eol + 2)
    lines.push_back(text.substr(pos, eol - pos));
  EXPECT_EQ(pos, text.size()) << "text does not end with CR LF";
  return lines;
}

// compare clips the length to s, so a string shorter than the prefix compares unequal and never
// matches.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// -1 when stat fails, so a missing file never matches a real size.
int64_t SizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Copies every stream of src into dst through the named muxer; prepare may
// add programs and metadata to the output first.
void Remux(const std::string& src, const std::string& dst, const char* muxer,
           const std::function<void(AVFormatContext*)>& prepare) {
  // Each raw pointer is handed to an owning wrapper right after its open or allocation, so it is
  // released on every exit from the function.
  AVFormatContext* rawIn = nullptr;
  CheckAv(OpenInputUrl(&rawIn, LibraryFileName(src), nullptr, nullptr), "open " + src);
  TInputPtr in(rawIn);
  CheckAv(ff.avformat_find_stream_info(in.get(), nullptr), "stream info");
  AVFormatContext* rawOut = nullptr;
  CheckAv(ff.avformat_alloc_output_context2(&rawOut, nullptr, muxer, dst.c_str()), "muxer");
  TOutputPtr out(rawOut);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream* os = CheckAlloc(ff.avformat_new_stream(out.get(), nullptr), "stream");
    CheckAv(ff.avcodec_parameters_copy(os->codecpar, in->streams[i]->codecpar), "parameters");
    // A codec tag from the source container may not fit the target muxer; zero lets the muxer
    // choose its own.
    os->codecpar->codec_tag = 0;
    // Only a starting value: the muxer may change the time base while writing the header, which is
    // why each packet is rescaled to the output stream's time base.
    os->time_base = in->streams[i]->time_base;
  }
  // Runs before the header is written, since programs and metadata must exist when the header is
  // produced.
  prepare(out.get());
  CheckAv(OpenOutputUrl(&out->pb, LibraryFileName(dst), AVIO_FLAG_WRITE, nullptr), "create");
  CheckAv(ff.avformat_write_header(out.get(), nullptr), "header");
  TPacketPtr pkt(ff.av_packet_alloc());
  while (ff.av_read_frame(in.get(), pkt.get()) >= 0) {
    // Input and output streams share indices because the output streams were created one for one
    // in input order.
    ff.av_packet_rescale_ts(pkt.get(), in->streams[pkt->stream_index]->time_base,
                            out->streams[pkt->stream_index]->time_base);
    // The interleaving writer takes the packet's reference, so the same packet can receive the
    // next read.
    CheckAv(ff.av_interleaved_write_frame(out.get(), pkt.get()), "write");
  }
  CheckAv(ff.av_write_trailer(out.get()), "trailer");
}

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureLibrariesLoaded(); }

  // Video (MPEG-2 at the given rate) and MP2 audio in an MPEG-TS.
  std::string MakeTs(const std::string& name, int rateNum = 25, int rateDen = 1) {
    TFixtureSpec spec;
    spec.container = "mpegts";
    spec.videoCodec = "mpeg2video";
    spec.frameRateNum = rateNum;
    spec.frameRateDen = rateDen;
    // Calls with the same name write the same file in this test's temporary folder.
    std::string path = dir_.File(name);
    MakeMediaFile(spec, path);
    return path;
  }

  std::string MakeAudioOnly() {
    TFixtureSpec spec;
    spec.container = "wav";
    spec.video = false;
    spec.audioCodec = "pcm_s16le";
    std::string path = dir_.File("tone.wav");
    MakeMediaFile(spec, path);
    return path;
  }

  // The probe is declared after the folder, so it is destroyed first and lets go of its files
  // before the folder is removed.
  TempDir dir_;
  TAVProbe probe_;
};

// Up to 1024 bytes stay in bytes and each unit holds up to 1024 of the one below: 1024 prints as
// bytes, 1025 as 1.00 KB, and 1048576 is still 1024.00 KB.
TEST(ProbeTextTest, Formats) {
  const struct {
    int64_t bytes;
    const char* text;
  } sizes[] = {{0, "0 Byte"},           {1024, "1024 Byte"},        {1025, "1.00 KB"},
               {1048576, "1024.00 KB"}, {1073741824, "1024.00 MB"}, {1073741825, "1.00 GB"}};
  for (const auto& c : sizes) EXPECT_EQ(FormatSize(c.bytes), c.text);

  // Microseconds shown as HH:MM:SS.mmm: 3723500000 us is 3723.5 s, which is 1 h 2 min 3.5 s.
  EXPECT_EQ(FormatDuration(3723500000LL), "01:02:03.500");
  EXPECT_EQ(FormatDuration(0), "00:00:00.000");
  EXPECT_EQ(FormatDuration(86399999000LL), "23:59:59.999");

  // Rates print with at most two decimals and no trailing zeros, e.g. 30000/1001 = 29.97003 gives
  // 29.97, while 1000, 90000 and 100000 print in thousands with a k suffix.
  const struct {
    double number;
    const char* unit;
    const char* text;
  } rates[] = {{25, "tbr", ", 25 tbr"},      {30000.0 / 1001, "tbr", ", 29.97 tbr"},
               {90000, "tbn", ", 90k tbn"},  {50, "tbc", ", 50 tbc"},
               {1000, "tbn", ", 1k tbn"},    {24000.0 / 1001, "tbr", ", 23.98 tbr"},
               {100000, "tbn", ", 100k tbn"}};
  for (const auto& c : rates) EXPECT_EQ(FormatRate(c.number, c.unit), c.text);

  // Microseconds as seconds with six decimals, keeping the sign below one second, e.g. -21000
  // gives -0.021000.
  EXPECT_EQ(FormatSecondsUs(1400000), "1.400000");
  EXPECT_EQ(FormatSecondsUs(0), "0.000000");
  EXPECT_EQ(FormatSecondsUs(-21000), "-0.021000");
}

// Local time is UTC minus the zone's standard offset, daylight saving or not.
TEST(ProbeTextTest, TimeStampIsLocalStandardTime) {
  // TZ is saved and restored so that later tests see the zone they started with; the text is
  // copied at once because setenv may overwrite the storage getenv points to.
  const char* saved = std::getenv("TZ");
  std::string savedTz = saved ? saved : "";
  // Each case moves the same instant by the zone's standard offset: CST-8 adds eight hours, and
  // EST5EDT subtracts five in both halves of the year.
  const struct {
    const char* tz;
    int64_t utc;
    const char* text;
  } cases[] = {
      {"UTC0", 1625140800, "2021-07-01 12:00:00"},
      {"CST-8", 1625140800, "2021-07-01 20:00:00"},
      {"EST5EDT", 1625140800, "2021-07-01 07:00:00"},  // summer: still 5 hours
      {"EST5EDT", 1609502400, "2021-01-01 07:00:00"},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.tz, 1);
    EXPECT_EQ(FormatLocalTimestamp(c.utc), c.text) << c.tz;
  }
  if (saved)
    setenv("TZ", savedTz.c_str(), 1);
  else
    unsetenv("TZ");
  // Makes the C library reread the restored TZ.
  tzset();
}

TEST_F(ProbeTest, EmptyProbeHasNothingToTell) {
  // Outputs start with stale values so the test shows the getters clear them instead of leaving
  // them as they were.
  std::string text = "stale";
  EXPECT_FALSE(probe_.GetInfoText(text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(probe_.LastError(), "file not loaded.");

  TFileStreamInfo info;
  info.Title = "stale";
  EXPECT_FALSE(probe_.GetFileStreamInfo(info));
  EXPECT_EQ(info.Duration, -1);
  EXPECT_EQ(info.BitRate, -1);
  EXPECT_EQ(info.Title, "");

  TAudioStreamInfo audio;
  EXPECT_FALSE(probe_.GetAudioStreamInfo(0, audio));
  EXPECT_EQ(probe_.LastError(), "file not loaded.");
  // Counts and indices are -1 before any load, apart from a loaded file's real count of zero.
  EXPECT_EQ(probe_.StreamCount(), -1);
  EXPECT_EQ(probe_.AudioStreamCount(), -1);
  EXPECT_EQ(probe_.VideoStreamIndex(), -1);
}

TEST_F(ProbeTest, ReadsStreamRecords) {
  std::string path = MakeTs("clip.ts");
  ASSERT_TRUE(probe_.LoadFile(path)) << probe_.LastError();
  EXPECT_TRUE(probe_.OwnsContext());
  EXPECT_EQ(probe_.StreamCount(), 2);
  EXPECT_EQ(probe_.VideoStreamCount(), 1);
  EXPECT_EQ(probe_.AudioStreamCount(), 1);
  EXPECT_EQ(probe_.SubtitleStreamCount(), 0);
  EXPECT_EQ(probe_.VideoStreamIndex(), 0);
  EXPECT_EQ(probe_.AudioStreamIndex(), 1);
  EXPECT_EQ(probe_.SubtitleStreamIndex(), -1);
  EXPECT_EQ(probe_.GetFormatName(), "mpegts");

  TVideoStreamInfo video;
  // Index -1 asks for the default stream of that kind, here stream 0.
  ASSERT_TRUE(probe_.GetVideoStreamInfo(-1, video)) << probe_.LastError();
  EXPECT_TRUE(StartsWith(video.CodecName, "mpeg2video(")) << video.CodecName;
  EXPECT_EQ(video.Width, 176);
  EXPECT_EQ(video.Height, 144);
  EXPECT_EQ(video.FrameRateNum, 25);
  EXPECT_EQ(video.FrameRateDen, 1);
  EXPECT_EQ(video.PixelFormat, AV_PIX_FMT_YUV420P);
  EXPECT_NEAR(video.DurationUs, 1000000, 80000);
  // StartTimeUs is StartTime moved from the 1/90000 time base to microseconds, e.g. 126000 ticks
  // give 1400000 us.
  EXPECT_EQ(video.StartTimeUs, video.StartTime * 1000000 / 90000);

  TAudioStreamInfo audio;
  ASSERT_TRUE(probe_.GetAudioStreamInfo(-1, audio)) << probe_.LastError();
  EXPECT_TRUE(StartsWith(audio.CodecName, "mp2(")) << audio.CodecName;
  EXPECT_EQ(audio.Channels, 2);
  EXPECT_EQ(audio.SampleRate, 44100);
  EXPECT_EQ(audio.SampleFormat, AV_SAMPLE_FMT_FLTP);  // the decoder's format
  EXPECT_EQ(audio.BitRate, 128000);

  TFileStreamInfo file;
  ASSERT_TRUE(probe_.GetFileStreamInfo(file));
  EXPECT_GT(file.StartTime, 0);
  // Durations are in microseconds: about one second, with 80 ms of slack.
  EXPECT_NEAR(file.Duration, 1000000, 80000);
  EXPECT_GT(file.BitRate, 0);
}

TEST_F(ProbeTest, StreamGettersNameTheFault) {
  ASSERT_TRUE(probe_.LoadFile(MakeTs("clip.ts"))) << probe_.LastError();
  // Indices 5 and 2 lie past the two streams; stream 0 is video and stream 1 is audio, so each is
  // the wrong kind for the getter asked.
  const struct {
    bool audio;
    int index;
    const char* error;
  } cases[] = {
      {true, 5, "stream index #5 is invalid."},
      {false, 2, "stream index #2 is invalid."},
      {true, 0, "stream #0 is not audio stream."},
      {false, 1, "stream #1 is not video stream."},
  };
  for (const auto& c : cases) {
    TAudioStreamInfo audio;
    TVideoStreamInfo video;
    bool ok = c.audio ? probe_.GetAudioStreamInfo(c.index, audio)
                      : probe_.GetVideoStreamInfo(c.index, video);
    EXPECT_FALSE(ok);
    EXPECT_EQ(probe_.LastError(), c.error);
    // A record that is never passed to a getter keeps its defaults, and a failed getter must leave
    // its record in that same -1 or empty state.
    EXPECT_EQ(audio.CodecName, "");
    EXPECT_EQ(audio.SampleRate, -1);
    EXPECT_EQ(video.Width, -1);
    EXPECT_EQ(video.AspectRatio, -1.0f);
  }
}

TEST_F(ProbeTest, AudioOnlyFileHasNoVideoStream) {
  ASSERT_TRUE(probe_.LoadFile(MakeAudioOnly())) << probe_.LastError();
  EXPECT_EQ(probe_.VideoStreamIndex(), -1);
  EXPECT_EQ(probe_.VideoStreamCount(), 0);
  EXPECT_EQ(probe_.AudioStreamIndex(), 0);

  TVideoStreamInfo video;
  // Set to 99 so that the failed call is seen to reset it to -1.
  video.Width = 99;
  EXPECT_FALSE(probe_.GetVideoStreamInfo(-1, video));
  EXPECT_EQ(probe_.LastError(), "no video stream.");
  EXPECT_EQ(video.Width, -1);
  EXPECT_EQ(video.FrameRateNum, -1);
  EXPECT_EQ(video.DurationUs, -1);
  EXPECT_EQ(video.AspectRatio, -1.0f);

  TAudioStreamInfo audio;
  ASSERT_TRUE(probe_.GetAudioStreamInfo(-1, audio));
  EXPECT_EQ(audio.Channels, 2);
  EXPECT_EQ(audio.SampleRate, 44100);
}

TEST_F(ProbeTest, InfoTextLayout) {
  std::string path = MakeTs("clip.ts");
  ASSERT_TRUE(probe_.LoadFile(path)) << probe_.LastError();
  std::string text;
  ASSERT_TRUE(probe_.GetInfoText(text)) << probe_.LastError();
  std::vector<std::string> lines = Lines(text);
  // Seven file lines, one program line, then one line per stream.
  ASSERT_EQ(lines.size(), 10u) << text;
  EXPECT_EQ(lines[0], "File Name: " + path);
  EXPECT_EQ(lines[1], "Format Name: mpegts");
  EXPECT_EQ(lines[2], "Format Long Name: MPEG-TS (MPEG-2 Transport Stream)");
  EXPECT_EQ(lines[3], "File Size: " + FormatSize(SizeOf(path)));
  EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(StartTime: \d+\.\d{6})"))) << lines[4];
  EXPECT_TRUE(StartsWith(lines[5], "Duration: 00:00:01.")) << lines[5];
  EXPECT_TRUE(StartsWith(lines[6], "Bit Rate: ")) << lines[6];
  EXPECT_TRUE(lines[6].ends_with(" Kbps")) << lines[6];
  // The muxer's default service.
  EXPECT_EQ(lines[7], "Program 1 FFmpeg@Service01");
  // The bracketed value is the stream's id within the container in hexadecimal, followed by the
  // stream's time base.
  EXPECT_TRUE(StartsWith(lines[8], "Stream #0[0x100], 1/90000: Video: mpeg2video")) << lines[8];
  EXPECT_TRUE(StartsWith(lines[9], "Stream #1[0x101], 1/90000: Audio: mp2")) << lines[9];
  for (int i : {8, 9}) {
    EXPECT_TRUE(std::regex_search(lines[i], std::regex(R"(, StartTime: \d+\.\d{6}, )")))
        << lines[i];
    EXPECT_NE(lines[i].find(", Duration: 00:00:01."), std::string::npos) << lines[i];
  }
  // Only video lines carry rates, so no tbr may appear on the audio line.
  EXPECT_EQ(lines[9].find("tbr"), std::string::npos);
}

// In both cases tbc is twice the frame rate (25 gives 50, 29.97 gives 59.94) and the TS time base
// gives 90k tbn.
TEST_F(ProbeTest, VideoLineEndsWithItsRates) {
  const struct {
    int num, den;
    const char* rates;
  } cases[] = {
      {25, 1, ", 25 tbr, 90k tbn, 50 tbc, StartTime: "},
      {30000, 1001, ", 29.97 tbr, 90k tbn, 59.94 tbc, StartTime: "},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(probe_.LoadFile(MakeTs("rate.ts", c.num, c.den))) << probe_.LastError();
    std::string text;
    ASSERT_TRUE(probe_.GetInfoText(text));
    std::string video = Lines(text).at(8);
    EXPECT_NE(video.find(c.rates), std::string::npos) << video;
  }
}

TEST_F(ProbeTest, EachProgramListsItsOwnStreams) {
  std::string path = dir_.File("two.ts");
  // Two programs each holding one stream, so the report lists each stream under its own program
  // instead of under one default service.
  Remux(MakeTs("one.ts"), path, "mpegts", [](AVFormatContext* out) {
    const struct {
      int id;
      unsigned stream;
      const char* provider;
      const char* name;
    } programs[] = {{7, 0, "Quorvex", "Pictures"}, {9, 1, "Quorvex", "Sound"}};
    for (const auto& p : programs) {
      AVProgram* program = CheckAlloc(ff.av_new_program(out, p.id), "program");
      ff.av_program_add_stream_index(out, p.id, p.stream);
      ff.av_dict_set(&program->metadata, "service_provider", p.provider, 0);
      ff.av_dict_set(&program->metadata, "service_name", p.name, 0);
    }
  });
  ASSERT_TRUE(probe_.LoadFile(path)) << probe_.LastError();
  EXPECT_EQ(probe_.ProgramCount(), 2);
  std::string text;
  ASSERT_TRUE(probe_.GetInfoText(text));
  std::vector<std::string> lines = Lines(text);
  // One line more than with a single program, because each program line is followed by its own
  // stream.
  ASSERT_EQ(lines.size(), 11u) << text;
  EXPECT_EQ(lines[7], "Program 7 Quorvex@Pictures");
  EXPECT_TRUE(StartsWith(lines[8], "Stream #0")) << lines[8];
  EXPECT_NE(lines[8].find("Video:"), std::string::npos);
  EXPECT_EQ(lines[9], "Program 9 Quorvex@Sound");
  EXPECT_TRUE(StartsWith(lines[10], "Stream #1")) << lines[10];
  EXPECT_NE(lines[10].find("Audio:"), std::string::npos);
}

TEST_F(ProbeTest, ContainerMetadataLines) {
  std::string path = dir_.File("tagged.mkv");
  // Container-level tags written into Matroska; date and creation_time feed Year and Timestamp.
  Remux(MakeTs("clip.ts"), path, "matroska", [](AVFormatContext* out) {
    const char* tags[][2] = {{"title", "Bear"},    {"artist", "Someone"},
                             {"comment", "quiet"}, {"album", "Walks"},
                             {"genre", "Nature"},  {"date", "2009"},
                             {"track", "3"},       {"creation_time", "2021-07-01T12:00:00Z"}};
    for (auto& t : tags) ff.av_dict_set(&out->metadata, t[0], t[1], 0);
  });
  ASSERT_TRUE(probe_.LoadFile(path)) << probe_.LastError();
  TFileStreamInfo info;
  ASSERT_TRUE(probe_.GetFileStreamInfo(info));
  EXPECT_EQ(info.Title, "Bear");
  EXPECT_EQ(info.Author, "Someone");
  // The "2009" and "3" tags are parsed into numbers.
  EXPECT_EQ(info.Year, 2009);
  EXPECT_EQ(info.Track, 3);
  // creation_time is parsed to seconds since the epoch.
  EXPECT_EQ(info.Timestamp, 1625140800);

  std::string text;
  ASSERT_TRUE(probe_.GetInfoText(text));
  std::vector<std::string> lines = Lines(text);
  std::vector<std::string> tagLines;
  for (const std::string& l : lines)
    for (const char* label : {"Time Stamp: ", "Title: ", "Author: ", "Copyright: ", "Comment: ",
                              "Album: ", "Genre: ", "Year: ", "Track: "})
      if (StartsWith(l, label)) tagLines.push_back(l);
  std::vector<std::string> expected = {"Time Stamp: " + FormatLocalTimestamp(1625140800),
                                       "Title: Bear",
                                       "Author: Someone",
                                       "Comment: quiet",
                                       "Album: Walks",
                                       "Genre: Nature",
                                       "Year: 2009",
                                       "Track: #3"};
  EXPECT_EQ(tagLines, expected) << text;
}

TEST_F(ProbeTest, CloseLeavesAnAttachedInputOpen) {
  std::string path = MakeTs("clip.ts");
  AVFormatContext* raw = nullptr;
  ASSERT_GE(OpenInputUrl(&raw, LibraryFileName(path), nullptr, nullptr), 0);
  TInputPtr input(raw);
  ASSERT_GE(ff.avformat_find_stream_info(input.get(), nullptr), 0);

  // The probe reads a context it did not open, so it must not close it.
  probe_.AttachContext(input.get());
  EXPECT_FALSE(probe_.OwnsContext());
  EXPECT_EQ(probe_.Context(), input.get());
  EXPECT_EQ(probe_.StreamCount(), 2);
  std::string text;
  EXPECT_TRUE(probe_.GetInfoText(text));
  EXPECT_TRUE(StartsWith(text, "File Name: " + path + "\r\n")) << text;

  // Close drops the reference and resets the counts, yet the input stays open because the probe
  // never owned it.
  probe_.Close();
  EXPECT_EQ(probe_.Context(), nullptr);
  EXPECT_EQ(probe_.StreamCount(), -1);
  // The engine's container still reads.
  TPacketPtr pkt(ff.av_packet_alloc());
  EXPECT_GE(ff.av_read_frame(input.get(), pkt.get()), 0);
}

TEST_F(ProbeTest, FileNameOutsideTheLocaleCodeSet) {
  // Under the C locale a Chinese name goes through the "unicode:utf8:" opener.
  std::string path = MakeTs("片段.ts");
  // Confirms the name actually needs the opener, so the test does not fall back to plain file
  // access and prove nothing.
  ASSERT_TRUE(NeedsUnicodeUrl(path));
  ASSERT_TRUE(probe_.LoadFile(path)) << probe_.LastError();
  // The name reported is the path as given, not the converted URL.
  EXPECT_EQ(probe_.GetFileName(), path);
  std::string text;
  ASSERT_TRUE(probe_.GetInfoText(text));
  std::vector<std::string> lines = Lines(text);
  EXPECT_EQ(lines[0], "File Name: " + path);
  EXPECT_EQ(lines[3], "File Size: " + FormatSize(SizeOf(path)));
}

struct TLoadFailure {
  std::string file, format, error;
};

// A good file is loaded first in each case, so the failed load is seen to drop an earlier context,
// not merely fail on an empty probe.
void ExpectLoadFailuresLeaveTheProbeEmpty(TCustomAVProbe& probe, const std::string& ts,
                                          const std::vector<TLoadFailure>& cases) {
  for (const auto& c : cases) {
    ASSERT_TRUE(probe.LoadFile(ts));
    EXPECT_FALSE(probe.LoadFile(c.file, c.format));
    EXPECT_EQ(probe.LastError(), c.error);
    EXPECT_EQ(probe.Context(), nullptr);
    EXPECT_EQ(probe.StreamCount(), -1);
    EXPECT_EQ(probe.FormatName(), "");
  }
}

TEST_F(ProbeTest, CorruptFileLeavesTheProbeEmpty) {
  QV_SHARED_MEDIA_OR_SKIP(media);
  // The error text is the path followed by the library's message.
  const std::string corrupt = media + "/file-type/fixture-corrupt.mkv";
  ExpectLoadFailuresLeaveTheProbeEmpty(probe_, MakeTs("clip.ts"),
                                       {{corrupt, "", corrupt + ": Error while parsing header"}});
}

TEST_F(ProbeTest, LoadFailuresLeaveTheProbeEmpty) {
  std::string ts = MakeTs("clip.ts");
  std::string missing = dir_.File("missing.avi");
  const std::vector<TLoadFailure> cases = {
      {missing, "", missing + ": no such file or directory"},
      {ts, "nosuchformat", "Unknown input format: nosuchformat"},
  };
  ExpectLoadFailuresLeaveTheProbeEmpty(probe_, ts, cases);
}
TEST_F(ProbeTest, ForcedFormatIsRemembered) {
  ASSERT_TRUE(probe_.LoadFile(MakeTs("clip.ts"), "mpegts")) << probe_.LastError();
  EXPECT_EQ(probe_.FormatName(), "mpegts");
  probe_.Close();
  // Close clears the remembered format name together with the context.
  EXPECT_EQ(probe_.FormatName(), "");
}

}  // namespace
