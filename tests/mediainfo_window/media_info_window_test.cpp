// The media information window: the texts derived from a probe of generated
// files, and what the window shows of them.
#include "mediainfo/window/media_info_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <filesystem>
#include <regex>

#include "mediainfo/av_probe.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class MediaInfoWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureLibrariesLoaded();
    dir_ = new TempDir;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // The texts of a generated file, as the main window derives them.
  static TMediaInfoTexts TextsOf(const TFixtureSpec& spec, const std::string& name) {
    const std::string path = dir_->File(name);
    MakeMediaFile(spec, path);
    TAVProbe probe;
    EXPECT_TRUE(probe.LoadFile(path)) << probe.LastError();
    return MediaInfoTextsFromProbe(probe);
  }

  static QString Shown(TForm9& form, const char* caption) {
    return form.Value(QString::fromUtf8(caption))->text();
  }

  static TempDir* dir_;
};

TempDir* MediaInfoWindowTest::dir_ = nullptr;

TEST_F(MediaInfoWindowTest, StereoVideoFileFillsEveryGroup) {
  const TMediaInfoTexts t = TextsOf(TFixtureSpec{.container = "avi"}, "clip.avi");
  TForm9 form;
  form.SetTexts(t);
  form.show();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("视频信息提示"));
  EXPECT_EQ(form.size(), QSize(650, 443));
  EXPECT_EQ(Shown(form, "文件名："), QStringLiteral("clip.avi"));
  EXPECT_EQ(Shown(form, "文件格式："), QStringLiteral("avi"));
  EXPECT_EQ(Shown(form, "文件扩展名："), QStringLiteral(".avi"));
  EXPECT_EQ(Shown(form, "播放时长："), QStringLiteral("00:00:01"));
  EXPECT_EQ(Shown(form, "视频分辨率："), QStringLiteral("176*144"));
  EXPECT_EQ(Shown(form, "视频帧率："), QStringLiteral("25.00"));
  EXPECT_EQ(Shown(form, "音频采样率："), QStringLiteral("44100"));
  EXPECT_EQ(Shown(form, "音频声道："), QStringLiteral("立体声"));
  EXPECT_EQ(Shown(form, "音频比特率："), QStringLiteral("128  kbps"));
  EXPECT_TRUE(Shown(form, "视频流信息：").startsWith(QStringLiteral("Video: mpeg4")));
  EXPECT_FALSE(Shown(form, "视频流信息：").contains(QStringLiteral("StartTime")));
  EXPECT_TRUE(Shown(form, "音频流信息：").startsWith(QStringLiteral("Audio: mp2")));
  EXPECT_TRUE(Shown(form, "文件大小：").endsWith(QStringLiteral("KB")));
  EXPECT_TRUE(Shown(form, "比特率：").endsWith(QStringLiteral("Kbps")));
  // The report's own form: the blank and the line break are part of it.
  EXPECT_EQ(t.FileSizeText.front(), ' ');
  EXPECT_EQ(t.FileSizeText.substr(t.FileSizeText.size() - 2), "\r\n");
  EXPECT_EQ(t.DurationText, " 00:00:01");

  // The details: the whole report in a read-only, selectable text box.
  form.DetailsButton()->click();
  ASSERT_TRUE(form.DetailsWindow());
  auto* box = form.DetailsWindow()->findChild<QPlainTextEdit*>();
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->isReadOnly());
  EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_TRUE(box->toPlainText().startsWith(QStringLiteral("File Name: ")));
  EXPECT_TRUE(box->toPlainText().contains(QStringLiteral("Stream #1")));
  form.OkButton()->click();
  EXPECT_FALSE(form.isVisible());
}

