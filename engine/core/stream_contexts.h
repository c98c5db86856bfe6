// The codec contexts behind the entries of the per-run stream tables.
#pragma once

class TCustomFFmpeg;
struct AVCodecContext;
struct InputStream;
struct OutputStream;

// The decoder context opening the input made for the stream, and the
// encoder context output creation made (join-mode segments share the first
// segment's). Raise FFmpegException when there is none.
AVCodecContext* DecoderContext(TCustomFFmpeg& e, const InputStream& ist);
AVCodecContext* EncoderContext(TCustomFFmpeg& e, const OutputStream& ost);

// The output stream's media type (from its codec context).
int OutputMediaType(TCustomFFmpeg& e, const OutputStream& ost);
