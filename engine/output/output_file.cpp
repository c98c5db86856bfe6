#include "engine/output/output_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>

#include "engine/core/codec_lookup.h"
#include "engine/core/codec_options.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/empty_output_file.h"
#include "engine/core/encoder_aliases.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/output/output_target.h"
#include "engine/output/private_options.h"
#include "engine/core/decodable_streams.h"
#include "libbinding/ffapi.h"
#include "libbinding/file_names.h"
#include "libbinding/unicode_protocol.h"

namespace {

// Filters that change the frame size, which the pad options cannot follow.
const char* const kResizingFilters[] = {"crop", "rotate", "scale", "transpose"};

// Muxers whose default video codec only carries a cover picture: an output
// in them is an audio file and gets no video stream of its own accord.
const char* const kCoverPictureMuxers[] = {"mp3", "flac"};

struct TOpenFailure {
  std::string message;
};

bool NamesResizingFilter(const std::string& filters) {
  std::string text = filters;
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char ch) { return char(std::tolower(ch)); });
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    std::string piece = text.substr(start, comma == std::string::npos ? comma : comma - start);
    std::string name = piece.substr(0, piece.find('='));
    for (const char* f : kResizingFilters)
      if (name == f) return true;
    if (comma == std::string::npos) return false;
    start = comma + 1;
  }
}

bool IsCoverPictureMuxer(const AVOutputFormat* fmt) {
  for (const char* name : kCoverPictureMuxers)
    if (std::string(fmt->name) == name) return true;
  return false;
}

// Which kinds of streams the inputs hold; subtitles also by their coding
// (text or pictures), which decides whether they can be re-encoded.
struct TInputKinds {
  bool video = false, audio = false, subtitle = false;
  int subtitleProps = 0;  // AV_CODEC_PROP_TEXT_SUB / AV_CODEC_PROP_BITMAP_SUB seen
};

TInputKinds InspectInputs(const TCustomFFmpeg& e, bool join) {
  TInputKinds kinds;
  for (int f = 0; f < e.InputFileCount && f < MaxFiles; ++f) {
    const AVFormatContext* ic = e.InputFiles[f].get();
    if (!ic) continue;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
      const AVCodecParameters* par = ic->streams[i]->codecpar;
      switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
          // A cover picture goes with the tags, not as a video.
          if (!(ic->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)) kinds.video = true;
          break;
        case AVMEDIA_TYPE_AUDIO:
          kinds.audio = true;
          break;
        case AVMEDIA_TYPE_SUBTITLE: {
          // A join's inputs without sound or pictures get silence or black
          // ones; captions come from the first input only.
          if (join && f > 0) break;
          kinds.subtitle = true;
          if (const AVCodecDescriptor* d = ff.avcodec_descriptor_get(par->codec_id))
            kinds.subtitleProps |= d->props;
          break;
        }
        case AVMEDIA_TYPE_UNKNOWN:
        case AVMEDIA_TYPE_DATA:
        case AVMEDIA_TYPE_ATTACHMENT:
          break;
        default:
          throw FFmpegException("invalid codec_type of input file");
      }
    }
  }
  return kinds;
}

