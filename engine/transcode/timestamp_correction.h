// Correction of a demuxed packet's timestamps before packet processing.
#pragma once

class TCustomFFmpeg;
struct AVPacket;
struct TRunTables;

// In order: the input file's offset, the stream's scale factor, and (for
// formats with discontinuous timestamps) absorbing a jump into the file's
// offset. pkt belongs to input file `file` and has a valid stream index.
void CorrectTimestamps(TCustomFFmpeg& e, TRunTables& t, int file, AVPacket* pkt);
