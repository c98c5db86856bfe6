// Room engine/audio: decoded audio, synchronisation, resampling and the
// audio encoding step. It includes core, input, output and options, never
// video, setup or transcode (engine/README.md).
//
// The audio output step: synchronisation, resampling and format
// conversion to the encoder's format, the sample FIFO and the encoder.
#pragma once

#include <cstdint>

class TCustomFFmpeg;
struct InputStream;
struct OutputStream;
struct TRunTables;

// Encodes `size` bytes of intermediate audio (packed signed 16-bit at the
// decoder's rate and channels of `ist`) for output stream `ost` at
// `position` of the output stream table. Raises FFmpegException on an
// encoder or resampler failure.
void DoAudioOut(TCustomFFmpeg& e, TRunTables& t, int position, OutputStream& ost, InputStream& ist,
                const std::uint8_t* buf, int size);

// At the end of input: the resampler's last samples, the FIFO's content
// (a short last frame where the encoder takes one) and the encoder's
// delayed packets. Encoders that code every frame at once (PCM) have no
// delayed packets and are not asked for them.
void DrainAudioEncoder(TCustomFFmpeg& e, TRunTables& t, int position, OutputStream& ost);

// At a join seam: moves the samples waiting in `from` (in its resampler
// and its FIFO) to `to`, which continues on the same encoder.
void CarryAudioFifo(TCustomFFmpeg& e, TRunTables& t, OutputStream& from, OutputStream& to);

// Silence for output stream `ost` at `position` from what it has encoded
// or queued up to `until` seconds of the output clock (a join input
// without sound). Whole frames are encoded; the rest waits in the FIFO.
void FillAudioSilence(TCustomFFmpeg& e, TRunTables& t, int position, OutputStream& ost,
                      double until);

// Silence, dropped samples or drift compensation keeping the audio of
// `ost` in step with its sync input; works on the intermediate bytes
// (`buf`, `size` may be replaced). False when no samples remain.
bool SynchroniseAudio(TCustomFFmpeg& e, OutputStream& ost, InputStream& ist,
                      const std::uint8_t*& buf, int& size);
