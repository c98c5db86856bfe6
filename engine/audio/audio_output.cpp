/*
 * Encodes intermediate audio for one output stream. DoAudioOut checks rates and channel counts,
 * builds the resampler and the sample FIFO on first use, brings SyncOpts (samples already handed
 * to the encoder) in line with the sync clock, resamples into the FIFO and encodes whole frames.
 * DrainAudioEncoder, at the end, pushes out the resampler's tail, a short last frame and the
 * encoder's delayed packets. FillAudioSilence writes silence into the same FIFO, and
 * CarryAudioFifo moves waiting samples across a join seam. Frames go either to an AMR-NB encoder
 * object or through SendToEncoder and WriteEncodedPackets.
 */
#include "engine/audio/audio_output.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/amr_nb_encoder.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/core/stream_contexts.h"
#include "engine/input/source_gap.h"
#include "engine/output/stream_packets.h"
#include "engine/core/run_tables.h"
#include "libbinding/ffapi.h"

namespace {

constexpr char kEncodingFailed[] = "Audio encoding failed";
constexpr char kFifoFailed[] = "av_fifo_realloc2() failed";
// Resampler quality: filter length, phase bits, non-linear interpolation, cutoff.
constexpr int kFilterLength = 16;
constexpr int kPhaseBits = 10;
constexpr char kCutoff[] = "0.8";

int Channels(const AVCodecContext* c) { return c->ch_layout.nb_channels; }

[[noreturn]] void ResampleFailure(const AVCodecContext* dec, const AVCodecContext* enc) {
  throw FFmpegException::Format("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                Channels(dec), dec->sample_rate, Channels(enc), enc->sample_rate);
}

// The intermediate audio carries the decoder's channels as packed s16.
void EnsureResampler(TCustomFFmpeg& e, OutputStream& ost, const AVCodecContext* dec,
                     const AVCodecContext* enc) {
  // Built on the first call only; later calls reuse it.
  if (ost.AudioResampleContext) return;
  // The warning appears only when real resampling is asked for and the decoder's own format is not
  // already s16.
  if (ost.AudioResample && dec->sample_fmt != AV_SAMPLE_FMT_S16 && e.Verbose > 0)
    e.Log(1, "Warning, using s16 intermediate sample format for resampling");
  SwrContext* swr = nullptr;
  // The library's signature is not const-correct; it only reads the layouts.
  int r =
      ff.swr_alloc_set_opts2(&swr, const_cast<AVChannelLayout*>(&enc->ch_layout), enc->sample_fmt,
                             enc->sample_rate, const_cast<AVChannelLayout*>(&dec->ch_layout),
                             AV_SAMPLE_FMT_S16, dec->sample_rate, 0, nullptr);
  // Owned before the result is checked, so a partly built context is freed when ResampleFailure
  // throws.
  ost.AudioResampleContext.reset(swr);
  if (r < 0 || !swr) ResampleFailure(dec, enc);
  // The quality options apply only when AudioResample is set (DoAudioOut sets it when the channel
  // counts differ).
  if (ost.AudioResample) {
    ff.av_opt_set_int(swr, "filter_size", kFilterLength, 0);
    ff.av_opt_set_int(swr, "phase_shift", kPhaseBits, 0);
    ff.av_opt_set_int(swr, "linear_interp", 0, 0);
    ff.av_opt_set(swr, "cutoff", kCutoff, 0);
  }
  if (ff.swr_init(swr) < 0) ResampleFailure(dec, enc);
}

// The FIFO holds samples in the encoder's format from the first audio on.
void EnsureFifo(OutputStream& ost, const AVCodecContext* enc) {
  if (ost.FifoReady) return;
  // Starts with room for at least 1024 samples, or the encoder's frame size if that is larger.
  ost.Fifo.reset(
      ff.av_audio_fifo_alloc(enc->sample_fmt, Channels(enc), std::max(enc->frame_size, 1024)));
  if (!ost.Fifo) throw FFmpegException(kFifoFailed);
  ost.FifoReady = true;
}

// A frame of the encoder's format holding `samples`; reused while it is
// large enough and nobody else holds its buffer.
AVFrame* SampleFrame(TFramePtr& frame, int& capacity, const AVCodecContext* enc, int samples) {
  if (!frame) {
    frame.reset(ff.av_frame_alloc());
    if (!frame) throw FFmpegException("av_malloc failed");
    capacity = 0;
  }
  AVFrame* f = frame.get();
  // The frame is not writable while an encoder still holds a reference to its buffer. A new buffer
  // holds max(samples, capacity), so capacity never shrinks: with capacity 1024, a request for
  // 1152 allocates 1152, and a later request for 512 reuses it.
  if (capacity < samples || !ff.av_frame_is_writable(f)) {
    ff.av_frame_unref(f);
    f->format = enc->sample_fmt;
    f->sample_rate = enc->sample_rate;
    if (ff.av_channel_layout_copy(&f->ch_layout, &enc->ch_layout) < 0)
      throw FFmpegException("av_malloc failed");
    f->nb_samples = std::max(samples, capacity);
    if (ff.av_frame_get_buffer(f, 0) < 0) throw FFmpegException("av_malloc failed");
    capacity = f->nb_samples;
  }
  f->nb_samples = samples;
  return f;
}

// Converts `samples` intermediate samples (none: the resampler's buffered
// tail) into the FIFO. Returns the samples produced.
int ResampleIntoFifo(OutputStream& ost, const AVCodecContext* dec, const AVCodecContext* enc,
                     const std::uint8_t* buf, int samples) {
  SwrContext* swr = ost.AudioResampleContext.get();
  // An upper bound on the output for this input plus what the resampler holds; with no input it is
  // the size of the flushable tail.
  const int room = ff.swr_get_out_samples(swr, samples);
  if (room < 0) ResampleFailure(dec, enc);
  if (room == 0) return 0;
  AVFrame* out = SampleFrame(ost.ResampleFrame, ost.ResampleCapacity, enc, room);
  const std::uint8_t* in[1] = {buf};
  // A null input asks the resampler to flush its buffered samples.
  const int got = ff.swr_convert(swr, out->extended_data, room, buf ? in : nullptr, samples);
  if (got < 0) ResampleFailure(dec, enc);
  if (got > 0 && ff.av_audio_fifo_write(ost.Fifo.get(),
                                        reinterpret_cast<void**>(out->extended_data), got) < got)
    throw FFmpegException(kFifoFailed);
  return got;
}

TAmrNbEncoder* AmrNbEncoder(const TCustomFFmpeg& e, TRunTables& t, int position) {
  // Join-mode segments share the first segment's encoders.
  if (e.JoinMode && t.SegmentSize > 0) position %= t.SegmentSize;
  if (position < 0 || position >= int(t.AmrNbEncoders.size())) return nullptr;
  return t.AmrNbEncoders[position].get();
}

int Capabilities(const AVCodecContext* enc) { return enc->codec ? enc->codec->capabilities : 0; }

bool AcceptsShortFrame(const AVCodecContext* enc, const TAmrNbEncoder* amr) {
  // The AMR-NB encoder takes a frame of any length; other encoders need one of these two
  // capabilities.
  return amr ||
         (Capabilities(enc) & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
}

// One frame of `samples` from the FIFO through the encoder to the writer.
void EncodeSamples(TCustomFFmpeg& e, OutputStream& ost, AVCodecContext* enc, TAmrNbEncoder* amr,
                   int samples) {
  AVFrame* frame = SampleFrame(ost.EncodeFrame, ost.EncodeCapacity, enc, samples);
  if (ff.av_audio_fifo_read(ost.Fifo.get(), reinterpret_cast<void**>(frame->extended_data),
                            samples) < samples)
    throw FFmpegException(kFifoFailed);
  // SyncOpts counts the samples encoded so far in units of 1/sample_rate, so each frame's pts
  // follows the previous frame without a gap.
  frame->pts = ff.av_rescale_q(ost.SyncOpts, AVRational{1, enc->sample_rate}, enc->time_base);
  ost.SyncOpts += samples;
  if (amr) {
    AVPacket* pkt = StreamPacket(ost);
    if (amr->EncodeFrame(frame, pkt) < 0) throw FFmpegException(kEncodingFailed);
    e.AudioSize += pkt->size;
    // Every AMR-NB packet is marked as a key frame, and AudioSize adds up its bytes.
    pkt->flags |= AV_PKT_FLAG_KEY;
    ff.av_packet_rescale_ts(pkt, amr->TimeBase(), ost.Stream->time_base);
    WriteStreamPacket(e, ost, pkt, enc);
    return;
  }
  if (SendToEncoder(ost, enc, frame) < 0) throw FFmpegException(kEncodingFailed);
  WriteEncodedPackets(e, ost, enc, e.AudioSize, kEncodingFailed);
}

// Whole frames of the encoder's frame size; encoders that take any size
// get everything at once. `last` also sends a short last frame where the
// encoder takes one (what is left otherwise is less than one frame).
void EncodeFifo(TCustomFFmpeg& e, OutputStream& ost, AVCodecContext* enc, TAmrNbEncoder* amr,
                bool last) {
  // A frame_size of 0 or 1 means the encoder takes any number of samples.
  const bool fixed = enc->frame_size > 1;
  for (;;) {
    const int available = ff.av_audio_fifo_size(ost.Fifo.get());
    if (available <= 0) return;
    int samples = fixed ? enc->frame_size : available;
    if (available < samples) {
      // Less than one frame stays in the FIFO for the next call, unless this is the last call and
      // the encoder accepts a short frame.
      if (!last || !AcceptsShortFrame(enc, amr)) return;
      samples = available;
    }
    EncodeSamples(e, ost, enc, amr, samples);
  }
}

// Encoders without delay that code every frame as it comes (PCM) hold
// nothing back.
bool HasDelayedPackets(const AVCodecContext* enc) {
  const int caps = Capabilities(enc);
  // False for encoders with a frame size of 0 or 1, and for those with variable frame sizes and no
  // delay; true for the rest.
  if (enc->frame_size <= 1) return false;
  return !((caps & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && !(caps & AV_CODEC_CAP_DELAY));
}

void FlushResampler(OutputStream& ost, const AVCodecContext* dec, const AVCodecContext* enc) {
  if (!ost.AudioResampleContext || !ost.FifoReady) return;
  // Repeats until the resampler yields nothing more.
  while (ResampleIntoFifo(ost, dec, enc, nullptr, 0) > 0) {
  }
}

}  // namespace

void DoAudioOut(TCustomFFmpeg& e, TRunTables& t, int position, OutputStream& ost, InputStream& ist,
                const std::uint8_t* buf, int size) {
  AVCodecContext* enc = EncoderContext(e, ost);
  const AVCodecContext* dec = DecoderContext(e, ist);
  const int decChannels = Channels(dec), encChannels = Channels(enc);
  // A zero channel count or rate would divide by zero in the sample count and the clock
  // arithmetic.
  if (decChannels <= 0 || encChannels <= 0 || dec->sample_rate <= 0 || enc->sample_rate <= 0)
    ResampleFailure(dec, enc);
  if (decChannels != encChannels) ost.AudioResample = true;
  EnsureResampler(e, ost, dec, enc);
  EnsureFifo(ost, enc);

  if (e.AudioSyncMethod != 0) {
    // A false result means synchronisation dropped every sample of this buffer.
    if (!SynchroniseAudio(e, ost, ist, buf, size)) return;
  } else {
    const InputStream& sync = ost.SyncInput ? *ost.SyncInput : ist;
    const double queued = double(ost.SyncOpts) + ff.av_audio_fifo_size(ost.Fifo.get());
    const double seconds = SyncClockSeconds(e, ost, sync, queued / enc->sample_rate);
    // Encoded audio never goes back behind what was already encoded: the
    // input's jitter (overlapping packets, the resampler's delay) would
    // otherwise give the muxer repeated or decreasing timestamps.
    ost.SyncOpts = std::max<std::int64_t>(ost.SyncOpts, std::llrint(seconds * enc->sample_rate) -
                                                            ff.av_audio_fifo_size(ost.Fifo.get()));
  }

  // Bytes to samples: 4096 bytes of stereo s16 give 1024.
  const int samples = size / (2 * decChannels);
  if (samples > 0) ResampleIntoFifo(ost, dec, enc, buf, samples);
  EncodeFifo(e, ost, enc, AmrNbEncoder(e, t, position), false);
}

void DrainAudioEncoder(TCustomFFmpeg& e, TRunTables& t, int position, OutputStream& ost) {
  AVCodecContext* enc = EncoderContext(e, ost);
  TAmrNbEncoder* amr = AmrNbEncoder(e, t, position);
  // Without a FIFO no audio ever arrived, so there is nothing to flush.
  if (ost.FifoReady) {
    FlushResampler(ost, DecoderContext(e, *t.InputStreams[ost.SourceIndex]), enc);
    EncodeFifo(e, ost, enc, amr, true);
  }
  // EncoderDrained makes sure the encoder is sent its null end-of-stream frame at most once.
  if (amr || ost.EncoderDrained || !HasDelayedPackets(enc)) return;
  ost.EncoderDrained = true;
  const int r = SendToEncoder(ost, enc, nullptr);
  // EOF means the encoder had already been flushed, which is not treated as a failure.
  if (r < 0 && r != AVERROR_EOF) throw FFmpegException(kEncodingFailed);
  WriteEncodedPackets(e, ost, enc, e.AudioSize, kEncodingFailed);
}

void FillAudioSilence(TCustomFFmpeg& e, TRunTables& t, int position, OutputStream& ost,
                      double until) {
  AVCodecContext* enc = EncoderContext(e, ost);
  if (enc->sample_rate <= 0 || Channels(enc) <= 0 || !std::isfinite(until)) return;
  EnsureFifo(ost, enc);
  // A second at a time keeps the buffer small on long gaps.
  const int chunk = enc->sample_rate;
  std::int64_t missing =
      std::llround(until * enc->sample_rate) - ost.SyncOpts - ff.av_audio_fifo_size(ost.Fifo.get());
  TAmrNbEncoder* amr = AmrNbEncoder(e, t, position);
  // The stop request is checked once per chunk of up to one second.
  while (missing > 0 && !e.StopRequested) {
    const int samples = int(std::min<std::int64_t>(missing, chunk));
    // The resample frame serves here as scratch space for the silence.
    AVFrame* frame = SampleFrame(ost.ResampleFrame, ost.ResampleCapacity, enc, samples);
    ff.av_samples_set_silence(frame->extended_data, 0, samples, Channels(enc), enc->sample_fmt);
    if (ff.av_audio_fifo_write(ost.Fifo.get(), reinterpret_cast<void**>(frame->extended_data),
                               samples) < samples)
      throw FFmpegException(kFifoFailed);
    missing -= samples;
    EncodeFifo(e, ost, enc, amr, false);
  }
}

void CarryAudioFifo(TCustomFFmpeg& e, TRunTables& t, OutputStream& from, OutputStream& to) {
  if (!from.FifoReady) return;
  const AVCodecContext* enc = EncoderContext(e, from);
  // The tail the resampler still holds belongs to the same sound.
  FlushResampler(from, DecoderContext(e, *t.InputStreams[from.SourceIndex]), enc);
  // When `to` has no FIFO yet, the two FIFOs are swapped instead of copying samples; `from` is
  // left marked as having none.
  if (!to.FifoReady) {
    std::swap(from.Fifo, to.Fifo);
    to.FifoReady = true;
    from.FifoReady = false;
    return;
  }
  const int samples = ff.av_audio_fifo_size(from.Fifo.get());
  if (samples <= 0) return;
  // Otherwise the samples go through a scratch frame and are added after what `to` already holds.
  AVFrame* tmp = SampleFrame(from.ResampleFrame, from.ResampleCapacity, enc, samples);
  ff.av_audio_fifo_read(from.Fifo.get(), reinterpret_cast<void**>(tmp->extended_data), samples);
  if (ff.av_audio_fifo_write(to.Fifo.get(), reinterpret_cast<void**>(tmp->extended_data), samples) <
      samples)
    throw FFmpegException(kFifoFailed);
}
