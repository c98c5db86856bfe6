#include "engine/input/input_streams.h"

#include <cstdio>
#include <string>

#include "engine/core/codec_lookup.h"
#include "engine/core/codec_options.h"
#include "engine/core/codec_time_base.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "libbinding/ffapi.h"

namespace {

// Option flags the recorded options must carry to reach a decoder context.
constexpr int kVideoDecodingOptions = AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_DECODING_PARAM;
constexpr int kAudioDecodingOptions = AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_DECODING_PARAM;

void CopyDecodingOptions(TCustomFFmpeg& e, AVCodecContext* c, AVMediaType type, int flags) {
  if (AVCodecContext* source = e.OptionContexts.CodecContexts[type].get())
    CopyContextOptions(e, c, source, flags);
}

const AVCodec* NamedDecoder(const std::string& name) {
  return name.empty() ? nullptr : FindCodecByName(name, false);
}

float AspectFromSize(int width, int height, float sampleAspect) {
  // Tested one by one: a damaged header's sizes overflow their product.
  if (width != 0 && height != 0)
    return sampleAspect != 0 ? width * sampleAspect / height : float(width) / float(height);
  // No size and no aspect: the picture is taken as 4:3.
  return sampleAspect == 0 ? 4.0f / 3.0f : sampleAspect;
}

double RateValue(int num, int den) { return den != 0 ? double(num) / den : 0.0; }

// An unknown aspect (0/0 or 0/1) counts as 0.
float AspectValue(AVRational r) { return r.num != 0 && r.den != 0 ? float(av_q2d(r)) : 0.0f; }

void LogRateMismatch(TCustomFFmpeg& e, int index, AVRational codecTimeBase, AVRational rate) {
  if (codecTimeBase.num == rate.den && codecTimeBase.den == rate.num) return;
  if (e.Verbose <= 0 || !e.OnLog) return;
  char text[256];
  std::snprintf(text, sizeof text,
                "Seems stream %d codec frame rate differs from container frame rate: "
                "%2.2f (%d/%d) -> %2.2f (%d/%d)",
                index, RateValue(codecTimeBase.den, codecTimeBase.num), codecTimeBase.den,
                codecTimeBase.num, RateValue(rate.num, rate.den), rate.num, rate.den);
  e.Log(EngineLevelInfo, text);
}

// The libraries' guess, which takes the average rate where the lowest
// common rate is a container's clock. With no average either, a rate that is
// only the container's clock (ASF's 1000 Hz) says nothing of the pictures:
// left unknown, so that an output keeping the source's rate takes the
// default instead of 1000 pictures a second, which encoders refuse or fill
// with copies.
AVRational SourcePictureRate(AVFormatContext* ic, AVStream* st) {
  constexpr double kFastestCamera = 240;
  const AVRational rate = ff.av_guess_frame_rate(ic, st, nullptr);
  const bool clockOnly = rate.num > 0 && rate.den > 0 && av_q2d(rate) > kFastestCamera &&
                         av_cmp_q(rate, av_inv_q(st->time_base)) == 0;
  return clockOnly ? AVRational{0, 1} : rate;
}

void TakeVideoStream(TCustomFFmpeg& e, AVFormatContext* ic, AVStream* st, AVCodecContext* c,
                     TInputStreamState& state) {
  CopyDecodingOptions(e, c, AVMEDIA_TYPE_VIDEO, kVideoDecodingOptions);
  e.FrameHeight = c->height;
  e.FrameWidth = c->width;
  AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : c->sample_aspect_ratio;
  e.FrameAspectRatio = AspectFromSize(c->width, c->height, AspectValue(sar));
  if (c->pix_fmt == AV_PIX_FMT_NONE) c->pix_fmt = AV_PIX_FMT_YUV420P;
  e.FramePixFmt = c->pix_fmt;
  // Today's decoders always emulate edges and have no motion-vector debug
  // output, so low resolution and "me_threshold" need no flags here.
  // The codec's clock (a field's duration for field codecs) rides on the
  // context for the run.
  c->time_base = StreamCodecTimeBase(ic, st);
  LogRateMismatch(e, st->index, c->time_base, st->r_frame_rate);
  e.FrameRate = SourcePictureRate(ic, st);
  state.ForcedDecoders.push_back(NamedDecoder(e.VideoCodecName));
  if (e.VideoDisable)
    st->discard = AVDISCARD_ALL;
  else if (e.VideoDiscard != 0)
    st->discard = AVDiscard(e.VideoDiscard);
}

void TakeAudioStream(TCustomFFmpeg& e, AVStream* st, AVCodecContext* c, TInputStreamState& state) {
  CopyDecodingOptions(e, c, AVMEDIA_TYPE_AUDIO, kAudioDecodingOptions);
  e.ChannelLayout =
      c->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? std::int64_t(c->ch_layout.u.mask) : 0;
  e.AudioChannels = c->ch_layout.nb_channels;
  e.AudioSampleRate = c->sample_rate;
  e.AudioSampleFmt = c->sample_fmt;
  state.ForcedDecoders.push_back(NamedDecoder(e.AudioCodecName));
  if (e.AudioDisable) st->discard = AVDISCARD_ALL;
}

void TakeSubtitleStream(TCustomFFmpeg& e, AVStream* st, TInputStreamState& state) {
  state.ForcedDecoders.push_back(NamedDecoder(e.SubtitleCodecName));
  if (e.SubtitleDisable) st->discard = AVDISCARD_ALL;
}

// A decoder context carrying the stream's parameters; the stream mapping
// opens it. Null when memory runs out.
TCodecContextPtr MakeDecoderContext(TCustomFFmpeg& e, AVStream* st) {
  TCodecContextPtr c(ff.avcodec_alloc_context3(nullptr));
  if (!c || ff.avcodec_parameters_to_context(c.get(), st->codecpar) < 0) return nullptr;
  c->pkt_timebase = st->time_base;
  c->thread_count = e.ThreadCount;
  return c;
}

}  // namespace

bool TakeInputStreams(TCustomFFmpeg& e, AVFormatContext* ic, TInputStreamState& state) {
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    AVStream* st = ic->streams[i];
    TCodecContextPtr c = MakeDecoderContext(e, st);
    if (!c) return false;
    switch (c->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        TakeVideoStream(e, ic, st, c.get(), state);
        break;
      case AVMEDIA_TYPE_AUDIO:
        TakeAudioStream(e, st, c.get(), state);
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        TakeSubtitleStream(e, st, state);
        break;
      // Every other stream still takes its slot, so that a stream's slot is
      // its position among all input streams, as the stream mapping reads it.
      case AVMEDIA_TYPE_DATA:
      case AVMEDIA_TYPE_ATTACHMENT:
      case AVMEDIA_TYPE_UNKNOWN:
        state.ForcedDecoders.push_back(nullptr);
        break;
      default:
        throw FFmpegException("invalid codec_type");
    }
    if (i < unsigned(MaxStreamsPerFile)) state.DecoderContexts[i] = std::move(c);
  }
  return true;
}
