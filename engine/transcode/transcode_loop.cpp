#include "engine/transcode/transcode_loop.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/core/codec_lookup.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/core/ffmpeg_exception.h"
#include "engine/core/local_path.h"
#include "engine/transcode/encoder_pipeline.h"
#include "engine/transcode/input_choice.h"
#include "engine/output/output_target.h"
#include "engine/core/log_levels.h"
#include "engine/core/media_type_name.h"
#include "engine/transcode/packet_processing.h"
#include "engine/transcode/progress_report.h"
#include "engine/transcode/source_completeness.h"
#include "engine/setup/stream_setup.h"
#include "engine/transcode/timestamp_correction.h"
#include "libbinding/ffapi.h"
#include "libbinding/loader.h"
#include "libbinding/unicode_protocol.h"

namespace {

// The progress step: at most one report per ProgressInterval. The clock is
// monotonic, so a change of the system time neither stalls nor floods them.
struct TProgressClock {
  std::int64_t LastReport = 0;

  void Step(TCustomFFmpeg& e, TRunTables& t) {
    const std::int64_t now = ff.av_gettime_relative();
    if (now - LastReport <= e.ProgressInterval) return;
    LastReport = now;
    PrintReport(e, t, false);
  }
};

// "ffm" feeds answered try-again at their end.
bool EndsOnTryAgain(const AVFormatContext* ic) {
  return std::strcmp(ic->iformat->name, "ffm") == 0;
}

void DumpPacket(TCustomFFmpeg& e, const AVFormatContext* ic, const AVPacket* pkt) {
  if (pkt->stream_index < 0 || unsigned(pkt->stream_index) >= ic->nb_streams) return;
  ff.av_pkt_dump_log2(nullptr, EngineToLibraryLogLevel(EngineLevelDebug), pkt, e.HexDump,
                      ic->streams[pkt->stream_index]);
}

// Decoding failures end the run only with ExitOnError.
void DecodingFailed(TCustomFFmpeg& e, const InputStream& ist) {
  char text[128];
  std::snprintf(text, sizeof(text), "Error while decoding stream #%d.%d (%s)", ist.FileIndex,
                ist.Index, MediaTypeName(ist.Stream->codecpar->codec_type));
  if (e.ExitOnError) throw FFmpegException(text);
  if (e.Verbose >= 0) e.Log(1, text);
}

void DrainDecoders(TCustomFFmpeg& e, TRunTables& t) {
  for (int p = 0; p < int(t.InputStreams.size()); ++p) {
    const InputStream& ist = *t.InputStreams[p];
    if (ist.DecodingNeeded && !ist.Flushed) ProcessPacket(e, t, p, nullptr);
  }
}

// Every output gets its trailer even when one fails; the first failure is
// returned (empty: none) and raised afterwards, so a damaged file is not
// reported as converted.
std::string WriteTrailers(TCustomFFmpeg& e) {
  const int count = e.JoinMode ? std::min(1, e.OutputFileCount) : e.OutputFileCount;
  std::string failure;
  for (int f = 0; f < count; ++f) {
    const int r = ff.av_write_trailer(e.OutputFiles[f]);
    if (r < 0 && failure.empty())
      failure = FormatOpenError("av_write_trailer()", r) + OutputFileMention(e.OutputFiles[f]);
  }
  return failure;
}

// Frees a context the run opened (the deleter closes it under the codec lock).
void FreeListed(std::vector<AVCodecContext*>& list, TCodecContextPtr* owner) {
  if (!owner || !*owner) return;
  auto it = std::find(list.begin(), list.end(), owner->get());
  if (it == list.end()) return;
  list.erase(it);
  owner->reset();
}

bool PictureOrSound(AVMediaType type) {
  return type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO;
}

// The audio or video stream of output `f` that received no packet, or
// whose source gave nothing but packets the demuxer flagged corrupt (a
// header-only file's stray bytes); -1: none. Subtitle and data streams may
// rightly stay empty (no caption in the converted span).
int EmptyPictureOrSoundStream(TCustomFFmpeg& e, const TRunTables& t, int f) {
  const AVFormatContext* oc = e.OutputFiles[f];
  for (unsigned s = 0; s < oc->nb_streams && s < unsigned(MaxStreamsPerFile); ++s) {
    if (!PictureOrSound(oc->streams[s]->codecpar->codec_type)) continue;
    if (e.WrittenStreamPackets[f][s] == 0) return int(s);
    // Join mode feeds one stream from several sources: one intact is enough.
    bool fed = false, intact = false;
    for (const auto& ost : t.OutputStreams) {
      if (e.OutputFiles[ost->FileIndex] != oc || ost->Index != int(s) || ost->Filler) continue;
      fed = true;
      intact = intact || t.InputStreams[std::size_t(ost->SourceIndex)]->IntactPacketRead;
    }
    if (fed && !intact) return int(s);
  }
  return -1;
}

// Stream `s` of output `f` (every stream: -1) is fed from a source stream
// that decoded frames, all of them before the start time.
bool FedOnlyBeforeStart(const TCustomFFmpeg& e, const TRunTables& t, int f, int s) {
  for (const auto& ost : t.OutputStreams) {
    if (e.OutputFiles[ost->FileIndex] != e.OutputFiles[f] || (s >= 0 && ost->Index != s) ||
        ost->Filler)
      continue;
    if (t.InputStreams[std::size_t(ost->SourceIndex)]->DecodedBeforeStart) return true;
  }
  return false;
}

// Copied streams of an input read from a start time begin at the keyframe
// the seek found, which may lie before it: said once per run.
void NoteCopiedStartsAtKeyframe(TCustomFFmpeg& e, const TRunTables& t) {
  for (const auto& ost : t.OutputStreams) {
    if (ost->EncodingNeeded) continue;
    const int file = t.InputStreams[std::size_t(ost->SourceIndex)]->FileIndex;
    if (e.InputStartCuts[std::size_t(file)] == AV_NOPTS_VALUE) continue;
    e.Log(EngineLevelInfo,
          "Copied streams start at the keyframe at or before the start time; converted streams "
          "start at the start time");
    return;
  }
}

// A run that reached its end with an output that received no packet made
// nothing, and one with an audio or video stream that received none made
// something other than was asked for (a sound file without sound): it
// fails, and the file, which holds at most what this run wrote, is removed.
void RefuseEmptyOutputs(TCustomFFmpeg& e, const TRunTables& t) {
  const int count = e.JoinMode ? std::min(1, e.OutputFileCount) : e.OutputFileCount;
  for (int f = 0; f < count; ++f) {
    AVFormatContext* oc = e.OutputFiles[f];
    if (!oc) continue;
    std::string message;
    const int empty = EmptyPictureOrSoundStream(e, t, f);
    const bool nothing = e.WrittenPackets[f] == 0;
    if ((nothing || (empty >= 0 && e.WrittenStreamPackets[f][empty] == 0)) &&
        FedOnlyBeforeStart(e, t, f, nothing ? -1 : empty)) {
      message =
          (nothing ? "Output file #" + std::to_string(f)
                   : "Output stream #" + std::to_string(f) + "." + std::to_string(empty) + " (" +
                         MediaTypeName(oc->streams[empty]->codecpar->codec_type) + ")") +
          OutputFileMention(oc) +
          " received no packets: the start time lies at or past the end of what the "
          "source holds that can be decoded";
    } else if (e.WrittenPackets[f] == 0) {
      message = "Output file #" + std::to_string(f) + OutputFileMention(oc) +
                " received no packets: the source holds no frames that could be decoded";
    } else if (empty >= 0) {
      const char* type = MediaTypeName(oc->streams[empty]->codecpar->codec_type);
      message =
          "Output stream #" + std::to_string(f) + "." + std::to_string(empty) + " (" + type + ")" +
          OutputFileMention(oc) +
          (e.WrittenStreamPackets[f][empty] == 0 ? " received no packets"
                                                 : " received nothing but damaged packets") +
          ": the source holds no " +
          (oc->streams[empty]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? "audio" : "video") +
          " that could be decoded";
    } else {
      continue;
    }
    const std::string path = oc->url ? LocalOutputPath(oc->url) : std::string();
    if (oc->pb && !path.empty()) {
      CloseOutputUrl(&oc->pb);
      std::remove(path.c_str());
    }
    throw FFmpegException(message);
  }
}

// The output streams the input choice looks at: a join's current segment.
void ChoiceRange(const TCustomFFmpeg& e, const TRunTables& t, int current, int& first, int& last) {
  first = 0;
  last = int(t.OutputStreams.size());
  if (!e.JoinMode) return;
  first = current * t.SegmentSize;
  last = std::min(last, first + t.SegmentSize);
}

// Reads and processes packets until every input has ended, a limit is
// reached or a stop is requested. Gives the join segment it ended in.
int ReadAndProcess(TCustomFFmpeg& e, TRunTables& t) {
  e.TimerStart = ff.av_gettime_relative();
  TProgressClock progress{e.TimerStart};
  TPacketPtr packet(ff.av_packet_alloc());
  if (!packet) throw FFmpegException("av_malloc failed");
  AVPacket* pkt = packet.get();
  int current = 0;
  NoteReadingStarts(e, t);
  NoteCopiedStartsAtKeyframe(e, t);

  while (!e.StopRequested) {
    e.WaitWhilePaused();
    if (e.StopRequested) break;
    int first = 0, last = 0;
    ChoiceRange(e, t, current, first, last);
    if (LimitsNear(e, t, first, last))
      SettleEncoderWorkers(e, t);
    else if (ChoiceComparesFiles(e, t))
      SettleEncoderWorkers(e, t, true);
    double smallestOpts = 0;
    const int file = ChooseInputFile(e, t, current, smallestOpts);
    if (file < 0) break;
    if (double(e.RecordingTime) / 1000000 <= smallestOpts) break;
    if (e.LimitFileSize != 0 && OutputWritePosition(e.OutputFiles[0]) > e.LimitFileSize) break;

    AVFormatContext* ic = e.InputFiles[file].get();
    const int r = ff.av_read_frame(ic, pkt);
    if (r == AVERROR(EAGAIN) && !EndsOnTryAgain(ic)) continue;
    if (r < 0) {
      t.InputFiles[file].EofReached = 1;
      if (e.Shortest && !e.JoinMode) break;
      if (!e.JoinMode) continue;
      if (FinishJoinSegment(e, t, current)) break;
      continue;
    }
    NoteReadPacket(e, t, file, pkt);
    if (e.PacketDump) DumpPacket(e, ic, pkt);

    const InputFile& in = t.InputFiles[file];
    const int position = in.FirstStream + pkt->stream_index;
    // Streams that appeared after opening, and streams nobody uses, are dropped.
    if (pkt->stream_index < 0 || pkt->stream_index >= in.StreamCount ||
        t.InputStreams[position]->Discard) {
      ff.av_packet_unref(pkt);
      progress.Step(e, t);
      continue;
    }
    if (!(pkt->flags & AV_PKT_FLAG_CORRUPT)) t.InputStreams[position]->IntactPacketRead = true;
    CorrectTimestamps(e, t, file, pkt);
    if (!ProcessPacket(e, t, position, pkt)) {
      ff.av_packet_unref(pkt);
      DecodingFailed(e, *t.InputStreams[position]);
      continue;
    }
    ff.av_packet_unref(pkt);
    progress.Step(e, t);
  }
  return current;
}

}  // namespace

