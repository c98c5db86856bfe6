// Creation of one output stream of each kind and its encoder context.
#include "engine/output/output_streams.h"

#include <cstring>
#include <vector>

#include "engine/core/amr_nb_encoder.h"
#include "engine/output/audio_container_fit.h"
#include "engine/output/encoder_size.h"
#include "engine/core/codec_lookup.h"
#include "engine/core/codec_options.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/encoder_aliases.h"
#include "engine/output/encoder_formats.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/output/private_options.h"
#include "engine/output/output_file.h"
#include "engine/output/rc_override.h"
#include "libbinding/ffapi.h"

namespace {

// The old libraries' quality-to-lambda factor.
constexpr float kQualityToLambda = 118.0f;
// Second flag word of the old libraries: each frame carries its own headers.
constexpr int kLocalHeaderFlag = AV_CODEC_FLAG2_LOCAL_HEADER;
// Masks for CopyContextOptions, so each kind copies only encoding options of its own media type.
constexpr int kVideoEncoding = AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM;
constexpr int kAudioEncoding = AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_AUDIO_PARAM;
constexpr int kSubtitleEncoding = AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_SUBTITLE_PARAM;

constexpr char kNoOutputFile[] = "At least one output file must be specified";
constexpr char kAllocFailure[] = "Could not alloc stream";

// Null when the option contexts were never allocated; callers then skip copying.
AVCodecContext* OptionContext(TCustomFFmpeg& e, AVMediaType type) {
  return e.OptionContexts.Allocated() ? e.OptionContexts.CodecContexts[type].get() : nullptr;
}

void CopyOptionsInto(TCustomFFmpeg& e, AVCodecContext* context, AVMediaType type, int flags) {
  if (AVCodecContext* options = OptionContext(e, type))
    CopyContextOptions(e, context, options, flags);
}

// The encoder of a user-given name, or of the container's choice for the
// kind when no name is given. Raises with LastError when the name is unknown.
TEncoderChoice ChooseEncoder(TCustomFFmpeg& e, AVFormatContext* oc, const std::string& name,
                             AVMediaType type) {
  // With no name, the container guesses the codec for the kind, from its format and from oc->url,
  // so the file extension can decide.
  if (name.empty())
    return ResolveEncoderId(ff.av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, type));
  TEncoderChoice choice = ResolveEncoderName(name);
  // The built-in AMR-NB encoder is taken for audio without the library lookup below, so a missing
  // library encoder cannot reject it.
  if (choice.BuiltInAmrNb && type == AVMEDIA_TYPE_AUDIO) return choice;
  AVCodecID id = AV_CODEC_ID_NONE;
  // The lookup serves only as validation: the found id is discarded, and its message in LastError
  // becomes the exception text.
  if (!FindCodecId(name, type, true, id, e.LastError, FindOutputEncoderByName))
    throw FFmpegException(e.LastError);
  return choice;
}

// A stream that is added to the container together with its context.
// A codec tag such as "XVID" or "DX50" is only kept where the container's
// tag table gives it to the stream's codec; the MP4 family names MPEG-4
// video by its own tag and refuses others at the header.
bool TagFitsContainer(const AVOutputFormat* fmt, const TEncoderChoice& choice, std::uint32_t tag) {
  // With no tag table, or no codec as in stream copy, the tag is kept as given. A tag the table
  // does not list maps to AV_CODEC_ID_NONE, which never equals a chosen codec's id, so that tag is
  // dropped.
  if (!fmt || !fmt->codec_tag || !choice.Codec) return true;
  return ff.av_codec_get_id(fmt->codec_tag, tag) == choice.Codec->id;
}

// Context is not owned here; OutputCodecContexts holds it.
struct TNewStream {
  int File = 0;
  AVStream* Stream = nullptr;
  AVCodecContext* Context = nullptr;
};

