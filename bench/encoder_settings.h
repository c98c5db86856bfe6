// A one-line description of the codec settings that decide a conversion's
// cost, so that two pipelines can be checked to do the same work.
#pragma once

#include <string>

struct AVCodecContext;

// Any context may be null. Encoders: name, bit rate, group size, pixel or
// sample format, rate, channels, threads; decoders: name and threads.
std::string DescribeCodecs(const AVCodecContext* videoEncoder, const AVCodecContext* audioEncoder,
                           const AVCodecContext* videoDecoder, const AVCodecContext* audioDecoder);
