// Gaps in a source's clock that the audio and video sync may fill, and the
// larger ones they must not: a timestamp that jumps by hours in a damaged
// source would otherwise make an output of hours of repeated pictures or
// silence from a file of seconds.
#pragma once

struct InputStream;
struct OutputStream;
class TCustomFFmpeg;

// The longest gap between an output stream's own time and its sync input's
// clock that the sync fills (repeating pictures, inserting silence) or
// closes by dropping. A real pause in a source (a still picture held, a
// late audio start) stays well below it, and it matches the engine's
// default threshold for timestamp discontinuities (DtsDeltaThreshold).
inline constexpr double kLongestFilledGapSeconds = 10.0;

// The sync input's clock for ost in seconds from the start time, minus the
// gaps absorbed so far. A gap to outputSeconds (the stream's own time) wider
// than kLongestFilledGapSeconds is taken as a discontinuity: it is absorbed
// into ost.SourceGapShift, so the stream goes on from its own time, and
// logged once per stream.
double SyncClockSeconds(TCustomFFmpeg& e, OutputStream& ost, const InputStream& sync,
                        double outputSeconds);
