// Outputs written beside their target under a hidden temporary name and
// moved to the target only when the conversion finished, so a failed or
// stopped conversion never destroys a file that was there before.
//
// A temporary file is made by this process (never through a link), and an
// exclusive flock on a descriptor kept open until the file is kept or
// discarded says that a live run writes it. A temporary that nobody holds is
// the leftover of a killed run; the next run into its folder removes it.
// The functions may be called from any thread.
#pragma once

#include <string>

// The local file behind an output name (a plain path or a "file:" name);
// empty for names of other protocols. The codec libraries must be loaded.
std::string LocalOutputName(const std::string& name);

// True for a local output the muxer writes as one file of that name: it can
// be written under another name and moved. Image sequences (a muxer that
// opens its files itself, with a number pattern such as "%03d" in the name),
// muxers that write no file of that name and other protocols are written
// directly. A "%" anywhere else is a plain character. `format` is a forced
// muxer name ("f"); empty: the one the name's extension chooses. The codec
// libraries must be loaded.
bool WritesThroughTemporaryFile(const std::string& target, const std::string& format = {});

// ".<name>.qvpart-<8 hex digits><extension>" in the target's folder, in the
// target's form (a "file:" name stays one), made now as an empty file of
// this process and locked until it is kept or discarded. The extension is
// kept, so the container chosen by the name stays the same; the name is
// shortened to fit the system's limit. When the file cannot be made (an
// unwritable folder) the name is still returned, so opening it fails with
// the system's reason.
std::string TemporaryOutputName(const std::string& target);

// True when the file-name part has exactly the form TemporaryOutputName
// gives.
bool IsTemporaryOutputName(const std::string& fileName);

// Removes the temporary files in `folder` that no live process holds (a
// killed or crashed run left them) and nothing else; returns how many.
int RemoveStaleTemporaries(const std::string& folder);

// The text with every mention of the temporary file named as its target,
// so that messages speak of the file the user knows.
std::string WithTargetName(std::string text, const std::string& temporary,
                           const std::string& target);

struct TKeptOutput {
  bool Ok = false;
  std::string Path;    // where the output is now (a local path); empty when nothing is kept
  std::string Reason;  // the system's reason when Ok is false
};

inline constexpr std::string_view kPartialMarker = "(未完成";

// A finished conversion: the temporary file becomes the target. An
// existing target (a link too: the link is replaced, never followed) is
// replaced only when replaceExisting (the user chose to overwrite a file
// that was there before the run); otherwise a target that appeared
// meanwhile is kept and the output gets the next free "(New_n)" name. A
// missing or empty temporary file is no result.
TKeptOutput KeepFinishedOutput(const std::string& temporary, const std::string& target,
                               bool replaceExisting);

// A stopped conversion: a temporary file that received frames or samples
// (holdsFrames: the run wrote packets to it) is kept as
// "<name>(未完成)<extension>", or the next free "(未完成_n)" name, never
// under the target's name; one holding at most a header is removed. Never
// replaces a file.
TKeptOutput KeepPartialOutput(const std::string& temporary, const std::string& target,
                              bool holdsFrames);

// A failed conversion: the temporary file is removed.
void DiscardOutput(const std::string& temporary);
