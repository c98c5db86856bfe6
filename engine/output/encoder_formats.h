// Picture and sample parameters an encoder accepts.
//
// The engine asks for the source's (or the user's) values; an encoder that
// lists what it supports gets the nearest thing it can open with.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

// The requested format when the encoder lists it (or lists nothing), else
// the first one it lists. Encoders that code full-range pictures only
// (MJPEG) get the full-range twin of a limited-range YUV request.
AVPixelFormat ChooseEncoderPixelFormat(const AVCodec* codec, int requested);

// The requested format when listed (or nothing is listed), else the first listed.
AVSampleFormat ChooseEncoderSampleFormat(const AVCodec* codec, int requested);

// The requested rate when listed (or nothing is listed), else the listed
// rate closest to it.
int ChooseEncoderSampleRate(const AVCodec* codec, int requested);

// The layout from the mask when it has `channels` channels, else the
// default one for that count; an encoder that lists layouts and lacks that
// one gets the first listed layout with the same channel count, or, with
// no such layout, the listed one with the most channels below that count
// (sound mixed down: MP2 and MP3 take stereo at most), or the fewest above.
void ChooseEncoderChannelLayout(const AVCodec* codec, std::int64_t mask, int channels,
                                AVChannelLayout* layout);

// The requested rate, or, when the rate is not forced, the nearest one the
// encoder can code: from its list of rates where it has one, otherwise a
// fraction whose terms fit its time-base limit (65535 for MPEG-4 Part 2).
AVRational ChooseEncoderFrameRate(const AVCodec* codec, AVRational requested, bool forced);
