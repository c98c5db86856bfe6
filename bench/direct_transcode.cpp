/*
 * Runs a conversion straight through the codec libraries. Open fills a TPipeline with the demuxer,
 * a decoder for the first video and the first audio stream, an encoder for each, and the muxer
 * after its header. DirectTranscode then reads packets and routes each one to Decode by stream
 * index. Decoded video goes through VideoFrame, scaled when needed, into Encode. Decoded audio
 * goes through AudioFrame into the resampler and a FIFO, and EncodeFifo cuts it into encoder-sized
 * frames. Finish drains each decoder, then the resampler and FIFO, then each encoder, and only
 * then writes the trailer.
 */
#include "bench/direct_transcode.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "bench/encoder_settings.h"
#include "converter/codec_threads.h"
#include "engine/core/library_handles.h"
#include "bench/library_checks.h"
#include "libbinding/ffapi.h"

namespace {

using TInputPtr = TOpenedInputPtr;
using TOutputPtr = TOutputContextPtr;

// The settings' thread count for a context whose codec, kind and size are set.
int ThreadsFor(const AVCodecContext* c, bool decoder, int threads) {
  // Any value other than kComponentRule is used as given, so 0 still leaves the choice to the
  // libraries. Otherwise the component's rule decides from the context, with the budget
  // CodecThreadsPerTask gives for these arguments and the processor core count.
  if (threads != TDirectSettings::kComponentRule) return threads;
  return AutomaticCodecThreads(c, decoder, CodecThreadsPerTask(0, 1, ProcessorCores()));
}

// Finds the decoder for the stream's codec id, configures it from the stream's codec parameters
// and opens it with no extra options; each failing step throws with its own name.
TCodecContextPtr OpenDecoder(const AVStream* st, int threads) {
  const AVCodec* codec = Need(ff.avcodec_find_decoder(st->codecpar->codec_id), "find decoder");
  TCodecContextPtr c(Need(ff.avcodec_alloc_context3(codec), "decoder context"));
  Check(ff.avcodec_parameters_to_context(c.get(), st->codecpar), "decoder parameters");
  // This must come after the parameters are copied, because ThreadsFor reads the codec, kind and
  // size, and before avcodec_open2, which fixes the thread count.
  c->thread_count = ThreadsFor(c.get(), true, threads);
  Check(ff.avcodec_open2(c.get(), codec, nullptr), "open decoder");
  return c;
}

// Each media kind's state from demuxer to muxer.
struct TLane {
  // Stays -1 until Open picks a stream, so no packet's stream_index matches a lane that has no
  // input.
  int InputIndex = -1;
  // Non-null marks the lane as taken, so Open keeps only the first stream of each kind.
  AVStream* Input = nullptr;
  // The muxer's stream: Encode stamps its index and time base onto each packet.
  AVStream* Output = nullptr;
  TCodecContextPtr Decoder;
  TCodecContextPtr Encoder;
};

// State shared by every step from Open to Finish. Scaler and Scaled are set only when video needs
// scaling; the audio members are set only when there is an audio lane.
struct TPipeline {
  TInputPtr In;
  TOutputPtr Out;
  TLane Video, Audio;
  TSwsContextPtr Scaler;
  TFramePtr Scaled;
  TSwrContextPtr Resampler;
  TAudioFifoPtr Fifo;
  TFramePtr Converted;  // resampler output, reused
  // Counts the samples Converted's buffer holds. It only grows, so a new buffer is made only for a
  // larger request.
  int ConvertedCapacity = 0;
  TFramePtr AudioFrame;  // one encoder frame, reused
  // The next audio pts in the encoder's 1/sample_rate time base, advanced by each frame's sample
  // count, so audio timestamps do not depend on the source's.
  std::int64_t AudioPts = 0;
  TFramePtr Decoded;
  // Holds demuxed input; Encoded below takes each encoder output packet in turn.
  TPacketPtr Packet;
  TPacketPtr Encoded;
};

AVStream* AddStream(TPipeline& p, TLane& lane) {
  // Containers that want codec headers out of band need this flag set before the encoder opens.
  if (p.Out->oformat->flags & AVFMT_GLOBALHEADER)
    lane.Encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // The encoder is opened before its parameters are copied to the stream, because opening fills in
  // the extradata and frame size that the parameters carry.
  Check(ff.avcodec_open2(lane.Encoder.get(), lane.Encoder->codec, nullptr), "open encoder");
  AVStream* st = Need(ff.avformat_new_stream(p.Out.get(), nullptr), "new stream");
  Check(ff.avcodec_parameters_from_context(st->codecpar, lane.Encoder.get()), "stream parameters");
  // avformat_write_header may change this time base, which is why Encode rescales from the
  // encoder's time base to the stream's.
  st->time_base = lane.Encoder->time_base;
  return st;
}

void SetUpVideo(TPipeline& p, const TDirectSettings& s) {
  TLane& v = p.Video;
  const AVCodecContext* dec = v.Decoder.get();
  const AVCodec* codec =
      Need(ff.avcodec_find_encoder_by_name(s.VideoEncoder.c_str()), "find video encoder");
  v.Encoder.reset(Need(ff.avcodec_alloc_context3(codec), "video encoder context"));
  AVCodecContext* enc = v.Encoder.get();
  AVRational rate = ff.av_guess_frame_rate(p.In.get(), v.Input, nullptr);
  // Falls back to 25 fps when the guess is unusable, because the time base is the inverse of the
  // rate and must not have a zero term.
  if (rate.num <= 0 || rate.den <= 0) rate = {25, 1};
  // Each dimension falls back on its own; for example Width 640 with Height 0 gives 640 by the
  // source's height.
  enc->width = s.Width > 0 ? s.Width : dec->width;
  enc->height = s.Height > 0 ? s.Height : dec->height;
  enc->sample_aspect_ratio =
      dec->sample_aspect_ratio.num ? dec->sample_aspect_ratio : AVRational{1, 1};
  // The decoder's format when the encoder takes it, else the encoder's first.
  enc->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : dec->pix_fmt;
  // For example, a yuv420p decoder and an encoder that lists yuvj420p then yuv420p: the loop finds
  // the match and keeps yuv420p, so no conversion is needed.
  for (const AVPixelFormat* f = codec->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f)
    if (*f == dec->pix_fmt) enc->pix_fmt = dec->pix_fmt;
  // An explicit PixelFormat replaces the choice without checking it against the encoder's list.
  if (!s.PixelFormat.empty()) {
    enc->pix_fmt = ff.av_get_pix_fmt(s.PixelFormat.c_str());
    if (enc->pix_fmt == AV_PIX_FMT_NONE) throw std::runtime_error("unknown pixel format");
  }
  enc->time_base = {rate.den, rate.num};
  enc->framerate = rate;
  enc->bit_rate = s.VideoBitRate;
  // An empty GroupSize leaves gop_size at the encoder's default.
  if (s.GroupSize) enc->gop_size = *s.GroupSize;
  // Set after the size and format, which the component rule reads from the context.
  enc->thread_count = ThreadsFor(enc, false, s.Threads);
  // Private options go through priv_data; a refused name or value throws through Check.
  if (!s.Preset.empty())
    Check(ff.av_opt_set(enc->priv_data, "preset", s.Preset.c_str(), 0), "encoder preset");
  for (const auto& [name, value] : s.VideoOptions)
    Check(ff.av_opt_set(enc->priv_data, name.c_str(), value.c_str(), 0), "encoder option");
  // A tag of any other length leaves codec_tag alone, so the muxer chooses.
  if (s.VideoTag.size() == 4)
    enc->codec_tag = MKTAG(s.VideoTag[0], s.VideoTag[1], s.VideoTag[2], s.VideoTag[3]);
  v.Output = AddStream(p, v);
  // When size and format match there is no scaler, and VideoFrame hands the decoded frame straight
  // to the encoder.
  if (dec->pix_fmt == enc->pix_fmt && dec->width == enc->width && dec->height == enc->height)
    return;
  p.Scaler.reset(
      Need(ff.sws_getContext(dec->width, dec->height, dec->pix_fmt, enc->width, enc->height,
                             enc->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr),
           "scaler"));
  // Scaled gets its buffer on the first frame, in VideoFrame.
  p.Scaled.reset(Need(ff.av_frame_alloc(), "frame"));
}

void SetUpAudio(TPipeline& p, const TDirectSettings& s) {
  TLane& a = p.Audio;
  const AVCodecContext* dec = a.Decoder.get();
  const AVCodec* codec =
      Need(ff.avcodec_find_encoder_by_name(s.AudioEncoder.c_str()), "find audio encoder");
  a.Encoder.reset(Need(ff.avcodec_alloc_context3(codec), "audio encoder context"));
  AVCodecContext* enc = a.Encoder.get();
  // A different channel count gets that count's default layout; 0 or an equal count copies the
  // source layout whole.
  if (s.Channels > 0 && s.Channels != dec->ch_layout.nb_channels)
    ff.av_channel_layout_default(&enc->ch_layout, s.Channels);
  else
    Check(ff.av_channel_layout_copy(&enc->ch_layout, &dec->ch_layout), "channel layout");
  enc->sample_rate = s.SampleRate > 0 ? s.SampleRate : dec->sample_rate;
  enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : dec->sample_fmt;
  for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == dec->sample_fmt) enc->sample_fmt = dec->sample_fmt;
  enc->bit_rate = s.AudioBitRate;
  // A 1/sample_rate time base makes each pts a sample count, which matches AudioPts.
  enc->time_base = {1, enc->sample_rate};
  enc->thread_count = ThreadsFor(enc, false, s.Threads);
  a.Output = AddStream(p, a);

