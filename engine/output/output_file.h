// Room engine/output: output containers and their streams, the file they
// write, headers, the packet writer and the per-stream packet writing. It
// includes only core (engine/README.md).
//
// Creating an output container and its streams.
#pragma once

#include <string>

class TCustomFFmpeg;
struct AVFormatContext;

// Creates the next output from the option state and the opened inputs:
// checks the option combinations, chooses the container format, adds the
// video, audio and subtitle streams the format and the inputs call for
// (each with its encoder context, see output_streams.h) and prepares the
// file (output_target.h: an existing file is replaced only when the header
// is written). With join and more than one input, the one output receives
// every input in turn: OutputFiles gets one entry per input, all naming the
// same container. Returns OutputFileCount, or -1 with LastError set.
int OpenOutputFile(TCustomFFmpeg& e, const std::string& fileName, bool join);
// The same without join; false with LastError set when it fails.
bool OpenOutputFile(TCustomFFmpeg& e, const std::string& fileName);

// One more stream of the kind on output container oc, configured from the
// option state, which it consumes. Also the "newvideo", "newaudio" and
// "newsubtitle" options, on the last output file. Raise FFmpegException
// ("At least one output file must be specified" when oc is null).
void NewVideoStream(TCustomFFmpeg& e, AVFormatContext* oc);
void NewAudioStream(TCustomFFmpeg& e, AVFormatContext* oc);
void NewSubtitleStream(TCustomFFmpeg& e, AVFormatContext* oc);
