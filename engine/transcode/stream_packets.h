// Writing the packets of one output stream, and taking encoded packets out
// of its encoder.
#pragma once

#include <cstdint>

class TCustomFFmpeg;
struct AVCodecContext;
struct AVPacket;
struct OutputStream;

// The stream's reusable packet (made on first use).
AVPacket* StreamPacket(OutputStream& ost);

// Gives pkt (timestamps already in the stream's time base) the stream's
// index, notes the stream's current time and hands it to the packet
// writer with the stream's bitstream filters. pkt is blank afterwards.
// encoder is null for a copied stream.
void WriteStreamPacket(TCustomFFmpeg& e, OutputStream& ost, AVPacket* pkt,
                       const AVCodecContext* encoder);

// Takes every packet the encoder has ready and writes it: timestamps
// rescaled from the encoder's to the stream's time base, the size added to
// `byteCounter`. A failing encoder raises `failure`. Returns the bytes
// written.
std::int64_t WriteEncodedPackets(TCustomFFmpeg& e, OutputStream& ost, AVCodecContext* enc,
                                 std::int64_t& byteCounter, const char* failure);

// The stream's current time in seconds (see OutputStream::CurrentPts).
double StreamCurrentTime(const OutputStream& ost);