  // The resampler converts from the decoder's layout, format and rate to the encoder's. It is
  // built even when these match, because every audio frame passes through AudioFrame's
  // swr_convert.
  SwrContext* swr = nullptr;
  Check(
      ff.swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate,
                             &a.Decoder->ch_layout, dec->sample_fmt, dec->sample_rate, 0, nullptr),
      "resampler");
  p.Resampler.reset(swr);
  Check(ff.swr_init(swr), "resampler init");
  // The FIFO starts with room for one encoder frame or 1024 samples, whichever is larger;
  // av_audio_fifo_write enlarges it as needed.
  p.Fifo.reset(Need(ff.av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels,
                                           std::max(enc->frame_size, 1024)),
                    "audio fifo"));
  p.Converted.reset(Need(ff.av_frame_alloc(), "frame"));
  p.AudioFrame.reset(Need(ff.av_frame_alloc(), "frame"));
}

void Open(TPipeline& p, const std::string& input, const std::string& output,
          const TDirectSettings& s) {
  AVFormatContext* ic = nullptr;
  Check(ff.avformat_open_input(&ic, input.c_str(), nullptr, nullptr), "open input");
  p.In.reset(ic);
  // Probing fills in codecpar for streams whose headers lack it, before the decoders are
  // configured from it.
  Check(ff.avformat_find_stream_info(ic, nullptr), "stream info");
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVMediaType type = ic->streams[i]->codecpar->codec_type;
    TLane* lane = type == AVMEDIA_TYPE_VIDEO   ? &p.Video
                  : type == AVMEDIA_TYPE_AUDIO ? &p.Audio
                                               : nullptr;
    // Streams of other kinds, and later streams of a kind already taken, are ignored.
    if (!lane || lane->Input) continue;
    lane->InputIndex = int(i);
    lane->Input = ic->streams[i];
    lane->Decoder = OpenDecoder(lane->Input, s.Threads);
  }
  AVFormatContext* oc = nullptr;
  Check(ff.avformat_alloc_output_context2(&oc, nullptr, nullptr, output.c_str()), "output");
  p.Out.reset(oc);
  // Encoders are set up after the output context exists, because AddStream adds streams to it and
  // reads its global-header flag.
  if (p.Video.Input) SetUpVideo(p, s);
  if (p.Audio.Input) SetUpAudio(p, s);
  // Muxer options must be set before the header is written, since that is where the muxer reads
  // them.
  for (const auto& [name, value] : s.MuxerOptions)
    Check(ff.av_opt_set(oc->priv_data, name.c_str(), value.c_str(), 0), "muxer option");
  // Formats flagged AVFMT_NOFILE do their own I/O and get no AVIOContext.
  if (!(oc->oformat->flags & AVFMT_NOFILE))
    Check(ff.avio_open(&oc->pb, output.c_str(), AVIO_FLAG_WRITE), "open output file");
  // Written after every stream has been added; this call may change the streams' time bases.
  Check(ff.avformat_write_header(oc, nullptr), "write header");
  p.Decoded.reset(Need(ff.av_frame_alloc(), "frame"));
  p.Packet.reset(Need(ff.av_packet_alloc(), "packet"));
  p.Encoded.reset(Need(ff.av_packet_alloc(), "packet"));
}

