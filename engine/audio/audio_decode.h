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
