// What the muxers require of the timestamps of one output stream.
#pragma once

class TCustomFFmpeg;
struct AVCodecContext;
struct AVPacket;
struct OutputStream;

// Makes pkt's decode timestamp (in the stream's time base) follow the
// stream's previous one: strictly increasing for audio and video, never
// decreasing for the other kinds; the presentation timestamp moves with it
// so that it never precedes the decode timestamp. In containers that refuse
// negative timestamps, encoded audio whose encoder starts before zero is
// moved by that priming delay, so the muxer does not shift the other
// streams. The first correction of a stream is logged at level 1. No packet
// is dropped; one without a decode timestamp is left to the muxer. encoder
// is null for a copied stream.
void KeepDtsIncreasing(TCustomFFmpeg& e, OutputStream& ost, AVPacket* pkt,
                       const AVCodecContext* encoder);
