// The engine's English messages become causes a user can act on, in
// Chinese, with the stream, file and system reason they name.
#include <gtest/gtest.h>

#include <string>

#include "jobs/failure_reasons.h"

namespace {

TOutputOptions SoundOnly() {
  TOutputOptions o;
  o.DisableVideo = true;
  return o;
}

TOutputOptions PicturesOnly() {
  TOutputOptions o;
  o.DisableAudio = true;
  return o;
}

TEST(FailureReasonsTest, CommonFailuresNameTheirCause) {
  const TOutputOptions sound = SoundOnly(), pictures = PicturesOnly();
  const struct {
    const char* message;
    const TOutputOptions* output;
    TFailureKind kind;
    const char* shown;  // a part of the Chinese reason
  } cases[] = {
      // An audio profile given a source without sound, and the reverse.
      {"Output file #0 does not contain any stream", &sound, fkNoSound,
       "源文件中没有可以转换的声音"},
      {"Output file #0 does not contain any stream", &pictures, fkNoPicture, "没有可以转换的画面"},
      {"Output stream #0.0 (Audio) (/o/a.flac) received no packets: the source holds no audio "
       "that could be decoded",
       nullptr, fkNoSound, "源文件中没有可以转换的声音"},
      {"Output stream #0.0 (Video) (/o/a.avi) received no packets: the source holds no video "
       "that could be decoded",
       nullptr, fkNoPicture, "画面"},
      // The encoder refused a setting: which stream.
      {"Error while opening codec for output stream #0.1 (Audio) - maybe incorrect parameters "
       "such as bit_rate, rate, width or height",
       nullptr, fkEncoderSettings, "输出流 #0.1 Audio"},
      // A write error: which file, the system's reason.
      {"av_interleaved_write_frame(): Error while opening file: No space left on device "
       "(/o/film.avi)",
       nullptr, fkWriteFailed, "无法写入输出文件 /o/film.avi：No space left on device"},
      // A muxer refusing what a damaged source gave is no disk failure.
      {"av_write_trailer(): Error while parsing header (/o/film.avi)", nullptr, fkMuxerRefused,
       "源文件可能已损坏"},
      {"av_interleaved_write_frame(): Error while opening file: Operation not permitted "
       "(/o/film.wmv)",
       nullptr, fkMuxerRefused, "源文件可能已损坏"},
      // A limit of the format, not of the disk.
      {"av_interleaved_write_frame(): Error while opening file: Not yet implemented in FFmpeg, "
       "patches welcome (/o/film.rm)",
       nullptr, fkMuxerRefused, "（Not yet implemented in FFmpeg, patches welcome）"},
      {"Error while decoding stream #0.1 (Audio)", nullptr, fkDamagedSource, "源文件已损坏"},
      {"/in/broken.asf: Error while opening file: Operation not permitted", nullptr,
       fkDamagedSource, "源文件已损坏，无法读取：/in/broken.asf"},
      {"Cannot get resampling context", nullptr, fkPictureScaling, "画面无法转换"},
      {"Video encoding failed", nullptr, fkVideoEncoding, "视频编码器在转换中出错"},
      {"Can not resample 6 channels @ 48000 Hz to 2 channels @ 8000 Hz", nullptr, fkSoundConversion,
       "6 声道 48000 Hz 转换为 2 声道 8000 Hz"},
      // A cut whose start lies past what the source holds, not a source without sound.
      {"Output file #0 (/o/cut.mp4) received no packets: the start time lies at or past the end "
       "of what the source holds that can be decoded",
       &sound, fkStartPastEnd, "开始时间"},
      // A join whose second source has no sound.
      {"Could not find input stream matching output stream #1.1 (Audio)", nullptr,
       fkJoinMissingStream, "无法合并：源文件 #1 缺少"},
      {"Something nobody planned for", nullptr, fkOther, "见日志"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const TFailureContext context{c.output, 0, {}};
    EXPECT_EQ(FailureKindOf(c.message, context), c.kind);
    EXPECT_NE(UserFailureReason(c.message, context).find(c.shown), std::string::npos)
        << UserFailureReason(c.message, context);
  }
}

TEST(FailureReasonsTest, TheEncodersOwnWordsNameTheSetting) {
  const std::string reason = UserFailureReason(
      "Error while opening codec for output stream #0.1 (Audio) - maybe incorrect parameters "
      "such as bit_rate, rate, width or height",
      {nullptr, 0, "[mp2 @ 55D0C0]Sampling rate 12345 is not allowed in mp2"});
  EXPECT_NE(reason.find("Sampling rate 12345 is not allowed in mp2"), std::string::npos) << reason;
  EXPECT_EQ(reason.find("55D0C0"), std::string::npos) << reason;
}

TEST(FailureReasonsTest, ADamagedSourceSaysWhereItBroke) {
  const std::string reason =
      UserFailureReason("Error while decoding stream #0.0 (Video)", {nullptr, 61500, {}});
  EXPECT_NE(reason.find("约在第 61 秒处"), std::string::npos) << reason;
}

TEST(FailureReasonsTest, IncompleteSourcesAreWarnedInChinese) {
  const struct {
    const char* note;
    const char* shown;
  } cases[] = {
      {"Source #0 (/in/a.wav) is incomplete: it ends at 10.0 s of the 30.0 s its header declares",
       "源文件不完整：只读到 10.0 秒，文件头声明 30.0 秒"},
      {"Source #0 (/in/a.wav) is incomplete: its size changed from 900 to 300 bytes while it was "
       "converted",
       "源文件不完整：转换时源文件的大小由 900 字节变为 300 字节"},
      {"Source #0 (/in/a.wav) is incomplete: it breaks off inside a packet at 10.0 s (the file "
       "is cut short)",
       "源文件不完整：文件在 10.0 秒处被截断"},
      {"Source #0 (/in/a.avi) is incomplete: it holds 101 of the 300 video frames its header "
       "declares",
       "源文件不完整：只有 101 帧画面，文件头声明 300 帧"},
  };
  for (const auto& c : cases) EXPECT_EQ(IncompleteSourceWarning(c.note), c.shown);
}

}  // namespace
