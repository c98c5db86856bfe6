// Room engine/input: opening input containers, demuxer options, taking
// their streams into the option state, and the gaps a source's clock may
// jump. It includes only core (engine/README.md).
//
// Opening an input container and taking its streams into the option state.
#pragma once

#include <string>

class TCustomFFmpeg;

// Opens the next input from the option state; false with LastError set
// when it cannot (nothing of the attempt stays open).
bool OpenInputFile(TCustomFFmpeg& e, const std::string& fileName);
