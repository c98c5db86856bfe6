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
#include "engine/setup/stream_contexts.h"
#include "engine/setup/stream_setup.h"
#include "libbinding/ffapi.h"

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
