// The owner's TLogLevel against the engine's scale (-1 quiet, 0 error,
// 1 information, 2 debug, 3 everything). The crossing to the libraries'
// AV_LOG_* values is engine/core/log_levels.h.
#pragma once

#include "engine/core/engine_types.h"
#include "engine/core/log_levels.h"

// An engine level n is shown to the owner as TLogLevel n + 1, clamped.
constexpr TLogLevel EngineLevelToLogLevel(int level) {
  if (level < 0) return llQuiet;
  if (level > 3) return llAll;
  return TLogLevel(level + 1);
}

constexpr int LogLevelToEngineLevel(TLogLevel level) { return int(level) - 1; }