// Adds the stream and registers its context, copy mark and the pending
// bitstream filters of its kind. Raises "Could not alloc stream" when the
// library or the engine's tables have no room.
TNewStream AddStream(TCustomFFmpeg& e, AVFormatContext* oc, const AVCodec* codec, AVMediaType type,
                     bool copy, TBitstreamFilterChain& pendingFilters) {
  TNewStream s;
  // OutputFileIndexOf returns OutputFileCount for a container not yet registered, as OpenOutput
  // creates streams before registering it, so the stream lands in the next file slot's tables.
  s.File = OutputFileIndexOf(e, oc);
  // All three limits are checked before anything is allocated, so a full table leaves nothing
  // half-registered.
  if (s.File >= MaxFiles || oc->nb_streams >= unsigned(MaxStreamsPerFile) ||
      e.OutputCodecCount >= MaxStreamSlots)
    throw FFmpegException(kAllocFailure);
  // The context is owned by a smart pointer until it is moved into the table, so a failed
  // avformat_new_stream frees it.
  TCodecContextPtr context(ff.avcodec_alloc_context3(codec));
  if (!context) throw FFmpegException(kAllocFailure);
  context->codec_type = type;
  s.Stream = ff.avformat_new_stream(oc, nullptr);
  if (!s.Stream) throw FFmpegException(kAllocFailure);
  // The stream's index in the container is its slot in the per-file tables, kept in range by the
  // nb_streams check.
  const int index = s.Stream->index;
  s.Context = context.get();
  e.OutputCodecContexts[s.File][index] = std::move(context);
  e.OutputStreamCopy[s.File][index] = copy;
  // Clearing after the move leaves the pending list surely empty, so the next stream of this kind
  // starts without filters.
  e.BitstreamFilters[s.File][index] = std::move(pendingFilters);
  pendingFilters.clear();
  // Only counts above 1 are set here; ConfigureVideoEncoder later sets thread_count for video
  // whatever its value.
  if (e.ThreadCount > 1) s.Context->thread_count = e.ThreadCount;
  return s;
}