// Sends the frame (null: the end) and writes every packet the encoder gives.
void Encode(TPipeline& p, TLane& lane, const AVFrame* frame) {
  // A null frame answered with AVERROR_EOF means the encoder is already drained, so the call
  // returns without an error.
  const int sent = ff.avcodec_send_frame(lane.Encoder.get(), frame);
  if (!frame && sent == AVERROR_EOF) return;
  Check(sent, "encode");
  AVPacket* pkt = p.Encoded.get();
  for (;;) {
    const int r = ff.avcodec_receive_packet(lane.Encoder.get(), pkt);
    // EAGAIN means the encoder wants more input, and EOF means it is fully drained; either one
    // ends the loop.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    Check(r, "encode");
    pkt->stream_index = lane.Output->index;
    // For example, an encoder time base of 1/25 and a stream time base of 1/12800 turn pts 3 into
    // 1536.
    ff.av_packet_rescale_ts(pkt, lane.Encoder->time_base, lane.Output->time_base);
    // Interleaved writing buffers packets so the streams come out in dts order; it takes the
    // packet's data and leaves pkt blank for the next receive.
    Check(ff.av_interleaved_write_frame(p.Out.get(), pkt), "write packet");
  }
}

void VideoFrame(TPipeline& p, AVFrame* frame) {
  TLane& v = p.Video;
  AVCodecContext* enc = v.Encoder.get();
  // Read before any scaling, because Scaled carries no timestamp of its own.
  const std::int64_t pts = frame->best_effort_timestamp;
  AVFrame* out = frame;
  if (p.Scaler) {
    out = p.Scaled.get();
    // On first use, Scaled's buffer is allocated once at the encoder's size and format.
    if (!out->buf[0]) {
      out->format = enc->pix_fmt;
      out->width = enc->width;
      out->height = enc->height;
      Check(ff.av_frame_get_buffer(out, 0), "scaled frame");
    }
    // The encoder may still hold a reference to the previous picture; make_writable gives a fresh
    // buffer before sws_scale overwrites it.
    Check(ff.av_frame_make_writable(out), "scaled frame");
    ff.sws_scale(p.Scaler.get(), frame->data, frame->linesize, 0, frame->height, out->data,
                 out->linesize);
  }
  // For example, a source time base of 1/90000 and an encoder time base of 1/25 turn pts 7200 into
  // 2.
  out->pts = pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE
                                   : ff.av_rescale_q(pts, v.Input->time_base, enc->time_base);
  // The encoder chooses its own picture types.
  out->pict_type = AV_PICTURE_TYPE_NONE;
  // Without this reset, the decoder's picture type would be taken as a request for a keyframe
  // where the source had one.
  out->key_frame = 0;
  // Frame quality is copied from the context's global_quality, which quality-driven encoders read
  // for each frame.
  out->quality = enc->global_quality;
  Encode(p, v, out);
}

