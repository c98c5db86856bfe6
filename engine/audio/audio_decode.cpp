/*
 * Turns decoded frames into packed signed 16-bit samples, scales such samples by a volume, and
 * cuts a buffer of them down to a time window. ConvertDecodedAudio copies s16 frames as they are
 * and sends other formats through a converter cached on the InputStream; EnsureConverter rebuilds
 * it whenever the frame's format, rate or channel count changes. The result lands in
 * ist.DecodedSamples, which grows as needed and never shrinks. TrimToWindow works only on times
 * and byte counts and never touches the samples.
 */
#include "engine/audio/audio_decode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/ffmpeg_exception.h"
#include "engine/core/run_tables.h"
#include "libbinding/ffapi.h"

namespace {

// The cached converter is kept only while format, rate and channel count all match the frame; a
// change in any one of them rebuilds it. Input and output share the frame's rate and layout, so it
// converts the sample format only.
void EnsureConverter(InputStream& ist, const AVFrame* frame) {
  const int channels = frame->ch_layout.nb_channels;
  if (ist.DecodeConverter && ist.DecodeConverterFormat == frame->format &&
      ist.DecodeConverterRate == frame->sample_rate && ist.DecodeConverterChannels == channels)
    return;
  // Dropping the old converter first means a failed build leaves DecodeConverter empty, so the
  // next frame tries again instead of matching the old keys.
  ist.DecodeConverter.reset();
  SwrContext* swr = nullptr;
  // The library's signature is not const-correct; it only reads the layouts.
  auto* layout = const_cast<AVChannelLayout*>(&frame->ch_layout);
  if (ff.swr_alloc_set_opts2(&swr, layout, AV_SAMPLE_FMT_S16, frame->sample_rate, layout,
                             AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
      !swr) {
    throw FFmpegException::Format("Cannot convert %s sample format to %s sample format",
                                  ff.av_get_sample_fmt_name(AVSampleFormat(frame->format)),
                                  ff.av_get_sample_fmt_name(AV_SAMPLE_FMT_S16));
  }
  // Owned before swr_init, so the context is freed when the init failure below throws.
  ist.DecodeConverter.reset(swr);
  if (ff.swr_init(swr) < 0)
    throw FFmpegException::Format("Cannot convert %s sample format to %s sample format",
                                  ff.av_get_sample_fmt_name(AVSampleFormat(frame->format)),
                                  ff.av_get_sample_fmt_name(AV_SAMPLE_FMT_S16));
  // The keys are recorded only after a successful init.
  ist.DecodeConverterFormat = frame->format;
  ist.DecodeConverterRate = frame->sample_rate;
  ist.DecodeConverterChannels = channels;
}

}  // namespace

int ConvertDecodedAudio(InputStream& ist, const AVFrame* frame) {
  const int channels = frame->ch_layout.nb_channels;
  // Two bytes per sample per channel: 1024 stereo samples give 4096 bytes. An empty frame returns
  // 0 and leaves the buffer alone.
  const int bytes = frame->nb_samples * channels * 2;
  if (bytes <= 0) return 0;
  if (ist.DecodedSamples.size() < size_t(bytes)) ist.DecodedSamples.resize(size_t(bytes));
  uint8_t* out = ist.DecodedSamples.data();
  // Packed s16 keeps every channel interleaved in plane 0, so one copy is enough.
  if (frame->format == AV_SAMPLE_FMT_S16) {
    std::memcpy(out, frame->extended_data[0], size_t(bytes));
    return bytes;
  }
  EnsureConverter(ist, frame);
  const int got =
      ff.swr_convert(ist.DecodeConverter.get(), &out, frame->nb_samples,
                     const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  if (got < 0)
    throw FFmpegException::Format("Cannot convert %s sample format to %s sample format",
                                  ff.av_get_sample_fmt_name(AVSampleFormat(frame->format)),
                                  ff.av_get_sample_fmt_name(AV_SAMPLE_FMT_S16));
  // Counts only what the converter actually produced, which can be fewer than nb_samples.
  return got * channels * 2;
}

void ApplyVolume(std::uint8_t* samples, int bytes, int volume) {
  auto* s = reinterpret_cast<int16_t*>(samples);
  const int count = bytes / 2;
  for (int i = 0; i < count; ++i) {
    // 64-bit: a large volume would overflow the product.
    const std::int64_t v = (std::int64_t(s[i]) * volume + 128) >> 8;
    s[i] = int16_t(std::clamp<std::int64_t>(v, -32768, 32767));
  }
}

TAudioSpan TrimToWindow(std::int64_t time, int sampleRate, int frameBytes, int bytes,
                        std::int64_t start, std::int64_t stop) {
  TAudioSpan span{0, 0, time};
  // With a zero or negative rate, frame size or length, an empty span at `time` is returned.
  if (sampleRate <= 0 || frameBytes <= 0 || bytes <= 0) return span;
  const std::int64_t frames = bytes / frameBytes;
  // Sample frames from `time` to a moment, rounded to the nearest, within the buffer.
  auto framesTo = [&](std::int64_t moment) {
    if (moment <= time) return std::int64_t(0);
    const double exact = double(moment - time) * sampleRate / 1000000;
    return std::min(frames, std::int64_t(std::llround(std::min(exact, double(frames)))));
  };
  const std::int64_t first = framesTo(start);
  const std::int64_t end =
      stop == std::numeric_limits<std::int64_t>::max() ? frames : framesTo(stop);
  if (end <= first) return span;
  span.Offset = int(first * frameBytes);
  span.Bytes = int((end - first) * frameBytes);
  // Example: time 1000000, rate 48000, frameBytes 4, bytes 4800 (1200 frames), start 1010000 and
  // no stop give first 480 and end 1200, so Offset 1920, Bytes 2880 and Time 1010000.
  span.Time = time + first * 1000000 / sampleRate;
  return span;
}
