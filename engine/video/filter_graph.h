// The video filter graph between a decoder and a video encoder.
//
// A buffer source "src" receives decoded pictures (times in µs), a "scale"
// filter follows when the encoder's size asks for one, then the user's
// description (VideoFilters), and a "buffersink" "out" restricted to the
// encoder's one pixel format. The graph belongs to the input stream that
// feeds the output stream.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

class TCustomFFmpeg;
struct AVFrame;
struct InputStream;
struct OutputStream;

// Builds the graph for ost, fed by ist. 0 on success; the encoder's width
// and height then follow the picture size the graph delivers plus the pads.
// -1 on failure, with LastError set for the refused combinations (crop
// options with filters; pads with a description that resizes) and left
// alone when a library step fails.
int SetupFilterGraph(TCustomFFmpeg& e, OutputStream& ost, InputStream& ist);

// Hands one decoded picture to ist's graph, at pts (µs) with the given
// sample aspect ratio. The picture is referenced (or copied when it owns
// no buffers), never taken. Returns the library's result (negative on error).
int PushPicture(InputStream& ist, const AVFrame* picture, std::int64_t pts,
                AVRational sampleAspectRatio);

// Takes the next picture the graph can deliver: true with FilterPicture
// holding it (HasFilterFrame set), its time in ist.Pts (µs), and frame made
// a reference to it (any previous content of frame is released). False when
// the graph has nothing to deliver now, or on error.
bool FetchFilteredPicture(InputStream& ist, AVFrame* frame);

// Lets go of the picture the last fetch delivered, once its outputs used it.
void ReleaseFilteredPicture(InputStream& ist);