// Whole encoder frames from the FIFO; `last` also sends the short rest.
void EncodeFifo(TPipeline& p, bool last) {
  TLane& a = p.Audio;
  AVCodecContext* enc = a.Encoder.get();
  // Encoders with a variable frame size report 0; 1152 samples per frame are used for them.
  const int frameSize = enc->frame_size > 0 ? enc->frame_size : 1152;
  AVFrame* f = p.AudioFrame.get();
  for (;;) {
    const int available = ff.av_audio_fifo_size(p.Fifo.get());
    // Without last, a rest shorter than one frame waits for more input; for example, frames of
    // 1024 with 1500 samples queued send one frame and keep 476.
    if (available <= 0 || (available < frameSize && !last)) return;
    const int samples = std::min(available, frameSize);
    // The buffer is always frameSize long. It is made again only when it is missing, or when a
    // short last frame lowered nb_samples below what is now needed.
    if (!f->buf[0] || f->nb_samples < samples) {
      ff.av_frame_unref(f);
      f->format = enc->sample_fmt;
      f->sample_rate = enc->sample_rate;
      Check(ff.av_channel_layout_copy(&f->ch_layout, &enc->ch_layout), "audio frame");
      f->nb_samples = frameSize;
      Check(ff.av_frame_get_buffer(f, 0), "audio frame");
    }
    // The encoder may keep a reference to the previous frame, in which case make_writable supplies
    // a fresh buffer.
    Check(ff.av_frame_make_writable(f), "audio frame");
    f->nb_samples = samples;
    if (ff.av_audio_fifo_read(p.Fifo.get(), reinterpret_cast<void**>(f->data), samples) < samples)
      throw std::runtime_error("audio fifo read failed");
    // For example, 1024-sample frames get pts 0, 1024, 2048 in the 1/sample_rate time base.
    f->pts = p.AudioPts;
    p.AudioPts += samples;
    Encode(p, a, f);
  }
}

