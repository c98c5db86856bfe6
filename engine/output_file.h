// Creating an output container and its streams.
#pragma once

#include <string>

class TCustomFFmpeg;
struct AVFormatContext;

// Creates the next output from the option state; false with LastError set
// when it cannot.
bool OpenOutputFile(TCustomFFmpeg& e, const std::string& fileName);

// "newvideo", "newaudio", "newsubtitle": one more stream of the kind on the
// last output file, from the current option state. Raises FFmpegException
// when there is no output file yet.
void NewVideoStream(TCustomFFmpeg& e, AVFormatContext* oc);
void NewAudioStream(TCustomFFmpeg& e, AVFormatContext* oc);
void NewSubtitleStream(TCustomFFmpeg& e, AVFormatContext* oc);
