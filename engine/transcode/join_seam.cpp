// The seam between two inputs of a join: segment k of the output stream
// table takes its streams from input file k, and all segments share one
// container and one set of encoders.
#include <algorithm>
#include <cmath>

#include "engine/audio/audio_output.h"
#include "engine/core/custom_ffmpeg.h"
#include "engine/transcode/encoder_pipeline.h"
#include "engine/transcode/input_choice.h"
#include "engine/transcode/packet_processing.h"
#include "engine/video/video_output.h"
#include "engine/core/stream_contexts.h"
#include "engine/setup/stream_setup.h"
#include "libbinding/ffapi.h"

namespace {

// The end of a segment: the latest time its own streams reached.
double SegmentEnd(TCustomFFmpeg& e, const TRunTables& t, int begin, int end) {
  double latest = 0;
  for (int i = begin; i < end; ++i)
    if (!t.OutputStreams[i]->Filler)
      latest = std::max(latest, OutputStreamTime(e, *t.OutputStreams[i]));
  return latest;
}

// Whether another stream sharing the encoder of `ost` already drained it.
bool EncoderDrainedElsewhere(TCustomFFmpeg& e, const TRunTables& t, const OutputStream& ost) {
  const AVCodecContext* enc = EncoderContext(e, ost);
  for (const auto& other : t.OutputStreams)
    if (other.get() != &ost && other->EncodingNeeded && other->EncoderDrained &&
        EncoderContext(e, *other) == enc)
      return true;
  return false;
}

// The fillers of a segment, once its own streams are complete: silence
// and black pictures up to its end.
void FillSegment(TCustomFFmpeg& e, TRunTables& t, int begin, int end) {
  bool any = false;
  for (int i = begin; i < end; ++i) any = any || t.OutputStreams[i]->Filler;
  if (!any || e.StopRequested) return;
  SettleEncoderWorkers(e, t);
  const double until = std::min(SegmentEnd(e, t, begin, end), double(e.RecordingTime) / 1000000);
  for (int i = begin; i < end; ++i) {
    OutputStream& ost = *t.OutputStreams[i];
    // A drained encoder takes nothing more.
    if (!ost.Filler || !ost.EncodingNeeded || ost.EncoderDrained ||
        EncoderDrainedElsewhere(e, t, ost))
      continue;
    if (OutputMediaType(e, ost) == AVMEDIA_TYPE_AUDIO)
      FillAudioSilence(e, t, i, ost, until);
    else
      FillBlackPictures(e, t, ost, until);
  }
  SettleEncoderWorkers(e, t);
}

}  // namespace

void FillJoinSegment(TCustomFFmpeg& e, TRunTables& t, int current) {
  if (!e.JoinMode || t.SegmentSize <= 0) return;
  const int begin = current * t.SegmentSize;
  FillSegment(e, t, begin, std::min(int(t.OutputStreams.size()), begin + t.SegmentSize));
}

void DrainJoinFillers(TCustomFFmpeg& e, TRunTables& t) {
  if (!e.JoinMode || t.SegmentSize <= 0) return;
  const int count = int(t.OutputStreams.size());
  for (int i = std::max(0, count - t.SegmentSize); i < count; ++i) {
    OutputStream& ost = *t.OutputStreams[i];
    if (!ost.Filler || !ost.EncodingNeeded) continue;
    if (OutputMediaType(e, ost) == AVMEDIA_TYPE_AUDIO) {
      if (EncoderDrainedElsewhere(e, t, ost)) ost.EncoderDrained = true;
      DrainAudioEncoder(e, t, i, ost);
    } else {
      DrainVideoEncoder(e, t, ost);
    }
  }
}

bool FinishJoinSegment(TCustomFFmpeg& e, TRunTables& t, int& current) {
  const bool lastInput = current >= e.InputFileCount - 1;
  const InputFile& file = t.InputFiles[current];
  for (int p = file.FirstStream; p < file.FirstStream + file.StreamCount; ++p) {
    InputStream& ist = *t.InputStreams[p];
    if (!ist.DecodingNeeded) continue;
    // The encoders go on with the next input; only after the last one do
    // they give out what they hold back.
    if (lastInput)
      ProcessPacket(e, t, p, nullptr);
    else
      DrainDecoder(e, t, p);
    ff.avcodec_flush_buffers(DecoderContext(e, ist));
    ist.Flushed = 1;
  }
  // The next segment continues from what this one wrote: everything the
  // encoder threads still hold goes out first.
  SettleEncoderWorkers(e, t);

  const int segment = t.SegmentSize;
  const int count = int(t.OutputStreams.size());
  const int begin = current * segment, end = std::min(count, begin + segment);
  // The segment's last picture keeps its time before the next one starts
  // (the last segment's did so as its encoders were drained).
  if (!lastInput) {
    for (int i = begin; i < end; ++i) HoldLastPicture(e, t, *t.OutputStreams[i]);
    SettleEncoderWorkers(e, t);
  }
  FillSegment(e, t, begin, end);
  if (lastInput) DrainJoinFillers(e, t);
  for (int i = begin; i < end && i + segment < count; ++i) {
    OutputStream& from = *t.OutputStreams[i];
    OutputStream& to = *t.OutputStreams[i + segment];
    if (from.EncodingNeeded && OutputMediaType(e, from) == AVMEDIA_TYPE_AUDIO)
      CarryAudioFifo(e, t, from, to);
  }
  // Later segments continue the counters: all of them write the same streams.
  for (int i = begin + segment; i < count; ++i) {
    OutputStream& to = *t.OutputStreams[i];
    const OutputStream& from = *t.OutputStreams[i - segment];
    to.SyncOpts = from.SyncOpts;
    to.FrameNumber = from.FrameNumber;
    to.CurrentPts = from.CurrentPts;
    to.LastDts = from.LastDts;
    to.DtsCorrected = from.DtsCorrected;
    to.PrimingShift = from.PrimingShift;
  }
  double largest = 0;
  bool any = false;
  for (int i = begin; i < end && i + segment < count; ++i) {
    const double opts = OutputStreamTime(e, *t.OutputStreams[i]);
    if (!any || opts > largest) largest = opts;
    any = true;
  }
  if (lastInput) return true;
  e.InputTsOffsets[current + 1] += std::llrint(largest * 1000000);
  ++current;
  return false;
}
