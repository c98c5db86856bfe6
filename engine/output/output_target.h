// The file an output container writes, and when an existing file is replaced.
//
// Creating an output only prepares it: a local file is neither made nor
// changed until the engine writes the output's header, so an output that is
// created and then dropped (a test of the settings, a cancelled queue)
// creates and destroys nothing. A link at the output's name is never
// followed: writing the header replaces the link itself, as it replaces a
// file. Whether a name that is taken may be used at all is the caller's
// decision.
#pragma once

#include <cstdint>
#include <string>

class TCustomFFmpeg;
struct AVDictionary;
struct AVFormatContext;

// " (<the file oc writes>)" to name the file in a message; empty without one.
std::string OutputFileMention(const AVFormatContext* oc);

// True when both names are local paths of one existing file.
bool SameLocalFile(const std::string& libraryNameA, const std::string& libraryNameB);

// Makes the files oc's muxer opens by itself (picture sequences, segments)
// refuse a link at their name instead of writing through it.
void GuardMuxerOpens(AVFormatContext* oc);

// Prepares oc's byte stream (nothing for formats without a file): a local
// file is only checked now (an existing one must be writable, a new one needs
// a writable folder) and made or replaced by WriteOutputHeader; other
// protocols are opened now. 0 or a negative library code.
int OpenOutputTarget(AVFormatContext* oc);

// How far oc has written its byte stream (0 without one).
std::int64_t OutputWritePosition(AVFormatContext* oc);

// True when oc's byte stream is still to be opened by WriteOutputHeader.
bool OutputTargetPending(const AVFormatContext* oc);

// Writes the header of output entry `file`: opens the pending byte stream
// (this replaces an existing file or link, never following a link), initialises the bitstream
// filters of its streams from their parameters and hands `options` to the library's header writing.
// Streams must have their parameters and time bases by then. Returns the library's result (negative
// on failure); a failing filter raises as WritePacket's do when ExitOnError is set.
int WriteOutputHeader(TCustomFFmpeg& e, int file, AVDictionary** options);
