// Owning pointers for the library objects the engine holds: the tree's one
// set of deleters (libbinding/av_handles.h), seen from the engine.
#pragma once

#include "libbinding/av_handles.h"
