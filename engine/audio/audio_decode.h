// Decoded audio in the engine's intermediate format: packed signed 16-bit
// samples at the decoder's rate and channel count.
#pragma once

#include <cstdint>

class TCustomFFmpeg;
struct AVFrame;
struct InputStream;

// Converts a decoded frame into ist.DecodedSamples and returns its byte
// count. Raises FFmpegException when no converter can be made.
int ConvertDecodedAudio(InputStream& ist, const AVFrame* frame);

// Volume of packed signed 16-bit samples: 256 is unity; each sample becomes
// (sample x volume + 128) >> 8, clipped to the 16-bit range.
void ApplyVolume(std::uint8_t* samples, int bytes, int volume);

// The part of `bytes` of intermediate audio starting at `time` (µs) that
// lies inside [start, stop) (µs), cut at whole sample frames of
// `frameBytes`: its byte offset, byte count (0: none) and start time.
struct TAudioSpan {
  int Offset = 0;
  int Bytes = 0;
  std::int64_t Time = 0;
};
TAudioSpan TrimToWindow(std::int64_t time, int sampleRate, int frameBytes, int bytes,
                        std::int64_t start, std::int64_t stop);
