// Writing the packets of one output stream, and taking encoded packets out
// of its encoder.
#pragma once

#include <cstdint>

class TCustomFFmpeg;
class TEncoderWorker;
struct AVCodecContext;
struct AVFrame;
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

// Takes every packet the encoder (or its worker) has ready and writes it: timestamps
// rescaled from the encoder's to the stream's time base, the size added to
// `byteCounter`. A failing encoder raises `failure`. Returns the bytes
// written.
std::int64_t WriteEncodedPackets(TCustomFFmpeg& e, OutputStream& ost, AVCodecContext* enc,
                                 std::int64_t& byteCounter, const char* failure);

// Sends `frame` (null: the end of input) to the stream's encoder: on its
// worker when it has one (the end of input then waits until the worker has
// encoded everything), else directly. The library's result code.
int SendToEncoder(OutputStream& ost, AVCodecContext* enc, const AVFrame* frame);

// Writes every packet the worker has ready, each through the stream that
// sent the frame which let it out, as WriteEncodedPackets does; a worker
// whose encoder failed raises `failure` after them. Returns the bytes.
std::int64_t WriteWorkerPackets(TCustomFFmpeg& e, TEncoderWorker& worker, std::int64_t& byteCounter,
                                const char* failure);

// The stream's current time in seconds (see OutputStream::CurrentPts).
double StreamCurrentTime(const OutputStream& ost);