TEST_F(MediaInfoWindowTest, MissingStreamKindsShowNone) {
  const TMediaInfoTexts audioOnly = TextsOf(
      TFixtureSpec{.container = "wav", .video = false, .audioCodec = "pcm_s16le"}, "tone.wav");
  const TMediaInfoTexts videoOnly =
      TextsOf(TFixtureSpec{.container = "avi", .audio = false}, "mute.avi");
  TForm9 form;
  form.SetTexts(audioOnly);
  form.show();
  for (const char* caption : {"视频分辨率：", "视频帧率：", "视频比特率：", "视频流信息："})
    EXPECT_EQ(Shown(form, caption), QStringLiteral("无")) << caption;
  EXPECT_EQ(Shown(form, "音频声道："), QStringLiteral("立体声"));
  form.hide();
  form.SetTexts(videoOnly);
  form.show();
  for (const char* caption : {"音频采样率：", "音频声道：", "音频比特率：", "音频流信息："})
    EXPECT_EQ(Shown(form, caption), QStringLiteral("无")) << caption;
  EXPECT_EQ(Shown(form, "视频分辨率："), QStringLiteral("176*144"));
}

TEST_F(MediaInfoWindowTest, FrameRateAndChannelCounts) {
  const TMediaInfoTexts ntsc = TextsOf(TFixtureSpec{.container = "avi",
                                                    .frameRateNum = 30000,
                                                    .frameRateDen = 1001,
                                                    .audioCodec = "pcm_s16le",
                                                    .channels = 1},
                                       "ntsc.avi");
  EXPECT_EQ(ntsc.FrameRateText, "29.97");
  TForm9 form;
  form.SetTexts(ntsc);
  form.show();
  EXPECT_EQ(Shown(form, "音频声道："), QStringLiteral("单声道"));
  form.hide();
  // Six channels after a mono file: the count, nothing of the mono label.
  const TMediaInfoTexts surround = TextsOf(
      TFixtureSpec{.container = "matroska", .audioCodec = "aac", .channels = 6, .audioBitRate = 0},
      "surround.mkv");
  EXPECT_EQ(surround.ChannelsText, "6");
  form.SetTexts(surround);
  form.show();
  EXPECT_EQ(Shown(form, "音频声道："), QStringLiteral("6声道"));
}

// Every label of a window shown before for other files reads what a new
// window shows for the file, and the details of an earlier file are gone.
TEST_F(MediaInfoWindowTest, ReusedWindowShowsNothingOfTheFileBefore) {
  const TMediaInfoTexts files[] = {
      TextsOf(TFixtureSpec{.container = "avi", .audioCodec = "pcm_s16le", .channels = 1},
              "mono.avi"),
      TextsOf(
          TFixtureSpec{
              .container = "matroska", .audioCodec = "aac", .channels = 6, .audioBitRate = 0},
          "six.mkv"),
      TextsOf(TFixtureSpec{.container = "avi", .audio = false}, "silent.avi"),
      TextsOf(TFixtureSpec{.container = "wav", .video = false, .audioCodec = "pcm_s16le"},
              "sound.wav"),
      TextsOf(TFixtureSpec{.container = "matroska",
                           .width = 320,
                           .height = 240,
                           .audioCodec = "aac",
                           .channels = 3,
                           .audioBitRate = 0},
              "three.mkv"),
  };
  auto labelTexts = [](const TForm9& form) {
    QStringList texts;
    for (const QLabel* label : form.findChildren<QLabel*>()) texts << label->text();
    return texts.join(QStringLiteral(" | ")).toStdString();
  };
  TForm9 reused;
  for (const TMediaInfoTexts& t : files) {
    reused.DetailsButton()->click();
    reused.hide();
    reused.SetTexts(t);
    reused.show();
    TForm9 fresh;
    fresh.SetTexts(t);
    fresh.show();
    EXPECT_EQ(labelTexts(reused), labelTexts(fresh)) << t.FileName;
    EXPECT_FALSE(reused.DetailsWindow()) << t.FileName;
  }
  TForm9 last;
  last.SetTexts(files[4]);
  last.show();
  EXPECT_EQ(Shown(last, "音频声道："), QStringLiteral("3声道"));
}