void SetGlobalHeader(TCustomFFmpeg& e, AVCodecContext* context, AVMediaType type) {
  // Also set on the kind's option context, which both encoder setups copy into the encoder later,
  // so copying options from it keeps the bit.
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (AVCodecContext* options = OptionContext(e, type))
    options->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

void SetFixedQuality(AVCodecContext* context, float qscale) {
  context->flags |= AV_CODEC_FLAG_QSCALE;
  // The scale times 118 becomes global_quality: a qscale of 2 gives 236.
  context->global_quality = int(kQualityToLambda * qscale);
}

// Aspect of the frame as a sample aspect ratio with terms up to 255.
AVRational SampleAspect(float frameAspect, int width, int height) {
  // Sample aspect is frame aspect × height / width: 16/9 at 720x576 gives 1.4222, which av_d2q
  // turns into 64/45. With a zero side, a 4:3 picture is assumed, so the result is frameAspect × 3
  // / 4.
  double ratio = double(width) * height != 0 ? double(frameAspect) * height / width
                                             : double(frameAspect) * 3 / 4;
  return ff.av_d2q(ratio, 255);
}

// The encoder context frees its matrices with the av_malloc family, so the copy is made with
// av_malloc; on allocation failure the null leaves the matrix unset.
std::uint16_t* CopyMatrix(const std::array<std::uint16_t, 64>& m) {
  auto* p = static_cast<std::uint16_t*>(ff.av_malloc(sizeof(std::uint16_t) * 64));
  if (p) std::memcpy(p, m.data(), sizeof(std::uint16_t) * 64);
  return p;
}

void AllowExperimental(AVCodecContext* context, const TEncoderChoice& choice) {
  // Only lowers strictness; a setting already at experimental or below is kept.
  if (choice.NeedsExperimental && context->strict_std_compliance > FF_COMPLIANCE_EXPERIMENTAL)
    context->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
}

void SetLanguage(AVStream* st, std::string& language) {
  // An empty language sets nothing; a set one is cleared after use, so it applies to one stream
  // only.
  if (language.empty()) return;
  ff.av_dict_set(&st->metadata, "language", language.c_str(), 0);
  language.clear();
}

void ConfigureVideoEncoder(TCustomFFmpeg& e, TNewStream& s, const TEncoderChoice& choice,
                           const std::vector<RcOverride>& overrides) {
  AVCodecContext* c = s.Context;
  // AllowExperimental runs after the copied options, so a copied strictness cannot undo what the
  // encoder needs.
  c->codec_id = choice.Id;
  CopyOptionsInto(e, c, AVMEDIA_TYPE_VIDEO, kVideoEncoding);
  AllowExperimental(c, choice);

  // A source of one picture has no rate (its guess can be 1/0): 25 then.
  AVRational rate = e.FrameRate.num > 0 && e.FrameRate.den > 0 ? e.FrameRate : AVRational{25, 1};
  // A forced rate is kept; otherwise the encoder's nearest supported rate replaces it.
  rate = ChooseEncoderFrameRate(choice.Codec, rate, e.ForceFps);
  // The time base is the rate's reciprocal: 30000/1001 gives 1001/30000.
  c->time_base = {rate.den, rate.num};
  c->framerate = rate;
  // A bordered picture keeps its own pixel shape.
  const bool bordered = FitEncoderSize(e, choice.Id);
  c->width = e.FrameWidth + e.PadLeft + e.PadRight;
  c->height = e.FrameHeight + e.PadTop + e.PadBottom;
  // When bordered, the aspect is computed on the inner picture, so the border does not stretch the
  // pixels.
  c->sample_aspect_ratio = bordered ? SampleAspect(e.FrameAspectRatio, e.FrameWidth, e.FrameHeight)
                                    : SampleAspect(e.FrameAspectRatio, c->width, c->height);
  s.Stream->sample_aspect_ratio = c->sample_aspect_ratio;
  c->pix_fmt = ChooseEncoderPixelFormat(choice.Codec, e.FramePixFmt);

  if (e.IntraOnly) c->gop_size = 0;
  // SameQuality alone leaves VideoQScale at 0, which gives global_quality 0.
  if (e.VideoQScale != 0 || e.SameQuality) SetFixedQuality(c, e.VideoQScale);
  if (e.IntraMatrix) c->intra_matrix = CopyMatrix(*e.IntraMatrix);
  if (e.InterMatrix) c->inter_matrix = CopyMatrix(*e.InterMatrix);
  // Overwrites the count AddStream set, including values of 1 or less.
  c->thread_count = e.ThreadCount;
  // A failed SetRcOverride is reported as an allocation failure.
  if (!SetRcOverride(c, overrides)) throw FFmpegException(kAllocFailure);
  // An unset occupancy defaults to three quarters of the buffer: 1835008 bits give 1376256; a zero
  // buffer stays 0.
  if (c->rc_initial_buffer_occupancy == 0)
    c->rc_initial_buffer_occupancy = c->rc_buffer_size * 3 / 4;
  // MeThreshold has no counterpart in today's encoders; it stays stored only.
  c->intra_dc_precision = e.IntraDcPrecision - 8;
  if (e.ComputePsnr) c->flags |= AV_CODEC_FLAG_PSNR;
  // Pass 1 marks the first pass; any other nonzero pass number marks the second.
  if (e.PassNumber == 1)
    c->flags |= AV_CODEC_FLAG_PASS1;
  else if (e.PassNumber != 0)
    c->flags |= AV_CODEC_FLAG_PASS2;
}

void ConfigureAudioEncoder(TCustomFFmpeg& e, TNewStream& s, const TEncoderChoice& choice) {
  AVCodecContext* c = s.Context;
  CopyOptionsInto(e, c, AVMEDIA_TYPE_AUDIO, kAudioEncoding);
  c->codec_id = choice.Id;
  AllowExperimental(c, choice);
  // Any AudioQScale above -99999 switches the encoder to fixed quality.
  if (e.AudioQScale > -99999.0f) SetFixedQuality(c, e.AudioQScale);
  c->thread_count = e.ThreadCount;
  // The built-in AMR-NB encoder fixes these parameters whatever was requested, and the return
  // skips the format choosers.
  if (choice.BuiltInAmrNb) {
    // What TAmrNbEncoder codes: 160 mono 16-bit samples at 8000 Hz per frame.
    ff.av_channel_layout_uninit(&c->ch_layout);
    ff.av_channel_layout_default(&c->ch_layout, 1);
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = TAmrNbEncoder::EncoderSampleRate;
    c->frame_size = TAmrNbEncoder::FrameSamples;
    return;
  }
  ChooseEncoderChannelLayout(choice.Codec, e.ChannelLayout, e.AudioChannels, &c->ch_layout);
  c->sample_fmt = ChooseEncoderSampleFormat(choice.Codec, e.AudioSampleFmt);
  c->sample_rate = ChooseEncoderSampleRate(choice.Codec, e.AudioSampleRate);
}

}  // namespace

