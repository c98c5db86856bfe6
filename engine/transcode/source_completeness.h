// Whether a run read all that its sources declare. A source cut short (a
// download that stopped, a copy still in progress, a file truncated while
// it was converted) converts without an error up to where it ends; the run
// then finishes with a note that says so instead of passing for complete.
#pragma once

#include <string>

class TCustomFFmpeg;
struct AVPacket;
struct TRunTables;

// Read end and size at the start of reading, per input (InputFile fields).
void NoteReadingStarts(TCustomFFmpeg& e, TRunTables& t);
// The end of a packet just read from input `file`, before any correction.
void NoteReadPacket(TCustomFFmpeg& e, TRunTables& t, int file, const AVPacket* pkt);

// After a run that read every input to its end: the note for the first
// input that ended clearly before the duration its header declares, or
// whose size changed while it was read; empty when none did. English, as
// the engine's messages are; "Source #<n> (<file>) is incomplete: ..." .
std::string IncompleteSourceNote(TCustomFFmpeg& e, const TRunTables& t);
