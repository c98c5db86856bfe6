// The shortest pipeline of library calls that does the engine's work for a
// plain conversion: demux, decode, scale (only when size or pixel format
// differ), encode video; decode, resample, queue in a FIFO, encode audio in
// the encoder's frame size; mux. It is the baseline the engine is measured
// against, so it does nothing the conversion does not need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct TDirectSettings {
  std::string VideoEncoder = "mpeg4";
  std::int64_t VideoBitRate = 800000;
  // Empty: the encoder's own default (libx264 keeps x264's).
  std::optional<int> GroupSize = 12;
  int Width = 0;   // 0: the source's size
  int Height = 0;
  std::string Preset;  // the encoder's "preset" option; empty: not set
  std::string AudioEncoder = "libmp3lame";
  std::int64_t AudioBitRate = 128000;
  int SampleRate = 0;  // 0: the source's
  int Channels = 0;    // 0: the source's
  // Every codec; 0: the libraries choose (automatic).
  int Threads = 1;
};

// Converts the first video and first audio stream of `input` into `output`
// (container by the name's extension). Returns DescribeCodecs of the codecs
// it opened; throws std::runtime_error naming the failing step.
std::string DirectTranscode(const std::string& input, const std::string& output,
                            const TDirectSettings& settings);
