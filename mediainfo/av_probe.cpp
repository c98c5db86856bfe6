/*
 * Opens or adopts a media input and reports its container and stream parameters. LoadFile opens
 * the file through OpenInputUrl, reads the stream info under the codec lock and keeps ownership in
 * owned_. AttachContext only borrows a context. Both end in CountStreams, which refreshes the
 * stream counters and the first-stream indexes. The getters read context_, pick a stream with
 * SelectStream, and report failures through Fail, which sets LastError and writes it to the
 * library log. Close drops ownership and resets every counter to -1.
 */
#include "mediainfo/av_probe.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "common/printf.h"
#include "engine/core/codec_lookup.h"
#include "engine/input/input_source.h"
#include "libbinding/ffapi.h"
#include "libbinding/file_names.h"
#include "libbinding/loader.h"
#include "libbinding/unicode_protocol.h"
#include "mediainfo/codec_name.h"
#include "mediainfo/metadata.h"
#include "mediainfo/stream_line.h"

namespace {

constexpr char kNotLoaded[] = "file not loaded.";
// Library (AV_LOG_*) levels of the failures: information, error.
constexpr int kLogInfo = AV_LOG_INFO, kLogError = AV_LOG_ERROR;

struct TRequiredLibrary {
  int id;
  const char* message;
};
// Checked in this order, so the message names the first library missing.
constexpr TRequiredLibrary kRequiredLibraries[] = {
    {libAVCodec, "LibAVCodec not loaded."},
    {libAVFormat, "LibAVFormat not loaded."},
    {libAVUtil, "LibAVUtil not loaded."},
    {libSWScale, "LibSwScale not loaded."},
};

// Rescales to microseconds: a value of 90000 in time base 1/90000 gives 1000000.
int64_t ToUs(int64_t value, AVRational tb) {
  return ff.av_rescale_q(value, tb, AVRational{1, AV_TIME_BASE});
}

// Start time and duration of a stream, in its time base and in µs.
template <typename TInfo>
void FillTimes(AVStream* stream, TInfo& info) {
  // Runs before the conversions, so they use the corrected time base. A missing value leaves the
  // record's default.
  CorrectTimeBase(stream);
  if (stream->start_time != AV_NOPTS_VALUE) {
    info.StartTime = stream->start_time;
    info.StartTimeUs = ToUs(stream->start_time, stream->time_base);
  }
  if (stream->duration != AV_NOPTS_VALUE) {
    info.Duration = stream->duration;
    info.DurationUs = ToUs(stream->duration, stream->time_base);
  }
}

template <typename TInfo>
void FillCommon(AVStream* stream, TInfo& info) {
  info.Language = MetadataValue(stream->metadata, "language");
  info.CodecName = CodecName(stream->codecpar);
  FillTimes(stream, info);
  // Bit rates above the int range do not fit in the record's field.
  info.BitRate = int(stream->codecpar->bit_rate);
}

// "2023-04-05T06:07:08.000000Z" and the like; -1 when absent or unreadable.
int64_t CreationTime(const AVDictionary* metadata) {
  std::string text = MetadataValue(metadata, "creation_time");
  int64_t us = 0;
  // With a duration flag of 0, av_parse_time reads the text as a date, in microseconds since the
  // epoch. The division turns that into whole seconds.
  if (text.empty() || ff.av_parse_time(&us, text.c_str(), 0) < 0) return -1;
  return us / AV_TIME_BASE;
}

// The leading number of "2009", "2009-05-01" or "3/12"; -1 when absent.
int LeadingNumber(const std::string& text) { return text.empty() ? -1 : std::atoi(text.c_str()); }

}  // namespace

TCustomAVProbe::~TCustomAVProbe() { Close(); }

void TCustomAVProbe::CheckLibraries() {
  const TFFmpegLoader& loader = TFFmpegLoader::Instance();
  for (const TRequiredLibrary& lib : kRequiredLibraries)
    if (!loader.IsLoaded(lib.id)) throw std::runtime_error(lib.message);
}