// Labels and stream markers inside a file's name (even across a line break
// in the name) are not the probe's values; only the real lines count.
TEST_F(MediaInfoWindowTest, FileNamesHoldingLabelsAreNotTaken) {
  ASSERT_TRUE(std::filesystem::create_directory(dir_->File("a\nStream #0, 1")));
  struct Case {
    TFixtureSpec spec;
    const char* name;
    const char* videoLine;  // the start of the video line, or "无"
    const char* audioLine;
  };
  const Case cases[] = {
      // No audio stream: the name's "Audio:" must not become one.
      {{.container = "avi", .audio = false}, "song Audio: pcm.avi", "Video: mpeg4", "无"},
      // No video stream: likewise for "Video:".
      {{.container = "wav", .video = false, .audioCodec = "pcm_s16le"},
       "clip Video: h264 Audio: x.wav",
       "无",
       "Audio: pcm_s16le"},
      // Every label the texts are cut by, in the name.
      {{.container = "avi"},
       "File Size: 9 GB StartTime: 1 Duration: 09:09:09.000 Bit Rate: 9 Kbps Stream #0.avi",
       "Video: mpeg4",
       "Audio: mp2"},
      // A name whose folder ends a line in the middle of a stream line's
      // head, and whose own part is a whole fake line.
      {{.container = "avi", .audio = false},
       "a\nStream #0, 1/1: Audio: fake\nDuration: 09:09:09.000\nBit Rate: 9 Kbps.avi",
       "Video: mpeg4",
       "无"},
  };
  for (const Case& c : cases) {
    const TMediaInfoTexts t = TextsOf(c.spec, c.name);
    ASSERT_EQ(t.FileName, dir_->File(c.name));
    EXPECT_TRUE(t.VideoLine.starts_with(c.videoLine)) << c.name << ": " << t.VideoLine;
    EXPECT_TRUE(t.AudioLine.starts_with(c.audioLine)) << c.name << ": " << t.AudioLine;
    EXPECT_EQ(t.DurationText, " 00:00:01") << c.name;
    EXPECT_TRUE(std::regex_match(t.FileSizeText, std::regex(R"( \d+\.\d\d KB\r\n)")))
        << c.name << ": " << t.FileSizeText;
    EXPECT_TRUE(std::regex_match(t.BitRateText, std::regex(R"( \d+ Kbps)")))
        << c.name << ": " << t.BitRateText;
    TForm9 form;
    form.SetTexts(t);
    form.show();
    EXPECT_EQ(Shown(form, "音频声道："),
              QString::fromUtf8(t.HasAudio ? (c.spec.channels == 1 ? "单声道" : "立体声") : "无"))
        << c.name;
  }
}

// The rules over report texts and stream records the generated files do not
// reach.
TEST(MediaInfoTextsTest, RulesOverReportAndRecords) {
  const std::string report =
      "File Name: /x/a.mkv\r\nFormat Name: matroska\r\nFile Size: 2.00 MB\r\n"
      "StartTime: 0.000000\r\nDuration: 01:02:03.500\r\nBit Rate: 1234 Kbps\r\n"
      "Stream #0, 1/1000: Video: h264, 640x480, 25 tbr, StartTime: 0.000000, Duration: N/A\r\n"
      "Stream #1, 1/1000: Audio: aac, 48000 Hz, Duration: N/A\r\n";
  EXPECT_EQ(FileSizeTextOf(report), " 2.00 MB\r\n");
  EXPECT_EQ(DurationTextOf(report), " 01:02:03");
  EXPECT_EQ(BitRateTextOf(report), " 1234 Kbps");
  EXPECT_EQ(StreamLineOf(report, "Video:"), "Video: h264, 640x480, 25 tbr");
  // A stream line without a start time ends with its own line.
  EXPECT_EQ(StreamLineOf(report, "Audio:"), "Audio: aac, 48000 Hz, Duration: N/A");
  EXPECT_EQ(DurationTextOf("Duration: N/A\r\nBit Rate: N/A\r\n"), " N/A");
  EXPECT_EQ(StreamLineOf("no streams", "Video:"), "无");

  struct Case {
    int num, den;
    const char* text;
  };
  for (const Case& c :
       {Case{30000, 1001, "29.97"}, Case{25, 1, "25.00"}, Case{25, 0, "无"}, Case{-1, -1, "无"}})
    EXPECT_EQ(FrameRateText(c.num, c.den), c.text) << c.num << "/" << c.den;

  TVideoStreamInfo video;
  video.BitRate = 1536 * 1000;
  TMediaInfoTexts t;
  FillStreamTexts(nullptr, &video, t);
  EXPECT_EQ(t.VideoBitRateText, "1536");
  EXPECT_EQ(t.SampleRateText, "无");
  TForm9 form;
  form.SetTexts(t);
  form.show();
  EXPECT_EQ(form.Value(QStringLiteral("视频比特率："))->text(), QStringLiteral("1536  kbps"));
  EXPECT_EQ(form.Value(QStringLiteral("音频比特率："))->text(), QStringLiteral("无"));
}

