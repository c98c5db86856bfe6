// Room engine/video: pre-processing of decoded pictures, hooks, the filter
// graph, the video encoder, previews and bitmaps. It may call core,
// options, output, setup and transcode's packet and source-gap helpers.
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

// At the end of input: takes every delayed frame out of the video encoder
// of `ost` and writes it. Once per stream; in join mode only the stream of
// the last segment drains the encoder the segments share.
void DrainVideoEncoder(TCustomFFmpeg& e, TRunTables& t, OutputStream& ost);
