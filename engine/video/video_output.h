// Room engine/video: pre-processing of decoded pictures, views, the filter
// graph, the video encoder and its statistics, previews. It includes core,
// input, output and options, never audio, setup or transcode
// (engine/README.md).
//
// The video path: frame pre-processing right after decoding, and the video
// output step of one output stream.
#pragma once

struct AVFrame;
class TCustomFFmpeg;
struct TRunTables;
struct InputStream;
struct OutputStream;

// Deinterlacing, the custom hook, the before-hook, time ranges and the hook
// modules, on a decoded picture of input stream `ist`. The picture's planes
// may afterwards point into the engine's hook buffer.
void PreProcessPicture(TCustomFFmpeg& e, InputStream& ist, AVFrame* picture);

// Frame dropping and duplication against the clock, crop, scale, pad,
// encoding, preview, two-pass statistics and writing, for output stream
// `ost` fed by `ist`. `inputQuality` is the decoded picture's quality (used
// with "sameq"). Returns the size of the last packet the encoder gave for
// the picture, 0 when it gave none. Raises FFmpegException ("Video encoding
// failed", a picture that does not fit the stream's set-up, …).
int DoVideoOut(TCustomFFmpeg& e, TRunTables& t, OutputStream& ost, InputStream& ist,
               AVFrame* picture, float inputQuality);

// At the end of the input of `ost`, before its encoder is drained: shows
// the last picture encoded for the rest of its duration; a still (one
// picture), and any last picture in a container that keeps sound only
// beside pictures, until the end of the sound from the same source when
// that is later (not with "shortest"). Within the recording time and the
// frame limit. Fixed-rate outputs get copies at the output rate,
// variable-rate ones one copy at the end (and containers that store no
// picture durations a closing copy). The caller settles the sound
// encoders' workers first, so their time counts everything encoded. Once
// per picture kept.
void HoldLastPicture(TCustomFFmpeg& e, TRunTables& t, OutputStream& ost);

// Black pictures for output stream `ost` from its frame counter up to
// `until` seconds of the output clock (a join input without pictures), at
// the output rate, or one where times follow the clock.
void FillBlackPictures(TCustomFFmpeg& e, TRunTables& t, OutputStream& ost, double until);

// At the end of input: takes every delayed frame out of the video encoder
// of `ost` and writes it. Once per stream; in join mode only the stream of
// the last segment drains the encoder the segments share.
void DrainVideoEncoder(TCustomFFmpeg& e, TRunTables& t, OutputStream& ost);