// The frame of a join: the user's size, else the first input's (opening
// each input set the frame to that input's, so the last one's would win,
// and a long clip would be scaled to the shape of a short tail). The
// aspect is the first input's unless the user set one. The other inputs are fitted
// into that frame with borders.
void TakeFirstJoinInputFrame(TCustomFFmpeg& e) {
  if (e.InputFileCount < 2) return;
  auto frameOf = [](const AVFormatContext* ic, int& width, int& height, float& aspect) {
    bool found = false;
    for (unsigned i = 0; ic && i < ic->nb_streams; ++i) {
      const AVStream* st = ic->streams[i];
      const AVCodecParameters* par = st->codecpar;
      if (par->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      const AVRational sar =
          st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
      const float pixel = sar.num != 0 && sar.den != 0 ? float(av_q2d(sar)) : 0.0f;
      width = par->width;
      height = par->height;
      aspect = width != 0 && height != 0
                   ? (pixel != 0 ? width * pixel / height : float(width) / float(height))
                   : (pixel == 0 ? 4.0f / 3.0f : pixel);
      found = true;
    }
    return found;
  };
  int width = 0, height = 0, lastWidth = 0, lastHeight = 0;
  float aspect = 0, lastAspect = 0;
  // An input without pictures (a sound file) gets black ones in this frame.
  int first = 0;
  while (first < e.InputFileCount && !frameOf(e.InputFiles[first].get(), width, height, aspect))
    ++first;
  if (first == e.InputFileCount || width <= 0 || height <= 0) return;
  const bool ownAspect =
      !frameOf(e.InputFiles[e.InputFileCount - 1].get(), lastWidth, lastHeight, lastAspect) ||
      std::abs(e.FrameAspectRatio - lastAspect) > 1e-4f;
  if (!e.FrameSizeGiven) {
    e.FrameWidth = width;
    e.FrameHeight = height;
  }
  if (!ownAspect) e.FrameAspectRatio = aspect;
}

// Today's muxers name a default subtitle codec (mov_text, ASS …) that only
// text subtitles can be coded to, and some only picture subtitles; an input
// whose subtitles are of the other sort would make the run fail at its start.
bool DefaultSubtitleFits(const AVOutputFormat* fmt, int inputProps) {
  const AVCodecDescriptor* d = ff.avcodec_descriptor_get(fmt->subtitle_codec);
  if (!d || !ff.avcodec_find_encoder(fmt->subtitle_codec)) return false;
  const int kinds = AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB;
  return (d->props & inputProps & kinds) != 0;
}

void CreateStream(TCustomFFmpeg& e, AVFormatContext* oc,
                  void (*create)(TCustomFFmpeg&, AVFormatContext*), const char* what) {
  try {
    create(e, oc);
  } catch (const FFmpegException& x) {
    throw TOpenFailure{std::string(what) + " fail: " + x.what()};
  }
}

// "YYYY-MM-DDTHH:MM:SS.000000Z" for a time in seconds since 1970, UTC.
std::string CreationTime(std::int64_t seconds) {
  std::time_t t = std::time_t(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &tm);
  return text;
}

bool NamesCodec(const std::string& encoder, AVCodecID id) {
  if (encoder.empty()) return false;
  const TEncoderChoice choice = ResolveEncoderName(encoder);
  if (id == AV_CODEC_ID_AMR_NB && choice.BuiltInAmrNb) return true;
  return choice.Codec && choice.Codec->id == id;
}

// The MP4 muxer has no tag for AMR-NB sound or H.263 pictures; the 3GP
// muxer writes the same file structure with them, so an ".mp4" of a phone
// profile keeps the choices the profile offers.
const AVOutputFormat* MuxerForCodecs(const AVOutputFormat* fmt, const TCustomFFmpeg& e) {
  if (std::strcmp(fmt->name, "mp4") != 0) return fmt;
  if (!NamesCodec(e.AudioCodecName, AV_CODEC_ID_AMR_NB) &&
      !NamesCodec(e.VideoCodecName, AV_CODEC_ID_H263))
    return fmt;
  const AVOutputFormat* threeGp = ff.av_guess_format("3gp", nullptr, nullptr);
  return threeGp ? threeGp : fmt;
}

void SetMuxerOption(AVFormatContext* oc, const char* name, std::int64_t value) {
  if (ff.av_opt_find(oc, name, nullptr, 0, AV_OPT_SEARCH_CHILDREN))
    ff.av_opt_set_int(oc, name, value, AV_OPT_SEARCH_CHILDREN);
}

void ClearStreamTables(TCustomFFmpeg& e, int file) {
  if (file < 0 || file >= MaxFiles) return;
  for (TCodecContextPtr& c : e.OutputCodecContexts[file]) c.reset();
  for (TBitstreamFilterChain& chain : e.BitstreamFilters[file]) chain.clear();
  e.OutputStreamCopy[file] = {};
}

// Frees an output that failed before it was complete, with what the engine's
// tables hold of it, and removes the file it had created.
void Discard(TCustomFFmpeg& e, TWrittenOutputPtr oc, int file, bool registered, int codecCount) {
  if (registered) {
    e.OutputFiles[file] = nullptr;
    --e.OutputFileCount;
  }
  ClearStreamTables(e, file);
  for (int slot = codecCount; slot < e.OutputCodecCount && slot < MaxStreamSlots; ++slot)
    e.OutputCodecs[slot] = nullptr;
  e.OutputCodecCount = codecCount;
  // The owner closes what was created and removes the file if it is empty.
  oc.reset();
}

int OpenOutput(TCustomFFmpeg& e, const std::string& fileName, bool join, TWrittenOutputPtr& owner,
               bool& registered) {
  if (e.JoinMode) throw TOpenFailure{"Cannot join more than one output file."};
  if (!e.VideoFilters.empty() && e.CropTop + e.CropBottom + e.CropLeft + e.CropRight != 0)
    throw TOpenFailure{"Cannot enable crop options and filters at the same time."};
  if (e.PadTop + e.PadBottom + e.PadLeft + e.PadRight != 0 && NamesResizingFilter(e.VideoFilters))
    throw TOpenFailure{
        "Cannot enable pad options and the filters which resize frame at the same time. "
        "(crop, rotate, scale, transpose, etc.)"};
  e.FiltersEnabled = !e.VideoFilters.empty();
  const int file = e.OutputFileCount;
  const int entries = join && e.InputFileCount > 1 ? e.InputFileCount : 1;
  if (file + entries > MaxFiles) throw TOpenFailure{"Too many output files"};
  e.OutputStreamCopy[file] = {};

  const AVOutputFormat* fmt = e.ForcedOutputFormat;
  if (!fmt) fmt = ff.av_guess_format(nullptr, fileName.c_str(), nullptr);
  if (!fmt) throw TOpenFailure{"Unable to find a suitable output format for '" + fileName + "'"};
  fmt = MuxerForCodecs(fmt, e);
  const std::string libraryName = LibraryFileName(fileName);
  AVFormatContext* oc = nullptr;
  int r = ff.avformat_alloc_output_context2(&oc, fmt, nullptr, libraryName.c_str());
  owner.reset(oc);
  if (r < 0 || !oc) throw TOpenFailure{FormatOpenError(fileName, r < 0 ? r : AVERROR(ENOMEM))};
  GuardMuxerOpens(oc);

  // Which kinds of streams the output gets.
  bool useVideo = (fmt->video_codec != AV_CODEC_ID_NONE && !IsCoverPictureMuxer(fmt)) ||
                  e.VideoStreamCopy || !e.VideoCodecName.empty();
  bool useAudio =
      fmt->audio_codec != AV_CODEC_ID_NONE || e.AudioStreamCopy || !e.AudioCodecName.empty();
  const bool subtitleAsked = e.SubtitleStreamCopy || !e.SubtitleCodecName.empty();
  bool useSubtitle = fmt->subtitle_codec != AV_CODEC_ID_NONE || subtitleAsked;
  if (e.InputFileCount > 0) {
    TInputKinds kinds;
    try {
      kinds = InspectInputs(e, join);
    } catch (const FFmpegException& x) {
      throw TOpenFailure{std::string("check_audio_video_sub_inputs fail: ") + x.what()};
    }
    useVideo = useVideo && kinds.video;
    useAudio = useAudio && kinds.audio;
    useSubtitle = useSubtitle && kinds.subtitle &&
                  (subtitleAsked || DefaultSubtitleFits(fmt, kinds.subtitleProps));
  }
  if (e.AudioDisable) useAudio = false;
  if (e.SubtitleDisable) useSubtitle = false;
  // A kind whose every stream the decoders refuse is left out, as if
  // switched off, so that the rest of the source still converts.
  if (e.InputFileCount > 0) {
    if (useVideo && !e.VideoDisable && !e.VideoStreamCopy)
      useVideo = KeepDecodableStreams(e, AVMEDIA_TYPE_VIDEO);
    if (useAudio && !e.AudioStreamCopy) useAudio = KeepDecodableStreams(e, AVMEDIA_TYPE_AUDIO);
  }
  if (join) TakeFirstJoinInputFrame(e);
  if (useVideo && !e.VideoDisable) CreateStream(e, oc, NewVideoStream, "new_video_stream");
  if (useAudio) CreateStream(e, oc, NewAudioStream, "new_audio_stream");
  if (useSubtitle) CreateStream(e, oc, NewSubtitleStream, "new_subtitle_stream");

  if (e.RecordingTimestamp != 0)
    ff.av_dict_set(&oc->metadata, "creation_time", CreationTime(e.RecordingTimestamp).c_str(), 0);
  const int pairs = std::min<int>(e.MetadataCount, int(e.Metadata.size()));
  for (int i = pairs - 1; i >= 0; --i)
    ff.av_dict_set(&oc->metadata, e.Metadata[i].first.c_str(), e.Metadata[i].second.c_str(), 0);
  e.Metadata.erase(e.Metadata.begin(), e.Metadata.begin() + pairs);
  e.MetadataCount = 0;

  e.OutputFiles[file] = oc;
  ++e.OutputFileCount;
  registered = true;

  if ((fmt->flags & AVFMT_NEEDNUMBER) && !ff.av_filename_number_test(libraryName.c_str()))
    throw TOpenFailure{FormatOpenError(fileName, AVERROR(EDOM))};
  // Writing over the file being read would destroy the source.
  for (int i = 0; i < e.InputFileCount && i < MaxFiles; ++i)
    if (e.InputFiles[i].get() && e.InputFiles[i]->url &&
        SameLocalFile(libraryName, e.InputFiles[i]->url))
      throw TOpenFailure{"'" + fileName + "' is an input file and cannot be written"};
  if (const int opened = OpenOutputTarget(oc); opened < 0)
    throw TOpenFailure{"Could not open '" + fileName + "': " + LibraryErrorText(opened)};

  SetMuxerOption(oc, "preload", std::int64_t(double(e.MuxPreload) * 1000000));
  oc->max_delay = int(double(e.MuxMaxDelay) * 1000000);
  SetMuxerOption(oc, "loop", e.LoopOutput);
  SetPrivateOptions(oc->priv_data, e.MuxerPrivateOptions);
  if (e.OptionContexts.Allocated())
    CopyContextOptions(e, oc, e.OptionContexts.FormatContext.get(), AV_OPT_FLAG_ENCODING_PARAM);

  if (join && e.InputFileCount > 1) {
    e.JoinMode = true;
    std::int64_t total = 0;
    for (int i = 0; i < e.InputFileCount && i < MaxFiles; ++i)
      if (e.InputFiles[i].get() && e.InputFiles[i]->duration != AV_NOPTS_VALUE)
        total += e.InputFiles[i]->duration / 1000;
    e.TotalOutputDuration = total != 0 ? int(total) : -1;
    for (int i = 1; i < e.InputFileCount; ++i) e.OutputFiles[e.OutputFileCount++] = oc;
  }
  return e.OutputFileCount;
}

}  // namespace

int OpenOutputFile(TCustomFFmpeg& e, const std::string& fileName, bool join) {
  const int file = e.OutputFileCount;
  const int codecCount = e.OutputCodecCount;
  TWrittenOutputPtr oc;
  bool registered = false;
  int result = -1;
  try {
    result = OpenOutput(e, fileName, join, oc, registered);
  } catch (const TOpenFailure& failure) {
    e.LastError = failure.message;
  } catch (const std::exception& x) {
    e.LastError = x.what();
  }
  if (result < 0)
    Discard(e, std::move(oc), file, registered, codecCount);
  else
    e.OutputOwners[file] = std::move(oc);
  e.ForcedOutputFormat = nullptr;
  e.ForcedInputFormat = nullptr;
  e.VideoEncoderPrivateOptions.clear();
  e.MuxerPrivateOptions.clear();
  return result;
}

bool OpenOutputFile(TCustomFFmpeg& e, const std::string& fileName) {
  return OpenOutputFile(e, fileName, false) > 0;
}