// Resamples `frame` (null: the resampler's tail) into the FIFO.
void AudioFrame(TPipeline& p, const AVFrame* frame) {
  AVCodecContext* enc = p.Audio.Encoder.get();
  // A null frame means zero input samples, which makes swr_convert flush what the resampler has
  // buffered.
  const int inSamples = frame ? frame->nb_samples : 0;
  // This gives an upper bound for this input plus what is buffered, so one swr_convert call always
  // fits the output.
  const int room = ff.swr_get_out_samples(p.Resampler.get(), inSamples);
  Check(room, "resample");
  if (room > 0) {
    AVFrame* c = p.Converted.get();
    // For example, a capacity of 1152 and a room of 1200 make a new buffer of 1200, and later
    // smaller rooms reuse it.
    if (room > p.ConvertedCapacity) {
      ff.av_frame_unref(c);
      c->format = enc->sample_fmt;
      c->sample_rate = enc->sample_rate;
      Check(ff.av_channel_layout_copy(&c->ch_layout, &enc->ch_layout), "audio frame");
      c->nb_samples = room;
      Check(ff.av_frame_get_buffer(c, 0), "audio frame");
      p.ConvertedCapacity = room;
    }
    const int got = ff.swr_convert(
        p.Resampler.get(), c->extended_data, room,
        frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
    Check(got, "resample");
    if (got > 0 &&
        ff.av_audio_fifo_write(p.Fifo.get(), reinterpret_cast<void**>(c->extended_data), got) < got)
      throw std::runtime_error("audio fifo write failed");
  }
  // Each input frame is followed by encoding every whole frame queued; the final null call also
  // sends the short rest.
  EncodeFifo(p, !frame);
}

// Sends the packet (null: the end) and passes every decoded frame on.
void Decode(TPipeline& p, TLane& lane, const AVPacket* pkt) {
  // EOF from send means the decoder is already flushing, but any frames it still has are drained
  // below.
  const int sent = ff.avcodec_send_packet(lane.Decoder.get(), pkt);
  if (sent < 0 && sent != AVERROR_EOF) Check(sent, "decode");
  AVFrame* frame = p.Decoded.get();
  for (;;) {
    const int r = ff.avcodec_receive_frame(lane.Decoder.get(), frame);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    Check(r, "decode");
    // The lane's address picks the path. The frame is unreferenced afterwards, so the next receive
    // gets a blank frame.
    if (&lane == &p.Video)
      VideoFrame(p, frame);
    else
      AudioFrame(p, frame);
    ff.av_frame_unref(frame);
  }
}

// For each lane, in order: drain the decoder, then (for audio) flush the resampler and the FIFO
// rest, then flush the encoder. The trailer needs every packet written first.
void Finish(TPipeline& p) {
  if (p.Video.Decoder) {
    Decode(p, p.Video, nullptr);
    Encode(p, p.Video, nullptr);
  }
  if (p.Audio.Decoder) {
    Decode(p, p.Audio, nullptr);
    AudioFrame(p, nullptr);
    Encode(p, p.Audio, nullptr);
  }
  Check(ff.av_write_trailer(p.Out.get()), "write trailer");
}

}  // namespace

std::string DirectTranscode(const std::string& input, const std::string& output,
                            const TDirectSettings& settings) {
  TPipeline p;
  Open(p, input, output, settings);
  // Taken after Open, so it reports the opened codecs and the muxer after its header, before any
  // frame is coded.
  const std::string description =
      settings.Describe
          ? settings.Describe(p.Video.Encoder.get(), p.Audio.Encoder.get(), p.Video.Decoder.get(),
                              p.Audio.Decoder.get(), p.Out.get())
          : DescribeCodecs(p.Video.Encoder.get(), p.Audio.Encoder.get(), p.Video.Decoder.get(),
                           p.Audio.Decoder.get());
  AVPacket* pkt = p.Packet.get();
  // A negative result ends the loop, whether it comes from end of file or from a read error.
  while (ff.av_read_frame(p.In.get(), pkt) >= 0) {
    // Packets of streams that were not picked are just unreferenced.
    if (pkt->stream_index == p.Video.InputIndex)
      Decode(p, p.Video, pkt);
    else if (pkt->stream_index == p.Audio.InputIndex)
      Decode(p, p.Audio, pkt);
    ff.av_packet_unref(pkt);
  }
  Finish(p);
  return description;
}
