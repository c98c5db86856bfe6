// Room engine/input: opening input containers, demuxer options, and taking
// their streams into the option state. It may call core, options and setup.
//
// Opening an input container and taking its streams into the option state.
#pragma once

#include <string>

class TCustomFFmpeg;

// Opens the next input from the option state; false with LastError set
// when it cannot (nothing of the attempt stays open).
bool OpenInputFile(TCustomFFmpeg& e, const std::string& fileName);