bool TCustomAVProbe::Fail(const std::string& message, int level) {
  lastError_ = message;
  if (ff.av_log) ff.av_log(nullptr, level, "%s\n", message.c_str());
  return false;
}

bool TCustomAVProbe::LoadFile(const std::string& fileName, const std::string& formatName) {
  // Throws before Close, so a probe missing a library keeps what it had loaded.
  CheckLibraries();
  Close();
  const AVInputFormat* format = nullptr;
  if (!formatName.empty()) {
    format = ff.av_find_input_format(formatName.c_str());
    if (!format) {
      lastError_ = "Unknown input format: " + formatName;
      return false;
    }
  }
  // Reset before each open, so a Cancel meant for an earlier load does not stop this one.
  cancelled_ = false;
  const std::string libraryName = LibraryFileName(fileName);
  lastError_ = RefuseSourceKind(fileName, libraryName);
  if (!lastError_.empty()) return false;
  AVFormatContext* context = ff.avformat_alloc_context();
  if (!context) {
    lastError_ = FormatOpenError(fileName, AVERROR(ENOMEM));
    return false;
  }
  // The context is made here so the interrupt callback is in place before the open, letting Cancel
  // stop a blocking open.
  context->interrupt_callback = InterruptOn(cancelled_);
  // On failure the opener frees the context.
  int r = OpenInputUrl(&context, libraryName, format, nullptr);
  if (r < 0) {
    lastError_ = FormatOpenError(fileName, r);
    return false;
  }
  // Takes ownership before the stream search, so a failure below closes the input when this goes
  // out of scope.
  TOwnedInput input(context);
  {
    // The codec lock covers the stream search, which can open and close decoders.
    std::lock_guard lock(CodecLock());
    r = ff.avformat_find_stream_info(context, nullptr);
  }
  if (r < 0) {
    lastError_ = fileName + ": could not find codec parameters";
    return false;
  }
  // The input is kept only after both steps succeed.
  owned_ = std::move(input);
  context_ = context;
  CountStreams();
  formatName_ = formatName;
  return true;
}

void TCustomAVProbe::AttachContext(AVFormatContext* context) {
  CheckLibraries();
  Close();
  // owned_ stays empty after Close, so a later Close only forgets this context.
  context_ = context;
  CountStreams();
}

void TCustomAVProbe::Close() {
  // Releasing the owned input closes it.
  owned_.reset();
  context_ = nullptr;
  formatName_.clear();
  CountStreams();
}

void TCustomAVProbe::CountStreams() {
  // Every counter and index is -1 while no input is loaded.
  streamCount_ = programCount_ = -1;
  audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = -1;
  audioStreamIndex_ = videoStreamIndex_ = subtitleStreamIndex_ = -1;
  if (!context_) return;
  streamCount_ = int(context_->nb_streams);
  programCount_ = int(context_->nb_programs);
  audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = 0;
  struct TKind {
    AVMediaType type;
    int& count;
    int& first;
  } kinds[] = {
      {AVMEDIA_TYPE_VIDEO, videoStreamCount_, videoStreamIndex_},
      {AVMEDIA_TYPE_AUDIO, audioStreamCount_, audioStreamIndex_},
      {AVMEDIA_TYPE_SUBTITLE, subtitleStreamCount_, subtitleStreamIndex_},
  };
  // Streams video, audio, audio give a video count of 1 at index 0, an audio count of 2 at index
  // 1, and a subtitle count of 0 with index -1.
  for (int i = 0; i < streamCount_; ++i)
    for (TKind& k : kinds)
      if (context_->streams[i]->codecpar->codec_type == k.type) {
        if (k.first < 0) k.first = i;
        ++k.count;
      }
}

