// Outputs written beside their target under a hidden temporary name and
// moved to the target only when the conversion finished, so a failed or
// stopped conversion never destroys a file that was there before.
#pragma once

#include <string>

// A local file name without a number pattern ("%d"): such a target can be
// written under another name and moved. Other targets (URLs, image
// sequences) are written directly.
bool WritesThroughTemporaryFile(const std::string& target);

// ".<name>.qvpart-<8 hex digits><extension>" in the target's folder, a name
// no file has now. The extension is kept, so the container chosen by the
// name stays the same; the name is shortened to fit the system's limit.
std::string TemporaryOutputName(const std::string& target);

// The text with every mention of the temporary file named as its target,
// so that messages speak of the file the user knows.
std::string WithTargetName(std::string text, const std::string& temporary,
                           const std::string& target);

struct TKeptOutput {
  bool Ok = false;
  std::string Path;    // where the output is now; empty when nothing is kept
  std::string Reason;  // the system's reason when Ok is false
};

// A finished conversion: the temporary file becomes the target. An
// existing target is replaced only when replaceExisting (the user chose
// to overwrite a file that was there before the run); otherwise a target
// that appeared meanwhile is kept and the output gets the next free
// "(New_n)" name. A missing or empty temporary file is no result.
TKeptOutput KeepFinishedOutput(const std::string& temporary, const std::string& target,
                               bool replaceExisting);

// A stopped conversion: a temporary file with content is kept under the
// target's name when that is free, else under the next free "(New_n)"
// name; an empty one is removed. Never replaces a file.
TKeptOutput KeepPartialOutput(const std::string& temporary, const std::string& target);

// A failed conversion: the temporary file is removed.
void DiscardOutput(const std::string& temporary);
