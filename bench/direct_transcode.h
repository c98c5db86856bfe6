// The shortest pipeline of library calls that does the engine's work for a
// plain conversion: demux, decode, scale (only when size or pixel format
// differ), encode video; decode, resample, queue in a FIFO, encode audio in
// the encoder's frame size; mux. It is the baseline the engine is measured
// against, so it does nothing the conversion does not need.
#pragma once

#include <cstdint>
#include <string>

struct TDirectSettings {
  std::string VideoEncoder = "mpeg4";
  std::int64_t VideoBitRate = 800000;
  int GroupSize = 12;
  std::string AudioEncoder = "libmp3lame";
  std::int64_t AudioBitRate = 128000;
  int Threads = 1;  // every codec
};

// Converts the first video and first audio stream of `input` into `output`
// (container by the name's extension). Returns DescribeCodecs of the codecs
// it opened; throws std::runtime_error naming the failing step.
std::string DirectTranscode(const std::string& input, const std::string& output,
                            const TDirectSettings& settings);
