#include "engine/input/input_file.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>

#include "engine/core/codec_lookup.h"
#include "engine/core/codec_options.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/input/demuxer_options.h"
#include "engine/input/input_source.h"
#include "engine/input/input_streams.h"
#include "engine/input/probe_check.h"
#include "libbinding/ffapi.h"
#include "libbinding/file_names.h"
#include "libbinding/loader.h"
#include "libbinding/unicode_protocol.h"

namespace {

// The decoders forced by name for the streams of the next input.
struct TForcedCodecIds {
  AVCodecID video = AV_CODEC_ID_NONE;
  AVCodecID audio = AV_CODEC_ID_NONE;
  AVCodecID subtitle = AV_CODEC_ID_NONE;
};

bool LookUpForcedCodecs(TCustomFFmpeg& e, TForcedCodecIds& ids) {
  const struct {
    const std::string& name;
    AVMediaType type;
    AVCodecID& id;
  } lookups[] = {
      {e.VideoCodecName, AVMEDIA_TYPE_VIDEO, ids.video},
      {e.AudioCodecName, AVMEDIA_TYPE_AUDIO, ids.audio},
      {e.SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE, ids.subtitle},
  };
  for (const auto& l : lookups)
    if (!FindCodecId(l.name, l.type, false, l.id, e.LastError)) return false;
  return true;
}

// The options that belong to one input only are used up by every opening,
// whether it succeeds or not.
void ConsumeInputOptions(TCustomFFmpeg& e) {
  e.VideoCodecName.clear();
  e.AudioCodecName.clear();
  e.SubtitleCodecName.clear();
  e.ForcedInputFormat = nullptr;
  e.ForcedOutputFormat = nullptr;
  e.VideoChannel = 0;
}

bool Fail(TCustomFFmpeg& e, const std::string& message) {
  e.LastError = message;
  ConsumeInputOptions(e);
  return false;
}

void DiscardOtherPrograms(AVFormatContext* ic, int programId) {
  for (unsigned i = 0; i < ic->nb_programs; ++i)
    if (ic->programs[i]->id != programId) ic->programs[i]->discard = AVDISCARD_ALL;
}

void Register(TCustomFFmpeg& e, TOpenedInputPtr input, TInputStreamState& streams,
              std::int64_t timestamp, bool cutStart) {
  const int index = e.InputFileCount;
  for (const AVCodec* decoder : streams.ForcedDecoders)
    if (e.InputCodecCount < MaxStreamSlots) e.InputCodecs[e.InputCodecCount++] = decoder;
  e.InputCodecContexts[index] = std::move(streams.DecoderContexts);
  e.InputTsOffsets[index] = e.CopyTimestamps ? e.InputTsOffset : e.InputTsOffset - timestamp;
  e.InputStartCuts[index] = cutStart ? timestamp + e.InputTsOffsets[index] : AV_NOPTS_VALUE;
  e.InputFiles[index] = std::move(input);
}

}  // namespace

bool OpenInputFile(TCustomFFmpeg& e, const std::string& fileName) {
  if (e.InputFileCount >= MaxFiles) return Fail(e, fileName + ": too many input files");

  TForcedCodecIds forced;
  if (!LookUpForcedCodecs(e, forced)) return Fail(e, e.LastError);
  // The name the libraries see, for the opening and for the description.
  const std::string libraryName = LibraryFileName(fileName);
  if (std::string refused = RefuseSourceKind(fileName, libraryName); !refused.empty())
    return Fail(e, refused);
  TFormatContextPtr pending(ff.avformat_alloc_context());
  if (!pending) return Fail(e, FormatOpenError(fileName, AVERROR(ENOMEM)));
  // A source that blocks gives up when the task is stopped.
  pending->interrupt_callback = InterruptOn(e.StopRequested);
  TDemuxerOptions options;
  BuildDemuxerOptions(e, e.ForcedInputFormat, options);
  if (AVFormatContext* source = e.OptionContexts.FormatContext.get())
    CopyContextOptions(e, pending.get(), source, AV_OPT_FLAG_DECODING_PARAM);
  // The image sequence demuxer reads planar YUV in PGM files only when told.
  pending->video_codec_id = forced.video != AV_CODEC_ID_NONE || !e.PgmyuvCompatibility
                                ? forced.video
                                : AV_CODEC_ID_PGMYUV;
  pending->audio_codec_id = forced.audio;
  pending->subtitle_codec_id = forced.subtitle;

  AVFormatContext* opened = pending.release();
  int r = OpenInputUrl(&opened, libraryName, e.ForcedInputFormat, options.Address());
  if (r < 0) {
    // A failed opening has freed the context, as avformat_open_input does.
    return Fail(e, FormatOpenError(fileName, r));
  }
  TOpenedInputPtr input(opened);
  // The reopened input has had its stream information read already.
  bool searched = false;
  if (!e.ForcedInputFormat)
    if (TOpenedInputPtr better = ReopenByExtension(e, fileName, libraryName, input.get())) {
      input = std::move(better);
      searched = true;
    }
  AVFormatContext* ic = input.get();

  if (e.ProgramId != 0) DiscardOtherPrograms(ic, e.ProgramId);
  if (DemuxerHasOption(ic->iformat, "loop"))
    ff.av_opt_set_int(ic->priv_data, "loop", e.LoopInput ? 1 : 0, 0);
  {
    // The search opens decoders.
    std::lock_guard lock(CodecLock());
    r = searched ? 0 : ff.avformat_find_stream_info(ic, nullptr);
  }
  if (r < 0 && e.Verbose >= 0) return Fail(e, fileName + ": could not find codec parameters");

  std::int64_t timestamp = e.StartTime;
  if (ic->start_time != AV_NOPTS_VALUE) timestamp += ic->start_time;
  // The seek lands on the keyframe at or before the start; the run decodes
  // from there and drops what lies before the start (InputStartCuts).
  const bool cutStart = e.StartTime != 0;
  if (cutStart) {
    // A failed seek leaves the input at its start, which is still usable.
    ff.av_seek_frame(ic, -1, timestamp, AVSEEK_FLAG_BACKWARD);
    e.StartTime = 0;
  }

  TInputStreamState streams;
  if (!TakeInputStreams(e, ic, streams)) return Fail(e, FormatOpenError(fileName, AVERROR(ENOMEM)));
  if (ic->duration != AV_NOPTS_VALUE) {
    const std::int64_t ms = std::min<std::int64_t>(ic->duration / 1000, INT_MAX);
    e.TotalOutputDuration = std::max(e.TotalOutputDuration, int(ms));
  }

  const int index = e.InputFileCount;
  Register(e, std::move(input), streams, timestamp, cutStart);
  if (e.Verbose >= 0) ff.av_dump_format(e.InputFiles[index].get(), index, libraryName.c_str(), 0);
  ++e.InputFileCount;
  ConsumeInputOptions(e);
  return true;
}
