// Short media files written through the codec libraries, for tests.
//
// Video shows a moving gradient with a white box sliding right; audio is a
// sine tone. Files are written bit-exact, so one spec always gives the same
// bytes. The libraries must be loaded (EnsureLibrariesLoaded).
#pragma once

#include <cstdint>
#include <string>

struct TFixtureSpec {
  // Muxer short name ("avi", "mp4", "matroska", "mpeg", "mpegts", "flv",
  // "wav", "mp3"); "mkv", "mpg" and "ts" work too. Empty: chosen by the
  // file name's extension.
  std::string container{};
  // Seconds of video; the audio ends at the same moment.
  double duration = 1.0;

  bool video = true;
  // An encoder name ("mpeg4", "libx264") or a codec name ("h264" finds a
  // software encoder of that codec).
  std::string videoCodec = "mpeg4";
  int width = 176;
  int height = 144;
  int frameRateNum = 25;
  int frameRateDen = 1;
  // Empty: the encoder's first supported format (yuvj420p for mjpeg).
  std::string pixelFormat{};
  // Marks the frames and the stream top field first and codes them as fields
  // where the encoder can.
  bool interlaced = false;
  // Pixel shape stored with the stream (0/0: none, square).
  int sampleAspectNum = 0;
  int sampleAspectDen = 0;
  // Clockwise turn in degrees a player applies, written as the stream's
  // display matrix, as phones store portrait recordings (0: none).
  int displayRotation = 0;
  // The colours the numbers stand for, as the libraries' AVColorPrimaries,
  // AVColorTransferCharacteristic and AVColorSpace values (0: not stored),
  // e.g. 9, 16, 9 for HDR10 (BT.2020, PQ).
  int colorPrimaries = 0;
  int colorTransfer = 0;
  int colorSpace = 0;
  std::int64_t videoBitRate = 400000;
  // From the middle of the video on, pictures of this size and pixel format
  // (0 / empty: unchanged), coded by a second encoder into the same stream,
  // as in recordings that change resolution. For intra-only codecs (mjpeg).
  int laterWidth = 0;
  int laterHeight = 0;
  std::string laterPixelFormat{};

  bool audio = true;
  std::string audioCodec = "mp2";  // encoder or codec name, as for video
  int sampleRate = 44100;
  int channels = 2;
  // Empty: the encoder's first supported format (s16 for mp2, fltp for aac).
  std::string sampleFormat{};
  std::int64_t audioBitRate = 128000;  // 0: the encoder's default
  // Seconds from the first video frame to the first audio sample. AVI keeps
  // no audio time stamps, so there the audio still starts with the video.
  double audioStart = 0.0;
  double toneHz = 440.0;
  // Seconds by which every second audio packet is stamped early, so that it
  // overlaps the packet before it, as some phone recordings store sound.
  // Less than one audio frame; needs a container that keeps audio times.
  double audioOverlap = 0.0;
  // From jumpAt seconds on, every packet of every stream is stamped jumpBy
  // seconds later, as in a damaged recording whose clock leaps (0: none).
  double jumpAt = 0.0;
  double jumpBy = 0.0;
  // Seconds from the start during which the pictures are black and the
  // sound silent; the pattern and the tone begin at that moment, a mark by
  // which a test finds where a moment of the source lands in an output.
  double blankUntil = 0.0;
  // Amplitude of a fixed pseudo-random grain over the picture's brightness,
  // as in detailed or grainy film, which codes to large frames (0: none).
  int grain = 0;
};

// True when this build of the libraries has a software encoder for the name
// (e.g. "h264" needs libx264, "mp3" needs libmp3lame).
bool HasEncoder(const std::string& codecName);

// Writes the file (replacing any file of that name; names outside the
// locale's code set go through the "unicode:utf8:" opener). Throws
// std::runtime_error naming the failing step.
void MakeMediaFile(const TFixtureSpec& spec, const std::string& path);

// Cuts the file to its first `keepBytes` bytes, as a download or a copy that
// stopped leaves it.
void TruncateFile(const std::string& path, std::int64_t keepBytes);
