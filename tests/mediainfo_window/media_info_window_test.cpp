// The media information window: the texts derived from a probe of generated
// files, and what the window shows of them.
#include "mediainfo/window/media_info_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>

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
  // Six channels: the label keeps what it showed.
  const TMediaInfoTexts surround = TextsOf(
      TFixtureSpec{.container = "matroska", .audioCodec = "aac", .channels = 6, .audioBitRate = 0},
      "surround.mkv");
  EXPECT_EQ(surround.ChannelsText, "6");
  form.SetTexts(surround);
  form.show();
  EXPECT_EQ(Shown(form, "音频声道："), QStringLiteral("单声道"));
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

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