void RunTranscodeLoop(TCustomFFmpeg& e, TRunTables& t) {
  StartEncoderWorkers(e, t);
  try {
    const int segment = ReadAndProcess(e, t);
    FillJoinSegment(e, t, segment);
    DrainDecoders(e, t);
    DrainJoinFillers(e, t);
    SettleEncoderWorkers(e, t);
  } catch (...) {
    // A failure still ends the outputs: whatever was written stays readable.
    StopEncoderWorkers(t);
    WriteTrailers(e);
    throw;
  }
  StopEncoderWorkers(t);
  const std::string trailerFailure = WriteTrailers(e);
  PrintReport(e, t, true);
  CloseRunCodecs(e, t);
  if (!trailerFailure.empty()) throw FFmpegException(trailerFailure);
  if (e.StopRequested) return;
  RefuseEmptyOutputs(e, t);
  e.IncompleteSource = IncompleteSourceNote(e, t);
  if (!e.IncompleteSource.empty()) e.Log(EngineLevelInfo, e.IncompleteSource);
}

void CloseRunCodecs(TCustomFFmpeg& e, TRunTables& t) {
  t.ReleaseStatsInputs();
  const int encoders = e.JoinMode ? std::min(t.SegmentSize, int(t.OutputStreams.size()))
                                  : int(t.OutputStreams.size());
  for (int i = 0; i < encoders; ++i) {
    const OutputStream& ost = *t.OutputStreams[i];
    if (ost.EncodingNeeded)
      FreeListed(e.OpenEncoders, e.OutputCodecOwner(ost.FileIndex, ost.Index));
  }
  for (const auto& ist : t.InputStreams)
    if (ist->DecodingNeeded)
      FreeListed(e.OpenDecoders, e.InputCodecOwner(ist->FileIndex, ist->Index));
}
