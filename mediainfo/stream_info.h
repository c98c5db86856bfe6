// The probe's records of container, audio-stream and video-stream properties.
// A number the container does not know is -1, a text it does not know empty.
#pragma once

#include <cstdint>
#include <string>

struct TFileStreamInfo {
  int64_t StartTime = -1;  // µs
  int64_t Duration = -1;   // µs
  int BitRate = -1;        // bits/s, 0 when the container gives none
  int64_t Timestamp = -1;  // seconds since 1970-01-01 UTC
  int Year = -1;
  int Track = -1;
  std::string Title, Author, Copyright, Comment, Album, Genre;
};

struct TAudioStreamInfo {
  std::string Language;
  std::string CodecName;
  int64_t StartTime = -1;  // stream time base
  int64_t StartTimeUs = -1;
  int64_t Duration = -1;  // stream time base
  int64_t DurationUs = -1;
  int BitRate = -1;
  int Channels = -1;
  int SampleRate = -1;
  int SampleFormat = -1;  // AVSampleFormat
};

struct TVideoStreamInfo {
  std::string Language;
  std::string CodecName;
  int64_t StartTime = -1;
  int64_t StartTimeUs = -1;
  int64_t Duration = -1;
  int64_t DurationUs = -1;
  int BitRate = -1;
  int Height = -1;
  int Width = -1;
  float AspectRatio = -1.0f;  // display aspect ratio
  int PixelFormat = -1;       // AVPixelFormat
  int FrameRateNum = -1;
  int FrameRateDen = -1;
};
