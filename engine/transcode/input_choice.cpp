/*
 * Gives each output stream a time in seconds and picks the input file the loop reads next.
 * ChooseInputFile scans the output streams (in join mode only the current segment), keeping the
 * smallest input and output times and the file that owns the chosen one. Any stream at its frame
 * limit ends the search.
 */
#include "engine/transcode/input_choice.h"

#include <algorithm>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/stream_contexts.h"
#include "engine/output/stream_packets.h"
#include "engine/setup/stream_setup.h"
#include "libbinding/ffapi.h"

namespace {

// The search minimum starts above any time.
constexpr double kNoTime = 1e100;

// MaxFrames is indexed by media type; a type outside the table never reaches a limit.
bool ReachedMaxFrames(const TCustomFFmpeg& e, int type, const OutputStream& ost) {
  return type >= 0 && type < int(e.MaxFrames.size()) && ost.FrameNumber >= e.MaxFrames[type];
}

}  // namespace

double OutputStreamTime(TCustomFFmpeg& e, const OutputStream& ost) {
  const AVCodecContext* enc = EncoderContext(e, ost);
  if (OutputMediaType(e, ost) == AVMEDIA_TYPE_VIDEO)
    return double(ost.SyncOpts) * av_q2d(enc->time_base);
  return StreamCurrentTime(ost);
}

int ChooseInputFile(TCustomFFmpeg& e, TRunTables& t, int current, double& smallestOpts) {
  smallestOpts = kNoTime;
  double smallestIpts = kNoTime;
  int first = 0, last = int(t.OutputStreams.size());
  int chosen = -1;
  if (e.JoinMode) {
    // In join mode the answer stays `current` unless a frame limit ends the run.
    chosen = current;
    first = current * t.SegmentSize;
    last = std::min(last, first + t.SegmentSize);
  }
  for (int i = first; i < last; ++i) {
    const OutputStream& ost = *t.OutputStreams[i];
    const InputStream& ist = *t.InputStreams[ost.SourceIndex];
    const int type = OutputMediaType(e, ost);
    const double opts = OutputStreamTime(e, ost);
    if (e.JoinMode) {
      // A filler is written when its segment ends; until then it lags.
      if (!ost.Filler && opts < smallestOpts) smallestOpts = opts;
    } else if (!t.InputFiles[ist.FileIndex].EofReached) {
      const double ipts = double(ist.Pts);
      if (ipts < smallestIpts) {
        smallestIpts = ipts;
        // With InputSync the file of the earliest input timestamp wins; otherwise the earliest
        // output time does.
        if (e.InputSync) chosen = ist.FileIndex;
      }
      if (opts < smallestOpts) {
        smallestOpts = opts;
        if (!e.InputSync) chosen = ist.FileIndex;
      }
    }
    // Returns -1 at once, even when a file was already chosen.
    if (ReachedMaxFrames(e, type, ost)) return -1;
  }
  // -1 in normal mode when every input file has reached its end.
  return chosen;
}
