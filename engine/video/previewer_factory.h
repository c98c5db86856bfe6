// Where the engine gets its live preview windows from. The user interface
// installs a factory once; without one, the Preview bit shows nothing.
#pragma once

#include <functional>
#include <memory>

#include "engine/core/frame_previewer.h"

using TFramePreviewerFactory = std::function<std::unique_ptr<TFramePreviewer>()>;

// Process-wide; an empty function removes the factory.
void SetFramePreviewerFactory(TFramePreviewerFactory factory);
bool HasFramePreviewerFactory();
// A new previewer from the installed factory, null when none is installed.
std::unique_ptr<TFramePreviewer> MakeFramePreviewer();