// An unregistered container gets OutputFileCount, the index it will have once registered.
int OutputFileIndexOf(const TCustomFFmpeg& e, const AVFormatContext* oc) {
  for (int f = 0; f < e.OutputFileCount && f < MaxFiles; ++f)
    if (e.OutputFiles[f] == oc) return f;
  return e.OutputFileCount;
}

// A joined output has several entries naming one container; each maps to its first entry, whose
// tables hold the streams. With 3 joined inputs, file 2 maps to 0.
int OwnerOutputFile(const TCustomFFmpeg& e, int file) {
  if (file < 0 || file >= MaxFiles || !e.OutputFiles[file]) return file;
  for (int f = 0; f < file; ++f)
    if (e.OutputFiles[f] == e.OutputFiles[file]) return f;
  return file;
}

// The copy flag is read from the owner's table; an index out of range gives false.
bool IsStreamCopy(const TCustomFFmpeg& e, int file, int stream) {
  int owner = OwnerOutputFile(e, file);
  if (owner < 0 || owner >= MaxFiles || stream < 0 || stream >= MaxStreamsPerFile) return false;
  return e.OutputStreamCopy[owner][stream];
}

void NewVideoStream(TCustomFFmpeg& e, AVFormatContext* oc) {
  if (!oc) throw FFmpegException(kNoOutputFile);
  // In copy mode choice stays default, so AddStream gets no codec and no encoder is configured.
  const bool copy = e.VideoStreamCopy;
  TEncoderChoice choice;
  std::vector<RcOverride> overrides;
  try {
    if (!copy) {
      choice = ChooseEncoder(e, oc, e.VideoCodecName, AVMEDIA_TYPE_VIDEO);
      // rc_override is parsed before the stream is added, so a parse error leaves no stream
      // behind.
      if (!ParseRcOverride(e.VideoRcOverride, overrides))
        throw FFmpegException("error parsing rc_override");
    }
    TNewStream s =
        AddStream(e, oc, choice.Codec, AVMEDIA_TYPE_VIDEO, copy, e.VideoBitstreamFilters);
    if (e.VideoCodecTag != 0 && TagFitsContainer(oc->oformat, choice, e.VideoCodecTag))
      s.Context->codec_tag = e.VideoCodecTag;
    const bool wantsGlobal = oc->oformat && (oc->oformat->flags & AVFMT_GLOBALHEADER);
    // Bit 1 of GlobalHeaderFlags forces global headers; a zero value follows the muxer's
    // AVFMT_GLOBALHEADER; other values without bit 1 leave them off.
    if ((e.GlobalHeaderFlags & 1) || (e.GlobalHeaderFlags == 0 && wantsGlobal))
      SetGlobalHeader(e, s.Context, AVMEDIA_TYPE_VIDEO);
    // Bit 2 asks for headers in every frame, set on the option context too so copying options
    // keeps it.
    if (e.GlobalHeaderFlags & 2) {
      s.Context->flags2 |= kLocalHeaderFlag;
      if (AVCodecContext* options = OptionContext(e, AVMEDIA_TYPE_VIDEO))
        options->flags2 |= kLocalHeaderFlag;
    }
    // A copied stream only gets its sample aspect from the frame settings.
    if (copy) {
      s.Context->sample_aspect_ratio =
          SampleAspect(e.FrameAspectRatio, e.FrameWidth, e.FrameHeight);
      s.Stream->sample_aspect_ratio = s.Context->sample_aspect_ratio;
    } else {
      // The slot is the current OutputCodecCount, which grows only after the whole setup succeeds.
      e.OutputCodecs[e.OutputCodecCount] = choice.Codec;
      ConfigureVideoEncoder(e, s, choice, overrides);
      SetPrivateOptions(s.Context->priv_data, e.VideoEncoderPrivateOptions);
    }
  } catch (...) {
    e.VideoCodecName.clear();
    throw;
  }
  ++e.OutputCodecCount;
  // After success the per-stream choices are reset, so the next stream starts from defaults.
  e.VideoDisable = false;
  e.VideoCodecName.clear();
  e.VideoStreamCopy = false;
}

