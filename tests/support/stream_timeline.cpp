/*
 * Decodes every frame of the best sound stream and the best picture stream of a file and records,
 * for each, the earliest frame time, the latest frame end and the first moment its content passes
 * a loudness or brightness threshold. ReadTimelines opens the file, opens one decoder per stream
 * type, then reads packets in file order, hands each to its stream's decoder and drains the ready
 * frames through one shared lambda into that stream's TStreamTimeline. A final flush drains frames
 * the decoders still hold. Stream probing and decoder opening run under CodecLock.
 */
#include "tests/support/stream_timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "libbinding/file_names.h"
#include "libbinding/loader.h"
#include "libbinding/unicode_protocol.h"
#include "tests/support/av_handles.h"

using namespace qv_fixture;

namespace {

// A sample louder than this (of full scale) or a picture brighter than this
// mean luma is past the mark; the fixture's black is 16, its silence 0.
constexpr double kLoud = 0.1;
// Compared with MeanLuma, the average of plane 0's bytes, so it is on the 0 to 255 scale of 8-bit
// samples.
constexpr double kBright = 60;

// The level of sample i of a decoded frame's first channel, from 0 to 1.
double SampleLevel(const AVFrame* f, int i) {
  // Planar formats keep each channel in its own plane, so channel 0's samples are consecutive;
  // packed formats interleave them, so in stereo S16 sample 3 of channel 0 is element 6.
  const int step =
      ff.av_sample_fmt_is_planar(AVSampleFormat(f->format)) ? 1 : f->ch_layout.nb_channels;
  const std::uint8_t* first = f->extended_data[0];
  switch (f->format) {
    case AV_SAMPLE_FMT_FLTP:
    case AV_SAMPLE_FMT_FLT:
      return std::fabs(reinterpret_cast<const float*>(first)[i * step]);
    case AV_SAMPLE_FMT_S16P:
    case AV_SAMPLE_FMT_S16:
      // Dividing by 32768 maps the most negative sample, -32768, to exactly 1.
      return std::fabs(reinterpret_cast<const std::int16_t*>(first)[i * step]) / 32768.0;
    case AV_SAMPLE_FMT_S32P:
    case AV_SAMPLE_FMT_S32:
      return std::fabs(double(reinterpret_cast<const std::int32_t*>(first)[i * step])) /
             2147483648.0;
    default:
      // Any other sample format reads as 0, so it never passes kLoud and leaves no mark.
      return 0;
  }
}

// Reads one byte per pixel of plane 0 and steps rows by linesize, so padding at the end of a row
// is not counted.
double MeanLuma(const AVFrame* f) {
  double sum = 0;
  for (int y = 0; y < f->height; ++y)
    for (int x = 0; x < f->width; ++x) sum += f->data[0][y * f->linesize[0] + x];
  return sum / (double(f->width) * f->height);
}

// One per stream type; Stream stays -1 when the file has no such stream or its decoder cannot be
// opened.
struct TDecoding {
  int Stream = -1;
  TCodecContextPtr Decoder;
  TStreamTimeline* Line = nullptr;
};

}  // namespace

TFileTimelines ReadTimelines(const std::string& path) {
  AVFormatContext* raw = nullptr;
  CheckAv(OpenInputUrl(&raw, LibraryFileName(path), nullptr, nullptr), "Cannot open " + path);
  TInputPtr in(raw);
  {
    std::lock_guard lock(CodecLock());
    CheckAv(ff.avformat_find_stream_info(in.get(), nullptr), "Stream information of " + path);
  }
  TFileTimelines result;
  TDecoding decodings[2];
  const AVMediaType types[2] = {AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_VIDEO};
  TStreamTimeline* lines[2] = {&result.Audio, &result.Video};
  for (int k = 0; k < 2; ++k) {
    TDecoding& d = decodings[k];
    d.Line = lines[k];
    // A negative result skips this type, leaving its timeline at -1 throughout.
    d.Stream = ff.av_find_best_stream(in.get(), types[k], -1, -1, nullptr, 0);
    if (d.Stream < 0) continue;
    const AVStream* st = in->streams[d.Stream];
    d.Decoder.reset(CheckAlloc(ff.avcodec_alloc_context3(nullptr), "Decoder context"));
    CheckAv(ff.avcodec_parameters_to_context(d.Decoder.get(), st->codecpar), "Decoder parameters");
    // Lets the decoder carry packet times into best_effort_timestamp in the stream's time base,
    // which receive converts with st->time_base.
    d.Decoder->pkt_timebase = st->time_base;
    std::lock_guard lock(CodecLock());
    // A decoder that fails to open drops only this stream: its packets are skipped and its
    // timeline stays at -1.
    if (ff.avcodec_open2(d.Decoder.get(), ff.avcodec_find_decoder(st->codecpar->codec_id),
                         nullptr) < 0)
      d.Stream = -1;
  }
  // One frame serves both decoders; it is unreferenced after each use.
  TFramePtr frame(CheckAlloc(ff.av_frame_alloc(), "Frame"));
  auto receive = [&](TDecoding& d) {
    AVStream* st = in->streams[d.Stream];
    TStreamTimeline& line = *d.Line;
    while (ff.avcodec_receive_frame(d.Decoder.get(), frame.get()) >= 0) {
      const AVFrame* f = frame.get();
      // A frame without a time follows the one before it.
      const double t = f->best_effort_timestamp == AV_NOPTS_VALUE
                           ? line.End
                           : double(f->best_effort_timestamp) * av_q2d(st->time_base);
      // Start keeps the smallest time seen, with -1 meaning unset.
      if (line.Start < 0 || t < line.Start) line.Start = t;
      double end = t;
      if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        // Stops at the first loud sample; at t = 2.0 s and 48000 Hz, sample 24000 gives a mark of
        // 2.5 s.
        for (int i = 0; i < f->nb_samples && line.Mark < 0; ++i)
          if (SampleLevel(f, i) > kLoud) line.Mark = t + double(i) / f->sample_rate;
        // A 1024-sample frame at 48000 Hz started at t ends about 21.3 ms later.
        end = t + double(f->nb_samples) / f->sample_rate;
      } else {
        if (line.Mark < 0 && MeanLuma(f) > kBright) line.Mark = t;
        const AVRational rate = ff.av_guess_frame_rate(in.get(), st, nullptr);
        // A rate of 25/1 gives 0.04 s; an unknown rate gives 0, so the frame ends at its own
        // start.
        line.FrameSeconds = rate.num > 0 ? av_q2d(av_inv_q(rate)) : 0;
        end = t + line.FrameSeconds;
      }
      // End keeps the latest end seen, so a frame arriving out of order cannot shorten it.
      line.End = std::max(line.End, end);
      ff.av_frame_unref(frame.get());
    }
  };
  TPacketPtr pkt(CheckAlloc(ff.av_packet_alloc(), "Packet"));
  while (ff.av_read_frame(in.get(), pkt.get()) >= 0) {
    for (TDecoding& d : decodings)
      if (d.Stream >= 0 && pkt->stream_index == d.Stream) {
        ff.avcodec_send_packet(d.Decoder.get(), pkt.get());
        // Frames are drained after every packet, so the decoder's output does not back up.
        receive(d);
      }
    ff.av_packet_unref(pkt.get());
  }
  for (TDecoding& d : decodings)
    if (d.Stream >= 0) {
      // A null packet puts the decoder into draining mode; receive then collects the frames it
      // still held.
      ff.avcodec_send_packet(d.Decoder.get(), nullptr);
      receive(d);
    }
  return result;
}
