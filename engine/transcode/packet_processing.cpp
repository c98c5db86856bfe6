#include "engine/transcode/packet_processing.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <limits>
#include <thread>

#include "engine/audio/audio_decode.h"
#include "engine/audio/audio_output.h"
#include "engine/core/codec_time_base.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/encoder_worker.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/video/filter_graph.h"
#include "engine/video/picture_fit.h"
#include "engine/transcode/encoder_pipeline.h"
#include "engine/transcode/packet_copy.h"
#include "engine/core/stream_contexts.h"
#include "engine/setup/stream_setup.h"
#include "engine/output/subtitle_output.h"
#include "engine/video/video_output.h"
#include "engine/transcode/video_stats.h"
#include "libbinding/ffapi.h"

namespace {

constexpr AVRational kMicroseconds{1, 1000000};

// What one call works on.
struct TPass {
  TCustomFFmpeg& e;
  TRunTables& t;
  int position;
  InputStream& ist;
  const AVPacket* pkt;
};

// Copied packets: the output's start time drops those before it; after an
// input's seek they come from the keyframe before the start on.
bool StartReached(const TPass& p) { return p.e.StartTime == 0 || p.ist.Pts >= p.e.StartTime; }

// The span of the source's clock (µs, as ist.Pts) whose decoded frames are
// kept: from the start time given for the input or for the output to the
// output's start plus the recording time.
struct TWindow {
  std::int64_t Start = std::numeric_limits<std::int64_t>::min();
  std::int64_t Stop = std::numeric_limits<std::int64_t>::max();
};

TWindow DecodedWindow(const TPass& p) {
  TWindow w;
  if (p.e.StartTime != 0) w.Start = p.e.StartTime;
  const std::int64_t inputCut = p.e.InputStartCuts[std::size_t(p.ist.FileIndex)];
  if (inputCut != AV_NOPTS_VALUE) w.Start = std::max(w.Start, inputCut);
  if (p.e.RecordingTime != std::numeric_limits<std::int64_t>::max() &&
      p.e.StartTime <= std::numeric_limits<std::int64_t>::max() - p.e.RecordingTime)
    w.Stop = p.e.StartTime + p.e.RecordingTime;
  return w;
}

// Reading at the input's own pace: wait until the wall clock catches up
// with the stream's time.
void EmulateRate(const TPass& p) {
  if (!p.e.RateEmulation) return;
  const std::int64_t elapsed = ff.av_gettime() - p.ist.ReadStart;
  if (p.ist.Pts > elapsed + 1000)
    std::this_thread::sleep_for(std::chrono::milliseconds((p.ist.Pts - elapsed) / 1000));
}

template <typename F>
void ForEachOutput(TPass& p, bool encoding, F&& f) {
  for (int i = 0; i < int(p.t.OutputStreams.size()); ++i) {
    OutputStream& ost = *p.t.OutputStreams[i];
    if (ost.SourceIndex == p.position && !ost.Filler && bool(ost.EncodingNeeded) == encoding)
      f(i, ost);
  }
}

void CopyToOutputs(TPass& p) {
  ForEachOutput(p, false, [&](int, OutputStream& ost) { CopyPacket(p.e, ost, p.ist, p.pkt); });
}

// One frame's time of a video stream (the parser's repeat count when the
// stream has one), in µs; 0 when the rate is unknown.
std::int64_t VideoFrameDuration(TPass& p) {
  InputStream& ist = p.ist;
  if (ist.CodecTimeBase.num == 0 && ist.CodecTimeBase.den == 1) {
    ist.CodecTimeBase = StreamCodecTimeBase(p.e.InputFiles[ist.FileIndex].get(), ist.Stream);
    ist.TicksPerFrame = TicksPerFrame(ist.Stream->codecpar->codec_id);
    if (ist.CodecTimeBase.num == 0) ist.CodecTimeBase.den = 0;  // looked up, unknown
  }
  if (ist.CodecTimeBase.num == 0 || ist.CodecTimeBase.den == 0) return 0;
  int ticks = ist.TicksPerFrame;
  if (const AVCodecParserContext* parser = ff.av_stream_get_parser(ist.Stream))
    ticks = parser->repeat_pict + 1;
  return 1000000LL * ist.CodecTimeBase.num * ticks / ist.CodecTimeBase.den;
}

void AdvanceUndecodedClock(TPass& p) {
  const AVCodecParameters* par = p.ist.Stream->codecpar;
  if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
    if (par->sample_rate > 0) p.ist.NextPts += 1000000LL * par->frame_size / par->sample_rate;
  } else if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
    p.ist.NextPts += VideoFrameDuration(p);
  }
}

