// The one way packets leave the engine: the output stream's bitstream
// filters, then the container's interleaving writer.
#pragma once

#include <cstdint>

#include "engine/core/engine_options.h"

class TCustomFFmpeg;
struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;
struct AVStream;

// Runs the packet through the chain and writes what comes out to oc.
// encoder is the stream's encoder context, or null for a copied stream (its
// codec is then named "copy" in messages). A filter that fails is reported
// ("<filter> failed for stream <n>, codec <name>" with the library's reason):
// raised when ExitOnError is set, otherwise logged at the error level when
// OnLog is assigned; the packet then goes on unfiltered. A failing write
// raises. The packet is the caller's before the call and blank after it (its
// data went to the writer), so the caller may reuse it.
void WritePacket(TCustomFFmpeg& e, AVFormatContext* oc, AVPacket* packet,
                 const AVCodecContext* encoder, TBitstreamFilterChain& chain);

// Prepares the chain of stream st for its parameters and time base; st's
// parameters become those the last filter puts out. A filter that cannot
// work with them is reported as in WritePacket and left out of the chain.
void InitBitstreamFilters(TCustomFFmpeg& e, TBitstreamFilterChain& chain, AVStream* st,
                          const AVCodecContext* encoder);

// The chain of output entry `file`, stream `stream` (join-mode entries
// resolve to the first entry naming their container); null outside the table.
TBitstreamFilterChain* OutputBitstreamFilters(TCustomFFmpeg& e, int file, int stream);

// Packets output entry `file` received in the task's last run, summed over
// its streams (TCustomFFmpeg::WrittenStreamPackets keeps them per stream
// until the next Start): 0 means the file holds at most a header.
std::int64_t WrittenOutputPackets(const TCustomFFmpeg& e, int file);
