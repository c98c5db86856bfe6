// Whether the decoders of the input streams open, so that a stream this
// build cannot decode is left out of the output instead of failing the run.
#pragma once

#include <string>

class TCustomFFmpeg;
struct AVStream;

// Empty when the decoder of input file `file`'s stream `stream` (the forced
// one of its slot, else the library's) opens for the stream's parameters;
// otherwise why not. Opens a throwaway context under the codec lock.
std::string DecoderRefusal(const TCustomFFmpeg& e, int file, int stream);

// True when some stream of that media type in the inputs can be decoded
// (a join fills the inputs without one). Every one that cannot is named in a level-0
// line as left out; with none left, the caller leaves that kind out of the
// output, as if it had been switched off.
bool KeepDecodableStreams(TCustomFFmpeg& e, int mediaType);