// Sends the packet (null: the end of input, once) to the decoder.
bool SendToDecoder(TPass& p, AVCodecContext* dec) {
  if (!p.pkt) {
    if (p.ist.DecoderDrained) return true;
    p.ist.DecoderDrained = true;
  }
  const int r = ff.avcodec_send_packet(dec, p.pkt);
  return r >= 0 || r == AVERROR_EOF;
}

AVFrame* DecodedFrame(InputStream& ist) {
  if (!ist.DecodedFrame) {
    ist.DecodedFrame.reset(ff.av_frame_alloc());
    if (!ist.DecodedFrame) throw FFmpegException("av_malloc failed");
  }
  return ist.DecodedFrame.get();
}

// Takes every frame the decoder has ready through `use`. False on a
// decoding error.
template <typename F>
bool ReceiveFrames(TPass& p, AVCodecContext* dec, F&& use) {
  AVFrame* frame = DecodedFrame(p.ist);
  int count = 0;
  for (;;) {
    const int r = ff.avcodec_receive_frame(dec, frame);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    if (count++ > 0 && p.pkt && p.e.Verbose > 0 && p.e.OnLog) {
      char text[96];
      std::snprintf(text, sizeof(text), "Multiple frames in a packet from stream %d",
                    p.pkt->stream_index);
      p.e.Log(EngineLevelError, text);
    }
    p.ist.Pts = p.ist.NextPts;
    use(frame);
    ff.av_frame_unref(frame);
  }
}

bool DecodeAudio(TPass& p) {
  AVCodecContext* dec = DecoderContext(p.e, p.ist);
  if (!SendToDecoder(p, dec)) return false;
  return ReceiveFrames(p, dec, [&](AVFrame* frame) {
    const int bytes = ConvertDecodedAudio(p.ist, frame);
    const std::int64_t perSecond = std::int64_t(frame->sample_rate) * frame->ch_layout.nb_channels;
    if (bytes <= 0 || perSecond <= 0) return;
    // 2 bytes per sample: 1000000 / 2 µs per byte of one channel at 1 Hz.
    p.ist.NextPts += std::int64_t(bytes) * 500000 / perSecond;
    if (p.e.AudioVolume != 256) ApplyVolume(p.ist.DecodedSamples.data(), bytes, p.e.AudioVolume);
    EmulateRate(p);
    // Only the samples inside the window go on, to the sample.
    const TWindow window = DecodedWindow(p);
    const TAudioSpan span =
        TrimToWindow(p.ist.Pts, frame->sample_rate, 2 * frame->ch_layout.nb_channels, bytes,
                     window.Start, window.Stop);
    if (span.Bytes <= 0) {
      p.ist.DecodedBeforeStart = p.ist.DecodedBeforeStart || p.ist.NextPts <= window.Start;
      return;
    }
    // The sync clock starts at the first sample kept.
    p.ist.Pts = span.Time;
    ForEachOutput(p, true, [&](int i, OutputStream& ost) {
      DoAudioOut(p.e, p.t, i, ost, p.ist, p.ist.DecodedSamples.data() + span.Offset, span.Bytes);
    });
  });
}

// The encoder takes the filtered picture's aspect ratio. A change waits
// until the encoder's thread has done the pictures sent before it.
void FollowPictureAspect(OutputStream& ost, AVCodecContext* enc, AVRational aspect) {
  if (av_cmp_q(enc->sample_aspect_ratio, aspect) == 0) return;
  if (ost.Worker) ost.Worker->Finish();
  enc->sample_aspect_ratio = aspect;
}

void EncodePicture(TPass& p, AVFrame* picture, float quality) {
  ForEachOutput(p, true, [&](int, OutputStream& ost) {
    if (p.e.FiltersEnabled && picture->sample_aspect_ratio.num != 0)
      FollowPictureAspect(ost, EncoderContext(p.e, ost), picture->sample_aspect_ratio);
    const int size = DoVideoOut(p.e, p.t, ost, p.ist, picture, quality);
    if (!p.e.VstatsFileName.empty() && size > 0) WriteVideoStats(p.e, ost, size);
  });
}

bool DecodeVideo(TPass& p) {
  AVCodecContext* dec = DecoderContext(p.e, p.ist);
  if (!SendToDecoder(p, dec)) return false;
  return ReceiveFrames(p, dec, [&](AVFrame* decoded) {
    const float quality = float(decoded->quality);
    AVFrame* frame = FitPictureToSetup(p.e, p.ist, decoded);
    p.ist.NextPts += VideoFrameDuration(p);
    PreProcessPicture(p.e, p.ist, frame);
    EmulateRate(p);
    // A picture belongs to the window when most of its time lies inside.
    const TWindow window = DecodedWindow(p);
    const std::int64_t middle = p.ist.Pts + (p.ist.NextPts - p.ist.Pts) / 2;
    if (middle < window.Start) p.ist.DecodedBeforeStart = true;
    if (middle < window.Start || middle >= window.Stop) return;
    if (!(p.e.FiltersEnabled && p.ist.FilterGraph)) {
      EncodePicture(p, frame, quality);
      return;
    }
    if (PushPicture(p.ist, frame, p.ist.Pts, dec->sample_aspect_ratio) < 0) return;
    if (!p.ist.FilteredFrame) {
      p.ist.FilteredFrame.reset(ff.av_frame_alloc());
      if (!p.ist.FilteredFrame) throw FFmpegException("av_malloc failed");
    }
    while (FetchFilteredPicture(p.ist, p.ist.FilteredFrame.get()))
      EncodePicture(p, p.ist.FilteredFrame.get(), quality);
    ReleaseFilteredPicture(p.ist);
  });
}

