// Events of a converter component. Each carries the task's index (-1 for
// no task); times are in ms except the presentation times (µs).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/bitmap.h"
#include "engine/core/engine_types.h"

using TBeforeHookEvent =
    std::function<void(int AIndex, std::int64_t APTS, THookAction& AHookAction)>;
using TCustomHookEvent = std::function<void(int AIndex, TBitmap& ABitmap, int AFrameNumber,
                                            std::int64_t APTS, bool& AUpdate, bool& AStopHook)>;
using TLogEvent = std::function<void(int AIndex, TLogLevel ALogLevel, const std::string& AMsg)>;
using TPreviewBitmapEvent =
    std::function<void(int AIndex, const TBitmap& ABitmap, int AFrameNumber, std::int64_t APTS)>;
using TProgressEvent =
    std::function<void(int AIndex, int AFrameNumber, int AFPS, int ACurrentDuration, float AQuality,
                       float ABitRate, std::int64_t ACurrentSize, int ATotalOutputDuration)>;
// AMessage: the error when AException; for a finished task the engine's
// note that its source was incomplete (TCustomFFmpeg::IncompleteSource),
// usually empty.
using TTerminateEvent =
    std::function<void(int AIndex, bool AFinished, bool AException, const std::string& AMessage)>;