// Only a stream line's own marker counts, whatever else a line holds.
TEST(MediaInfoTextsTest, StreamLinesAreFoundByTheirStructure) {
  const std::string head =
      "File Name: /m/a.ts\r\nFormat Name: mpegts\r\nFile Size: 1.00 MB\r\n"
      "Duration: 00:00:01.000\r\nBit Rate: 8 Kbps\r\n";
  struct Case {
    const char* why;
    std::string lines;  // after the head
    const char* audio;  // the audio line found, or "无"
  };
  const Case cases[] = {
      {"metadata holding the marker", "Title: Audio: live\r\nComment: x, 1/1: Audio: y\r\n", "无"},
      {"a stream of another kind whose description holds the marker",
       "Stream #0, 1/90000: Video: h264 (Audio: no), 25 tbr, Duration: N/A\r\n", "无"},
      {"an input line naming the file", "Input #0, avi, from 'Audio: x.avi':\r\n", "无"},
      {"a stream line indented or not at the start of its line",
       "  Stream #1, 1/44100: Audio: aac, Duration: N/A\r\nX Stream #1, 1/1: Audio: b\r\n", "无"},
      {"ids and language", "Stream #1[0x1c0](eng), 1/90000: Audio: mp2, StartTime: 1.400000\r\n",
       "Audio: mp2"},
      {"the first real one after fakes",
       "Genre: Stream #9, 1/1: Audio: fake\r\nProgram 1 N/A@N/A\r\n"
       "Stream #2, 1/48000: Audio: ac3, 48000 Hz, Duration: N/A\r\n"
       "Stream #3, 1/48000: Audio: mp2, Duration: N/A\r\n",
       "Audio: ac3, 48000 Hz, Duration: N/A"},
  };
  for (const Case& c : cases) EXPECT_EQ(StreamLineOf(head + c.lines, "Audio:"), c.audio) << c.why;

  // Labels count only where their line begins.
  const std::string named =
      "File Name: /m/Duration: 09:09:09.999 Bit Rate: 1 Kbps File Size: 9 GB.avi\r\n"
      "File Size: 2.00 KB\r\nDuration: 00:00:02.000\r\nBit Rate: 64 Kbps\r\n";
  EXPECT_EQ(FileSizeTextOf(named), " 2.00 KB\r\n");
  EXPECT_EQ(DurationTextOf(named), " 00:00:02");
  EXPECT_EQ(BitRateTextOf(named), " 64 Kbps");

  // The file-name line goes as a whole, line breaks in the name included;
  // a report of another name stays as it is.
  const std::string name = "/m/x\r\nStream #0, 1/1: Audio: fake.avi";
  const std::string rest = "File Size: 1 Byte\r\n";
  EXPECT_EQ(WithoutFileNameLine("File Name: " + name + "\r\n" + rest, name), rest);
  EXPECT_EQ(WithoutFileNameLine("File Name: /m/y.avi\r\n" + rest, name),
            "File Name: /m/y.avi\r\n" + rest);
}

TEST(MediaInfoTextsTest, ChannelLabels) {
  struct Case {
    const char* count;
    const char* label;
  };
  for (const Case& c :
       {Case{"1", "单声道"}, Case{"2", "立体声"}, Case{"6", "6声道"}, Case{"3", "3声道"},
        Case{"16", "16声道"}, Case{"0", "无"}, Case{"无", "无"}, Case{"", "无"}})
    EXPECT_EQ(ChannelsLabelText(c.count), c.label) << c.count;
}

}  // namespace
