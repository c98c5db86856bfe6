// The fixed table of codec libraries the loader knows.
#pragma once

#include <span>

#include "libbinding/loader.h"

struct TFunctionSlot {
  const char* name;
  void** slot;
};

struct TLibraryItem {
  int id;
  const char* baseName;
  int majorVersion;             // from the headers built against; -1: none
  const char* versionFunction;  // nullptr: no version check
  std::span<const TFunctionSlot> functions;
};

const TLibraryItem& LibraryItem(int id);
// Dependency order: a library's own dependencies are loaded before it, so a
// folder holding a complete set is used whole.
extern const int LibraryLoadOrder[LibraryCount];