struct TSubtitleHolder {
  AVSubtitle subtitle{};
  bool filled = false;
  ~TSubtitleHolder() {
    if (filled) ff.avsubtitle_free(&subtitle);
  }
};

bool DecodeSubtitle(TPass& p) {
  if (!p.pkt) return true;  // subtitle decoders hold nothing back
  AVCodecContext* dec = DecoderContext(p.e, p.ist);
  TSubtitleHolder holder;
  int got = 0;
  const int r =
      ff.avcodec_decode_subtitle2(dec, &holder.subtitle, &got, const_cast<AVPacket*>(p.pkt));
  if (r < 0) return false;
  if (!got) return true;
  holder.filled = true;
  p.ist.Pts = p.ist.NextPts;
  EmulateRate(p);
  if (p.ist.Pts < DecodedWindow(p).Start) return true;
  ForEachOutput(p, true, [&](int, OutputStream& ost) {
    DoSubtitleOut(p.e, ost, p.ist, &holder.subtitle, p.pkt->pts);
  });
  return true;
}

// Streams of a join share their encoders: one drain serves them all.
bool EncoderAlreadyDrained(TPass& p, const AVCodecContext* enc) {
  for (const auto& other : p.t.OutputStreams)
    if (other->EncodingNeeded && other->EncoderDrained &&
        p.e.OutputCodecContext(other->FileIndex, other->Index) == enc)
      return true;
  return false;
}

void DrainEncoders(TPass& p) {
  ForEachOutput(p, true, [&](int i, OutputStream& ost) {
    AVCodecContext* enc = EncoderContext(p.e, ost);
    switch (enc->codec_type) {
      case AVMEDIA_TYPE_AUDIO:
        // The FIFO of every segment is written out; the encoder's delayed
        // packets only once.
        if (EncoderAlreadyDrained(p, enc)) ost.EncoderDrained = true;
        DrainAudioEncoder(p.e, p.t, i, ost);
        break;
      case AVMEDIA_TYPE_VIDEO:
        // The last picture keeps its time, or that of the sound beside it,
        // which counts once the sound's workers have written all they have.
        SettleEncoderWorkers(p.e, p.t, true);
        HoldLastPicture(p.e, p.t, ost);
        // The video path knows which segment of a join owns the encoder's end.
        DrainVideoEncoder(p.e, p.t, ost);
        break;
      default:
        break;
    }
  });
}

bool Decode(TPass& p) {
  switch (p.ist.Stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      return DecodeAudio(p);
    case AVMEDIA_TYPE_VIDEO:
      return DecodeVideo(p);
    case AVMEDIA_TYPE_SUBTITLE:
      return DecodeSubtitle(p);
    default:
      return false;
  }
}

}  // namespace

bool ProcessPacket(TCustomFFmpeg& e, TRunTables& t, int position, const AVPacket* pkt) {
  TPass p{e, t, position, *t.InputStreams[position], pkt};
  InputStream& ist = p.ist;
  if (ist.NextPts == AV_NOPTS_VALUE) ist.NextPts = ist.Pts;
  if (pkt && pkt->dts != AV_NOPTS_VALUE)
    ist.Pts = ist.NextPts = ff.av_rescale_q(pkt->dts, ist.Stream->time_base, kMicroseconds);

  if (!ist.DecodingNeeded) {
    if (!pkt) return true;
    ist.Pts = ist.NextPts;
    AdvanceUndecodedClock(p);
    EmulateRate(p);
    if (StartReached(p)) CopyToOutputs(p);
    return true;
  }
  // A stream both decoded and copied: the copies take the packet as it came.
  if (pkt && StartReached(p)) CopyToOutputs(p);
  const bool decoded = Decode(p);
  // What the encoders hold back goes out even after a decoding error.
  if (!pkt) DrainEncoders(p);
  return decoded;
}

bool DrainDecoder(TCustomFFmpeg& e, TRunTables& t, int position) {
  TPass p{e, t, position, *t.InputStreams[position], nullptr};
  if (p.ist.NextPts == AV_NOPTS_VALUE) p.ist.NextPts = p.ist.Pts;
  return !p.ist.DecodingNeeded || Decode(p);
}
