// The shortest pipeline of library calls that does the engine's work for a
// plain conversion: demux, decode, scale (only when size or pixel format
// differ), encode video; decode, resample, queue in a FIFO, encode audio in
// the encoder's frame size; mux. It is the baseline the engine is measured
// against, so it does nothing the conversion does not need.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;

// name=value pairs of an object's own option table.
using TDirectOptions = std::vector<std::pair<std::string, std::string>>;

struct TDirectSettings {
  std::string VideoEncoder = "mpeg4";
  std::int64_t VideoBitRate = 800000;
  // Empty: the encoder's own default (libx264 keeps x264's).
  std::optional<int> GroupSize = 12;
  int Width = 0;  // 0: the source's size
  int Height = 0;
  std::string Preset;  // the encoder's "preset" option; empty: not set
  // More of the video encoder's own options ("crf", "cpu-used"), set after
  // Preset; a value the encoder refuses throws.
  TDirectOptions VideoOptions;
  std::string PixelFormat;  // empty: the decoder's when the encoder takes it
  std::string VideoTag;     // four characters ("hvc1"); empty: the muxer's choice
  std::string AudioEncoder = "libmp3lame";
  std::int64_t AudioBitRate = 128000;
  int SampleRate = 0;  // 0: the source's
  int Channels = 0;    // 0: the source's
  // Every codec; 0: the libraries choose (automatic); kComponentRule: each
  // codec as the converter component's automatic rule chooses for one task.
  int Threads = 1;
  static constexpr int kComponentRule = -1;
  // The muxer's own options ("movflags"); a refused value throws.
  TDirectOptions MuxerOptions;
  // When set, what DirectTranscode returns instead of DescribeCodecs, from
  // the opened codecs (any may be null) and the muxer after its header.
  std::function<std::string(const AVCodecContext* videoEncoder, const AVCodecContext* audioEncoder,
                            const AVCodecContext* videoDecoder, const AVCodecContext* audioDecoder,
                            const AVFormatContext* muxer)>
      Describe;
};

// Converts the first video and first audio stream of `input` into `output`
// (container by the name's extension). Returns DescribeCodecs of the codecs
// it opened (or settings.Describe's text); throws std::runtime_error naming
// the failing step.
std::string DirectTranscode(const std::string& input, const std::string& output,
                            const TDirectSettings& settings);
