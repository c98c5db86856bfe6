// Video hook modules: plug-in libraries that process decoded pictures in
// place through three C entry points.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/bitmap_context.h"

extern "C" {
// Optional when a module is given no arguments; 0 on success.
using THookConfigureFn = int (*)(void** context, int argc, char* argv[]);
// Required; may change the picture's pixels in place. pts in microseconds.
using THookProcessFn = void (*)(void* context, TPicture* picture, int pixFmt, int width, int height,
                                std::int64_t pts);
// Optional.
using THookReleaseFn = void (*)(void* context);
}

// One loaded module in the engine's hook list.
struct THookEntry {
  THookConfigureFn Configure = nullptr;
  THookProcessFn Process = nullptr;
  THookReleaseFn Release = nullptr;
  void* Context = nullptr;  // owned by the module
};

// A time window for the hook modules, microseconds, inclusive.
struct THookTimeRange {
  std::int64_t Start = 0;
  std::int64_t End = 0;
};

// The "vhook" argument vector holds at most this many words, the module's
// file name included.
constexpr int MaxHookWords = 64;

// Loads the module named by argv[0] (once per process: a name loaded before
// is reused; a name with a "/" is a path, relative to the current folder,
// any other name is found by the dynamic loader's search), looks up its
// Configure, Process and Release entry points, configures it with the
// argument vector and appends it to `modules`. Results: 0 added, -2 no
// arguments or a required entry point missing, -1 the module cannot be
// loaded, -12 no memory for the entry, -22 Configure refused the arguments.
// Failures are written to the libraries' log.
int AddHookModule(std::vector<THookEntry>& modules, int argc, char* argv[]);

// Calls Release of every entry that has one and empties the list; the
// module files stay loaded for the process.
void ReleaseHookModules(std::vector<THookEntry>& modules);
