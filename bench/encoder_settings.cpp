/*
 * Builds DescribeCodecs' one-line text. Video, Audio and Decoder each format one context into a
 * fixed buffer, and DescribeCodecs joins the parts present with "; " in this order: video encoder,
 * audio encoder, video decoder, audio decoder.
 */
#include "bench/encoder_settings.h"

#include <cstdio>

#include "libbinding/ffapi.h"

namespace {

const char* CodecName(const AVCodecContext* c) {
  // An opened context names the codec implementation; without one, the codec id's generic name is
  // used.
  return c->codec ? c->codec->name : ff.avcodec_get_name(c->codec_id);
}

// The format-name lookups return null for unknown formats, and %s must not be given null.
const char* OrNone(const char* name) { return name ? name : "none"; }

std::string Video(const AVCodecContext* c) {
  char text[160];
  // For example, "video mpeg4 800000b/s g12 yuv420p 640x480 1/25 t1"; snprintf cuts off anything
  // past the buffer.
  std::snprintf(text, sizeof(text), "video %s %lldb/s g%d %s %dx%d %d/%d t%d", CodecName(c),
                (long long)c->bit_rate, c->gop_size, OrNone(ff.av_get_pix_fmt_name(c->pix_fmt)),
                c->width, c->height, c->time_base.num, c->time_base.den, c->thread_count);
  return text;
}

std::string Audio(const AVCodecContext* c) {
  char text[160];
  std::snprintf(text, sizeof(text), "audio %s %lldb/s %s %dHz %dch t%d", CodecName(c),
                (long long)c->bit_rate, OrNone(ff.av_get_sample_fmt_name(c->sample_fmt)),
                c->sample_rate, c->ch_layout.nb_channels, c->thread_count);
  return text;
}

std::string Decoder(const char* kind, const AVCodecContext* c) {
  char text[96];
  // By codec, not decoder: a decoder is only named once it is open.
  std::snprintf(text, sizeof(text), "%s decoder %s t%d", kind, ff.avcodec_get_name(c->codec_id),
                c->thread_count);
  return text;
}

}  // namespace

std::string DescribeCodecs(const AVCodecContext* videoEncoder, const AVCodecContext* audioEncoder,
                           const AVCodecContext* videoDecoder, const AVCodecContext* audioDecoder) {
  std::string text;
  // The separator goes only between parts, so a null context leaves no empty field.
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
  if (videoEncoder) add(Video(videoEncoder));
  if (audioEncoder) add(Audio(audioEncoder));
  if (videoDecoder) add(Decoder("video", videoDecoder));
  if (audioDecoder) add(Decoder("audio", audioDecoder));
  return text;
}