void NewAudioStream(TCustomFFmpeg& e, AVFormatContext* oc) {
  if (!oc) throw FFmpegException(kNoOutputFile);
  const bool copy = e.AudioStreamCopy;
  TEncoderChoice choice;
  TNewStream s;
  try {
    // FitAudioEncoderToContainer may replace the chosen encoder with one the container can hold.
    if (!copy)
      choice = FitAudioEncoderToContainer(
          e, oc, ChooseEncoder(e, oc, e.AudioCodecName, AVMEDIA_TYPE_AUDIO));
    s = AddStream(e, oc, choice.Codec, AVMEDIA_TYPE_AUDIO, copy, e.AudioBitstreamFilters);
  } catch (...) {
    e.AudioCodecName.clear();
    e.AudioLanguage.clear();
    throw;
  }
  AVCodecContext* c = s.Context;
  // Unlike video, the audio tag is set without checking the container's tag table.
  if (e.AudioCodecTag != 0) c->codec_tag = e.AudioCodecTag;
  // Only the muxer's flag decides here; GlobalHeaderFlags is not consulted for audio.
  if (oc->oformat && (oc->oformat->flags & AVFMT_GLOBALHEADER))
    SetGlobalHeader(e, c, AVMEDIA_TYPE_AUDIO);
  if (copy) {
    // A copied stream is described by the requested channel count and rate only.
    ff.av_channel_layout_uninit(&c->ch_layout);
    ff.av_channel_layout_default(&c->ch_layout, e.AudioChannels);
    c->sample_rate = e.AudioSampleRate;
  } else {
    e.OutputCodecs[e.OutputCodecCount] = choice.Codec;
    ConfigureAudioEncoder(e, s, choice);
  }
  ++e.OutputCodecCount;
  // The time base is one sample: 44100 Hz gives 1/44100; a zero rate leaves it unset.
  if (c->sample_rate > 0) c->time_base = {1, c->sample_rate};
  SetLanguage(s.Stream, e.AudioLanguage);
  e.AudioDisable = false;
  e.AudioCodecName.clear();
  e.AudioStreamCopy = false;
}

void NewSubtitleStream(TCustomFFmpeg& e, AVFormatContext* oc) {
  if (!oc) throw FFmpegException(kNoOutputFile);
  const bool copy = e.SubtitleStreamCopy;
  TEncoderChoice choice;
  TNewStream s;
  try {
    if (!copy) choice = ChooseEncoder(e, oc, e.SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE);
    s = AddStream(e, oc, choice.Codec, AVMEDIA_TYPE_SUBTITLE, copy, e.SubtitleBitstreamFilters);
  } catch (...) {
    e.SubtitleCodecName.clear();
    e.SubtitleLanguage.clear();
    throw;
  }
  // Only an encoded subtitle stream gets options, codec id and a codec slot; a copied one keeps
  // its bare context.
  if (!copy) {
    // Options given for subtitle encoding reach the encoder, as for the other kinds.
    CopyOptionsInto(e, s.Context, AVMEDIA_TYPE_SUBTITLE, kSubtitleEncoding);
    s.Context->codec_id = choice.Id;
    e.OutputCodecs[e.OutputCodecCount] = choice.Codec;
  }
  ++e.OutputCodecCount;
  SetLanguage(s.Stream, e.SubtitleLanguage);
  e.SubtitleDisable = false;
  e.SubtitleCodecName.clear();
  e.SubtitleStreamCopy = false;
}
