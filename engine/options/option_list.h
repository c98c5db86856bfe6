// Room engine/options: option-list text, the vocabulary and its dispatcher,
// value handlers, typed setters, target presets and scaler flags. It writes
// the engine's option state; it includes core, input and output (an option
// that adds an output stream), never a room above it (engine/README.md).
//
// Option-list text and the option dispatcher.
#pragma once

#include <string>

class TCustomFFmpeg;

// Applies an option-list text: lines of name=value. With newStreamPass false
// every line but "newvideo", "newaudio" and "newsubtitle" is dispatched; with
// true only those three. The first refused line ends the list (it raises);
// the lines before it stay applied.
void ApplyOptionList(TCustomFFmpeg& e, const std::string& text, bool newStreamPass);
// Dispatches one option through the vocabulary; unknown names go to
// SetCodecOption.
void SetOption(TCustomFFmpeg& e, const std::string& name, const std::string& value);
