// Packet processing: one demuxed packet of one input stream to every
// output stream it feeds (decoding, the stream's clock, volume, rate
// emulation, the start-time skip, then encoding or stream copy).
#pragma once

class TCustomFFmpeg;
struct AVPacket;
struct TRunTables;

// Processes pkt of the input stream at `position` of the input stream
// table; a null pkt drains that stream's decoder and then the encoders it
// feeds. False when decoding fails (the caller decides whether to go on);
// encoder, resampler and writer failures raise FFmpegException.
bool ProcessPacket(TCustomFFmpeg& e, TRunTables& t, int position, const AVPacket* pkt);

// Only the decoder of the stream at `position`: its remaining frames go
// out, the encoders stay open for more (join mode's seams).
bool DrainDecoder(TCustomFFmpeg& e, TRunTables& t, int position);
