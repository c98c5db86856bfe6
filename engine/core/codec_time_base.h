// The codec time base ("tbc") of a video stream.
//
// The libraries used to keep it in each stream's codec context; today that
// context is private to the format library. It is one tick of the codec's
// clock: a frame lasts ticks-per-frame ticks, so the time base is
// 1 / (frame rate x ticks per frame). Codecs that can code fields count two
// ticks per frame (25 fps MPEG-2 or H.264: 1/50).
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/rational.h>
}

struct AVFormatContext;
struct AVStream;

// 2 for the codecs whose decoders count in fields, else 1.
int TicksPerFrame(AVCodecID codecId);

// 1 / (frameRate x ticksPerFrame), reduced; {0, 1} when the rate is unknown.
AVRational CodecTimeBase(AVRational frameRate, int ticksPerFrame);

// The codec time base of an opened input stream: the frame rate the format
// library settled on for it (which prefers the decoder's own rate for field
// codecs) and the codec's ticks per frame. {0, 1} for non-video streams and
// when no rate is known.
AVRational StreamCodecTimeBase(AVFormatContext* context, AVStream* stream);
