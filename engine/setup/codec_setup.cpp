// Per-stream parameters, and opening the encoders and decoders.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/custom_ffmpeg.h"
#include "engine/setup/encode_setup.h"
#include "engine/core/encoder_aliases.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/core/media_type_name.h"
#include "engine/output/output_streams.h"
#include "engine/output/source_tags.h"
#include "engine/core/stream_contexts.h"
#include "engine/setup/stream_copy.h"
#include "engine/setup/stream_setup.h"
#include "libbinding/ffapi.h"
#include "libbinding/loader.h"

namespace {

constexpr char kEncoderOpenFailure[] =
    "Error while opening codec for output stream #%d.%d (%s) - maybe incorrect parameters such "
    "as bit_rate, rate, width or height";

// A stream's language and title follow it, encoded or copied; a language
// given for the output wins. Languages stay when the output keeps no tags:
// players choose tracks by them, and the engine always kept them.
void TakeLanguageTitleAndDisposition(const TCustomFFmpeg& e, const InputStream& ist,
                                     OutputStream& ost) {
  const char* keys[] = {"language", "title"};
  const bool keepTitle = TagSourceOf(e, ost.FileIndex) >= 0;
  for (const char* key : keys) {
    if (!keepTitle && std::strcmp(key, "title") == 0) continue;
    const AVDictionaryEntry* tag = ff.av_dict_get(ist.Stream->metadata, key, nullptr, 0);
    if (!tag || ff.av_dict_get(ost.Stream->metadata, key, nullptr, 0)) continue;
    const AVFormatContext* ic = e.InputFiles[std::size_t(ist.FileIndex)].get();
    const std::string value =
        MayHoldLegacyText(ic) ? LegacyTextAsUtf8(tag->value) : std::string(tag->value);
    if (ff.av_dict_set(&ost.Stream->metadata, key, value.c_str(), 0) < 0)
      throw FFmpegException("av_mallocz fail");
  }
  ost.Stream->disposition = ist.Stream->disposition;
}

int OpenUnderLock(AVCodecContext* context, const AVCodec* codec, AVDictionary** options) {
  std::lock_guard lock(CodecLock());
  return ff.avcodec_open2(context, codec, options);
}

void OpenAmrNbStandIn(TCustomFFmpeg& e, TRunTables& t, const OutputStream& ost, int position,
                      AVCodecContext* enc) {
  auto encoder = std::make_unique<TAmrNbEncoder>();
  std::string error;
  if (!encoder->Open(int(enc->bit_rate), error))
    throw FFmpegException::Format(kEncoderOpenFailure, ost.FileIndex, ost.Index,
                                  MediaTypeName(OutputMediaType(e, ost)));
  encoder->FillCodecParameters(ost.Stream->codecpar);
  // Its packets are timed in its own clock.
  enc->bit_rate = encoder->BitRate();
  enc->time_base = encoder->TimeBase();
  ost.Stream->time_base = encoder->TimeBase();
  t.AmrNbEncoders[position] = std::move(encoder);
}

// Decoders that can mix down are asked for the encoder's channel count
// through their "downmix" layout option; the others decode as they are.
void RequestChannels(const AVCodec* codec, const AVCodecContext* dec, int channels,
                     AVDictionary** options) {
  if (channels <= 0 || channels >= dec->ch_layout.nb_channels || !codec->priv_class) return;
  const AVOption* option = ff.av_opt_find(const_cast<const AVClass**>(&codec->priv_class),
                                          "downmix", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
  if (!option || option->type != AV_OPT_TYPE_CHLAYOUT) return;
  AVChannelLayout layout{};
  ff.av_channel_layout_default(&layout, channels);
  char name[64] = {};
  if (ff.av_channel_layout_describe(&layout, name, sizeof(name)) > 0)
    ff.av_dict_set(options, "downmix", name, 0);
  ff.av_channel_layout_uninit(&layout);
}

// Containers that hold no packet above a size: the encoders of the codecs
// listed get a rate-control buffer of that size, so that a frame that would
// outgrow it is coded again more coarsely. The RealMedia muxer refuses
// packets over 64 KB less its 23-byte chunk header; the buffer keeps a
// margin, as frames overshoot it by a few kilobytes (measured: 720x576 to
// 1280x720 grainy pictures, RealVideo 1 and 2, 46-48 KB at most).
struct TPacketLimit {
  const char* Muxer;
  AVCodecID Codec;
  int MaxBytes;
};
constexpr TPacketLimit kPacketLimits[] = {
    {"rm", AV_CODEC_ID_RV10, 48000},
    {"rm", AV_CODEC_ID_RV20, 48000},
};

void KeepPacketsUnderMuxerLimit(TCustomFFmpeg& e, const OutputStream& ost, AVCodecContext* enc) {
  const AVFormatContext* oc = e.OutputFiles[ost.FileIndex];
  if (!oc || !oc->oformat) return;
  for (const TPacketLimit& limit : kPacketLimits) {
    if (limit.Codec != enc->codec_id || std::strcmp(limit.Muxer, oc->oformat->name) != 0) continue;
    const int bufferBits = limit.MaxBytes * 8;
    if (enc->rc_buffer_size > 0 && enc->rc_buffer_size <= bufferBits) return;
    double rate = enc->framerate.num > 0 && enc->framerate.den > 0 ? av_q2d(enc->framerate)
                  : enc->time_base.num > 0                         ? 1 / av_q2d(enc->time_base)
                                                                   : 25;
    rate = std::min(rate, 1000.0);
    enc->rc_buffer_size = bufferBits;
    // Refilled within a frame: the limit holds for every frame, the average
    // rate stays the one asked for.
    enc->rc_max_rate = std::max<std::int64_t>(enc->bit_rate, std::int64_t(bufferBits * rate));
    e.Log(EngineLevelInfo, std::string("Frames of the ") + ff.avcodec_get_name(enc->codec_id) +
                               " encoder are held under " + std::to_string(limit.MaxBytes / 1000) +
                               " KB, the packet limit of " + oc->oformat->name + " files");
    return;
  }
}

// Text subtitle encoders write the styles the decoder describes in its
// subtitle header, and cannot open without one. The context frees its copy.
void HandOverSubtitleHeader(const AVCodecContext* dec, AVCodecContext* enc) {
  if (!dec || !dec->subtitle_header || enc->subtitle_header) return;
  auto* header = static_cast<std::uint8_t*>(ff.av_mallocz(dec->subtitle_header_size + 1));
  if (!header) throw FFmpegException("av_mallocz fail");
  std::memcpy(header, dec->subtitle_header, dec->subtitle_header_size);
  enc->subtitle_header = header;
  enc->subtitle_header_size = dec->subtitle_header_size;
}

}  // namespace

void PrepareOutputStreams(TCustomFFmpeg& e, TRunTables& t) {
  for (int i = 0; i < int(t.OutputStreams.size()); ++i) {
    OutputStream& ost = *t.OutputStreams[i];
    InputStream& ist = *t.InputStreams[ost.SourceIndex];
    if (ost.Filler) {
      // The encoder is the one its kind shares; the segment has no source to read.
      ost.EncodingNeeded = 1;
      PrepareTwoPassLog(e, t, ost, i);
      continue;
    }
    TakeLanguageTitleAndDisposition(e, ist, ost);
    if (IsStreamCopy(e, ost.FileIndex, ost.Index)) {
      PrepareStreamCopy(e, ost, ist);
    } else {
      PrepareEncoding(e, t, ost, ist);
      PrepareTwoPassLog(e, t, ost, i);
    }
  }
}

void OpenStreamEncoders(TCustomFFmpeg& e, TRunTables& t) {
  const int count = e.JoinMode ? std::min(t.SegmentSize, int(t.OutputStreams.size()))
                               : int(t.OutputStreams.size());
  for (int i = 0; i < count; ++i) {
    OutputStream& ost = *t.OutputStreams[i];
    if (!ost.EncodingNeeded) continue;
    AVCodecContext* enc = EncoderContext(e, ost);
    const char* typeName = MediaTypeName(OutputMediaType(e, ost));
    const AVCodec* codec = i < MaxStreamSlots ? e.OutputCodecs[i] : nullptr;
    if (!codec) codec = ff.avcodec_find_encoder(enc->codec_id);
    if (!codec) {
      if (!UsesBuiltInAmrNbEncoder(enc))
        throw FFmpegException::Format("Unsupported codec for output stream #%d.%d (%s)",
                                      ost.FileIndex, ost.Index, typeName);
      OpenAmrNbStandIn(e, t, ost, i, enc);
      continue;
    }
    if (enc->codec_type == AVMEDIA_TYPE_SUBTITLE) {
      const InputStream& source = *t.InputStreams[ost.SourceIndex];
      HandOverSubtitleHeader(DecoderContext(e, source), enc);
      // Subtitle encoders need a clock; the source's is the natural one.
      if (enc->time_base.num <= 0) enc->time_base = source.Stream->time_base;
    }
    if (enc->codec_type == AVMEDIA_TYPE_VIDEO) KeepPacketsUnderMuxerLimit(e, ost, enc);
    if (OpenUnderLock(enc, codec, nullptr) < 0)
      throw FFmpegException::Format(kEncoderOpenFailure, ost.FileIndex, ost.Index, typeName);
    e.OpenEncoders.push_back(enc);
    e.ExtraSize += enc->extradata_size;
    // The muxer reads the stream's parameters, complete only now (extra
    // data, frame size).
    if (ff.avcodec_parameters_from_context(ost.Stream->codecpar, enc) < 0)
      throw FFmpegException("av_mallocz fail");
    ost.Stream->time_base = enc->time_base;
  }
}

void OpenStreamDecoders(TCustomFFmpeg& e, TRunTables& t) {
  for (int p = 0; p < int(t.InputStreams.size()); ++p) {
    InputStream& ist = *t.InputStreams[p];
    if (!ist.DecodingNeeded) continue;
    AVCodecContext* dec = DecoderContext(e, ist);
    const AVCodecParameters* par = ist.Stream->codecpar;
    const char* typeName = MediaTypeName(par->codec_type);
    const AVCodec* codec = p < MaxStreamSlots ? e.InputCodecs[p] : nullptr;
    if (!codec) codec = ff.avcodec_find_decoder(par->codec_id);
    if (!codec)
      throw FFmpegException::Format("Unsupported codec (id=%d) for input stream #%d.%d (%s)",
                                    int(par->codec_id), ist.FileIndex, ist.Index, typeName);
    AVDictionary* options = nullptr;
    RequestChannels(codec, dec, t.RequestedChannels[p], &options);
    TDictionaryPtr optionsOwner;
    const int ret = OpenUnderLock(dec, codec, &options);
    optionsOwner.reset(options);
    if (ret < 0)
      throw FFmpegException::Format("Error while opening codec for input stream #%d.%d (%s)",
                                    ist.FileIndex, ist.Index, typeName);
    e.OpenDecoders.push_back(dec);
  }
}
