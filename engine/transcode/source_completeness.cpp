#include "engine/transcode/source_completeness.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/custom_ffmpeg.h"
#include "engine/setup/stream_setup.h"
#include "libbinding/ffapi.h"

namespace {

constexpr AVRational kMicroseconds{1, 1000000};

// How far a read may end before the declared duration and still count as
// complete: the larger of an absolute and a relative margin. Ordinary
// files end a frame or an encoder delay short of what they declare;
// measured over the shared sample files (../shared/media, 19 that
// convert): the AAC-in-MP4 sample 0.256 s short of 3.328 s (7.7 %), the
// FLV and the WMV-in-ASF 0.046 s, the MP3 with its Xing header 0.023 s,
// the rest 0.004 s or less; the AVI sample's video 2 of its 98 declared
// frames (0.08 s). The one file over the margin is the WMA-in-ASF
// fixture, which holds 0.6 s of the 2.6 s its header declares (13 kB kept
// of a longer file). A missing twentieth of a long file is clearly a cut.
constexpr double kCompleteMarginSeconds = 1.0;
constexpr double kCompleteMarginShare = 0.05;

bool DurationDeclared(const AVFormatContext* ic) {
  // A duration guessed from the size and the bit rate declares nothing:
  // it shrinks with the file.
  return ic->duration != AV_NOPTS_VALUE && ic->duration > 0 &&
         ic->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
}

// A video stream whose header counts its frames (AVI, MP4) and that gave
// clearly fewer: the frames it lacks, in seconds, with the two counts.
struct TFrameShortfall {
  double Seconds = 0;          // the frames it lacks
  double DeclaredSeconds = 0;  // the frames it declares
  std::int64_t Declared = 0, Read = 0;
};
TFrameShortfall FrameShortfall(const TRunTables& t, const InputFile& in) {
  TFrameShortfall worst;
  for (int p = in.FirstStream; p < in.FirstStream + in.StreamCount; ++p) {
    const InputStream& ist = *t.InputStreams[std::size_t(p)];
    const AVStream* st = ist.Stream;
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || st->nb_frames <= 0 ||
        st->avg_frame_rate.num <= 0 || st->avg_frame_rate.den <= 0)
      continue;
    const double frame = double(st->avg_frame_rate.den) / st->avg_frame_rate.num;
    const double seconds = double(st->nb_frames - ist.PacketsRead) * frame;
    if (seconds > worst.Seconds)
      worst = {seconds, double(st->nb_frames) * frame, st->nb_frames, ist.PacketsRead};
  }
  return worst;
}

std::string Note(int file, const AVFormatContext* ic, const char* format, auto... args) {
  char detail[256];
  std::snprintf(detail, sizeof detail, format, args...);
  return "Source #" + std::to_string(file) + " (" + (ic->url ? ic->url : "") +
         ") is incomplete: " + detail;
}

}  // namespace

void NoteReadingStarts(TCustomFFmpeg& e, TRunTables& t) {
  for (int f = 0; f < e.InputFileCount && f < int(t.InputFiles.size()); ++f) {
    const AVFormatContext* ic = e.InputFiles[f].get();
    t.InputFiles[f].ReadEnd = AV_NOPTS_VALUE;
    t.InputFiles[f].FirstReadTime = AV_NOPTS_VALUE;
    t.InputFiles[f].SizeAtStart = ic && ic->pb ? ff.avio_size(ic->pb) : -1;
  }
}

void NoteReadPacket(TCustomFFmpeg& e, TRunTables& t, int file, const AVPacket* pkt) {
  const AVFormatContext* ic = e.InputFiles[file].get();
  InputFile& in = t.InputFiles[file];
  if (pkt->stream_index < 0 || pkt->stream_index >= in.StreamCount) return;
  InputStream& ist = *t.InputStreams[std::size_t(in.FirstStream + pkt->stream_index)];
  ist.LastPacketCut = (pkt->flags & AV_PKT_FLAG_CORRUPT) != 0;
  ++ist.PacketsRead;
  const std::int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
  if (ts == AV_NOPTS_VALUE) return;
  const AVRational tb = ic->streams[pkt->stream_index]->time_base;
  const std::int64_t origin = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
  const std::int64_t start = ff.av_rescale_q(ts, tb, kMicroseconds) - origin;
  if (in.FirstReadTime == AV_NOPTS_VALUE) in.FirstReadTime = start;
  const std::int64_t end =
      ff.av_rescale_q(ts + std::max<std::int64_t>(pkt->duration, 0), tb, kMicroseconds) - origin;
  if (in.ReadEnd == AV_NOPTS_VALUE || end > in.ReadEnd) in.ReadEnd = end;
}

std::string IncompleteSourceNote(TCustomFFmpeg& e, const TRunTables& t) {
  for (int f = 0; f < e.InputFileCount && f < int(t.InputFiles.size()); ++f) {
    const InputFile& in = t.InputFiles[f];
    const AVFormatContext* ic = e.InputFiles[f].get();
    if (!ic || !in.EofReached) return {};  // a limit ended the run: nothing to compare
    if (ic->pb && in.SizeAtStart >= 0) {
      const std::int64_t size = ff.avio_size(ic->pb);
      if (size >= 0 && size != in.SizeAtStart)
        return Note(f, ic, "its size changed from %lld to %lld bytes while it was converted",
                    static_cast<long long>(in.SizeAtStart), static_cast<long long>(size));
    }
    bool cut = false;
    for (int p = in.FirstStream; p < in.FirstStream + in.StreamCount; ++p)
      cut = cut || t.InputStreams[std::size_t(p)]->LastPacketCut;
    const double read = in.ReadEnd == AV_NOPTS_VALUE ? 0.0 : double(in.ReadEnd) / 1000000;
    const double declared = DurationDeclared(ic) ? double(ic->duration) / 1000000 : -1;
    const TFrameShortfall frames = FrameShortfall(t, in);
    if (e.Verbose > 1) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "Source #%d: read to %.3f s of the %.3f s it declares; last packets %s; "
                    "%lld of %lld video frames",
                    f, read, declared, cut ? "cut" : "whole", static_cast<long long>(frames.Read),
                    static_cast<long long>(frames.Declared));
      e.Log(EngineLevelDebug, text);
    }
    // The demuxer read less than a stream's last packet announced: the
    // file stops in the middle of it.
    if (cut)
      return Note(f, ic, "it breaks off inside a packet at %.1f s (the file is cut short)", read);
    if (declared > 0) {
      const double margin = std::max(kCompleteMarginSeconds, declared * kCompleteMarginShare);
      if (declared - read > margin)
        return Note(f, ic, "it ends at %.1f s of the %.1f s its header declares", read, declared);
    }
    // Some demuxers set the duration from what they find when the index is
    // gone with the file's end; the frame count of the header remains. It
    // counts from the file's start, so only a read from there compares.
    const bool fromStart = in.FirstReadTime != AV_NOPTS_VALUE &&
                           double(in.FirstReadTime) / 1000000 < kCompleteMarginSeconds;
    if (frames.Declared > 0 && fromStart) {
      const double margin =
          std::max(kCompleteMarginSeconds, frames.DeclaredSeconds * kCompleteMarginShare);
      if (frames.Seconds > margin)
        return Note(f, ic, "it holds %lld of the %lld video frames its header declares",
                    static_cast<long long>(frames.Read), static_cast<long long>(frames.Declared));
    }
  }
  return {};
}
