#include "engine/output/encoder_formats.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "libbinding/ffapi.h"

namespace {

struct TFullRangePair {
  AVPixelFormat limited, full;
};
const TFullRangePair kFullRangePairs[] = {
    {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P},
    {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUVJ422P},
    {AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUVJ444P},
    {AV_PIX_FMT_YUV440P, AV_PIX_FMT_YUVJ440P},
};
// Encoders that accept limited-range YUV only in a non-standard mode.
const AVCodecID kFullRangeOnly[] = {AV_CODEC_ID_MJPEG};

template <typename T, typename V>
bool Lists(const T* list, V value, T end) {
  for (const T* p = list; p && *p != end; ++p)
    if (*p == value) return true;
  return false;
}

// Largest time-base terms an encoder's bitstream can code, where it has a limit.
struct TTimeBaseLimit {
  AVCodecID codec;
  int limit;
};
const TTimeBaseLimit kTimeBaseLimits[] = {
    {AV_CODEC_ID_MPEG4, 65535},  // 16-bit time increment resolution
};

int TimeBaseLimit(AVCodecID id) {
  for (const TTimeBaseLimit& l : kTimeBaseLimits)
    if (l.codec == id) return l.limit;
  return INT_MAX;
}

// Bits of the deepest component of a pixel format; 0 when unknown.
int Depth(AVPixelFormat format) {
  const AVPixFmtDescriptor* d = ff.av_pix_fmt_desc_get(format);
  if (!d) return 0;
  int depth = 0;
  for (int i = 0; i < d->nb_components; ++i) depth = std::max(depth, d->comp[i].depth);
  return depth;
}

bool ListsDeepFormat(const AVPixelFormat* list) {
  for (const AVPixelFormat* p = list; p && *p != AV_PIX_FMT_NONE; ++p)
    if (Depth(*p) > 8) return true;
  return false;
}

bool FullRangeOnly(AVCodecID id) {
  for (AVCodecID f : kFullRangeOnly)
    if (f == id) return true;
  return false;
}

}  // namespace

AVPixelFormat ChooseEncoderPixelFormat(const AVCodec* codec, int requested) {
  auto format = AVPixelFormat(requested);
  if (!codec || !codec->pix_fmts) return format;
  if (FullRangeOnly(codec->id))
    for (const TFullRangePair& p : kFullRangePairs)
      if (p.limited == format && Lists(codec->pix_fmts, p.full, AV_PIX_FMT_NONE)) return p.full;
  if (Lists(codec->pix_fmts, format, AV_PIX_FMT_NONE)) return format;
  // A source of more than 8 bits keeps its depth where the encoder codes
  // deep pictures: the listed format that loses least (4:2:2 10-bit becomes
  // 4:2:0 10-bit for an encoder of 4:2:0 only).
  if (Depth(format) > 8 && ListsDeepFormat(codec->pix_fmts))
    return ff.avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, format, 0, nullptr);
  return codec->pix_fmts[0];
}

AVSampleFormat ChooseEncoderSampleFormat(const AVCodec* codec, int requested) {
  auto format = AVSampleFormat(requested);
  if (!codec || !codec->sample_fmts) return format;
  if (Lists(codec->sample_fmts, format, AV_SAMPLE_FMT_NONE)) return format;
  return codec->sample_fmts[0];
}

int ChooseEncoderSampleRate(const AVCodec* codec, int requested) {
  if (!codec || !codec->supported_samplerates || !codec->supported_samplerates[0]) return requested;
  int best = codec->supported_samplerates[0];
  for (const int* r = codec->supported_samplerates; *r; ++r) {
    if (*r == requested) return requested;
    if (std::abs(*r - requested) < std::abs(best - requested)) best = *r;
  }
  return best;
}

void ChooseEncoderChannelLayout(const AVCodec* codec, std::int64_t mask, int channels,
                                AVChannelLayout* layout) {
  ff.av_channel_layout_uninit(layout);
  if (mask == 0 || ff.av_channel_layout_from_mask(layout, std::uint64_t(mask)) < 0 ||
      layout->nb_channels != channels) {
    ff.av_channel_layout_uninit(layout);
    ff.av_channel_layout_default(layout, channels);
  }
  if (!codec || !codec->ch_layouts) return;
  const AVChannelLayout* sameCount = nullptr;
  const AVChannelLayout* fewer = nullptr;
  const AVChannelLayout* more = nullptr;
  for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) {
    if (l->order == layout->order && l->nb_channels == layout->nb_channels &&
        (l->order != AV_CHANNEL_ORDER_NATIVE || l->u.mask == layout->u.mask))
      return;
    if (!sameCount && l->nb_channels == channels) sameCount = l;
    if (l->nb_channels < channels && (!fewer || l->nb_channels > fewer->nb_channels)) fewer = l;
    if (l->nb_channels > channels && (!more || l->nb_channels < more->nb_channels)) more = l;
  }
  // An encoder refuses to open with a layout it does not list.
  if (const AVChannelLayout* chosen = sameCount ? sameCount : fewer ? fewer : more)
    ff.av_channel_layout_copy(layout, chosen);
}

AVRational ChooseEncoderFrameRate(const AVCodec* codec, AVRational requested, bool forced) {
  if (forced || !codec) return requested;
  if (codec->supported_framerates) {
    int i = ff.av_find_nearest_q_idx(requested, codec->supported_framerates);
    return codec->supported_framerates[i];
  }
  // The time base is the inverse of the rate: its denominator is the rate's numerator.
  const int limit = TimeBaseLimit(codec->id);
  if (requested.num <= limit && requested.den <= limit) return requested;
  AVRational nearest{0, 1};
  ff.av_reduce(&nearest.num, &nearest.den, requested.num, requested.den, limit);
  return nearest.num > 0 ? nearest : requested;
}
