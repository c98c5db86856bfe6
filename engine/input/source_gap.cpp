/*
 * Turns a sync input's timestamp, in microseconds after StartTime, into seconds for one output
 * stream. A jump wider than kLongestFilledGapSeconds is absorbed into that stream's
 * SourceGapShift, and the first such jump is logged.
 */
#include "engine/input/source_gap.h"

#include <cmath>
#include <cstdio>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/run_tables.h"

double SyncClockSeconds(TCustomFFmpeg& e, OutputStream& ost, const InputStream& sync,
                        double outputSeconds) {
  const double clock = double(sync.Pts - e.StartTime) / 1000000 - ost.SourceGapShift;
  const double gap = clock - outputSeconds;
  if (std::fabs(gap) <= kLongestFilledGapSeconds) return clock;
  ost.SourceGapShift += gap;
  if (!ost.SourceGapLogged) {
    ost.SourceGapLogged = true;
    char text[256];
    std::snprintf(text, sizeof text,
                  "Output stream #%d.%d: the source's time jumps by %.1f s at %.1f s; taken as a "
                  "discontinuity, not filled (the sync fills gaps of up to %.0f s)",
                  ost.FileIndex, ost.Index, gap, outputSeconds, kLongestFilledGapSeconds);
    e.Log(EngineLevelInfo, text);
  }
  // Equals outputSeconds once a gap is absorbed. Example: a clock of 3610 s against 10 s of output
  // gives a gap of 3600, the shift grows by 3600, and 10 is returned.
  return clock - gap;
}