bool TCustomAVProbe::GetFileStreamInfo(TFileStreamInfo& info) {
  info = TFileStreamInfo{};
  // A missing input is logged at information level; the other failures are logged as errors.
  if (!context_) return Fail(kNotLoaded, kLogInfo);
  // Container times are in AV_TIME_BASE units (microseconds), and -1 is left when a time is
  // unknown.
  if (context_->start_time != AV_NOPTS_VALUE) info.StartTime = context_->start_time;
  if (context_->duration != AV_NOPTS_VALUE) info.Duration = context_->duration;
  info.BitRate = int(context_->bit_rate);
  const AVDictionary* m = context_->metadata;
  info.Timestamp = CreationTime(m);
  info.Year = LeadingNumber(MetadataValue(m, kYearKeys));
  info.Track = LeadingNumber(MetadataValue(m, "track"));
  info.Title = MetadataValue(m, "title");
  info.Author = MetadataValue(m, kAuthorKeys);
  info.Copyright = MetadataValue(m, "copyright");
  info.Comment = MetadataValue(m, "comment");
  info.Album = MetadataValue(m, "album");
  info.Genre = MetadataValue(m, "genre");
  return true;
}

AVStream* TCustomAVProbe::SelectStream(int index, int firstOfKind, int mediaType,
                                       const char* kind) {
  if (!context_) {
    Fail(kNotLoaded, kLogInfo);
    return nullptr;
  }
  // A negative index picks the first stream of the kind, and fails when there is none.
  if (index < 0) {
    index = firstOfKind;
    if (index < 0) {
      Fail(std::string("no ") + kind + " stream.", kLogError);
      return nullptr;
    }
  }
  // Negative indexes never get this far, so only the upper bound needs checking.
  if (index >= streamCount_) {
    Fail(Printf("stream index #%d is invalid.", index), kLogError);
    return nullptr;
  }
  AVStream* stream = context_->streams[index];
  if (stream->codecpar->codec_type != mediaType) {
    Fail(Printf("stream #%d is not ", index) + kind + " stream.", kLogError);
    return nullptr;
  }
  return stream;
}

bool TCustomAVProbe::GetAudioStreamInfo(int index, TAudioStreamInfo& info) {
  info = TAudioStreamInfo{};
  AVStream* stream = SelectStream(index, audioStreamIndex_, AVMEDIA_TYPE_AUDIO, "audio");
  if (!stream) return false;
  FillCommon(stream, info);
  const AVCodecParameters* par = stream->codecpar;
  info.Channels = par->ch_layout.nb_channels;
  info.SampleRate = par->sample_rate;
  info.SampleFormat = par->format;
  return true;
}

bool TCustomAVProbe::GetVideoStreamInfo(int index, TVideoStreamInfo& info) {
  info = TVideoStreamInfo{};
  AVStream* stream = SelectStream(index, videoStreamIndex_, AVMEDIA_TYPE_VIDEO, "video");
  if (!stream) return false;
  FillCommon(stream, info);
  const AVCodecParameters* par = stream->codecpar;
  info.Height = par->height;
  info.Width = par->width;
  // Display aspect ratio is the sample aspect ratio times width over height. For example, 1/1 at
  // 1920x1080 gives 1.78, and an unknown ratio of 0/1 gives 0.
  if (par->height > 0)
    info.AspectRatio = float(av_q2d(par->sample_aspect_ratio) * par->width / par->height);
  info.PixelFormat = par->format;
  // Taken from r_frame_rate, the stream's base frame rate.
  info.FrameRateNum = stream->r_frame_rate.num;
  info.FrameRateDen = stream->r_frame_rate.den;
  return true;
}

std::string TCustomAVProbe::GetFileName() const {
  // Empty when nothing is loaded or the context has no URL.
  return context_ && context_->url ? WideFileName(context_->url) : std::string();
}

std::string TCustomAVProbe::GetFormatName() const {
  return context_ && context_->iformat ? context_->iformat->name : "";
}

std::string TCustomAVProbe::GetFormatLongName() const {
  return context_ && context_->iformat && context_->iformat->long_name
             ? context_->iformat->long_name
             : "";
}
