// Log levels: the owner's TLogLevel, the engine's scale (-1 quiet, 0 error,
// 1 information, 2 debug, 3 everything) and the libraries' AV_LOG_* values.
#pragma once

extern "C" {
#include <libavutil/log.h>
}

enum TLogLevel : int { llQuiet, llError, llInfo, llDebug, llAll };

// An engine level n is shown to the owner as TLogLevel n + 1, clamped.
constexpr TLogLevel EngineLevelToLogLevel(int level) {
  if (level < 0) return llQuiet;
  if (level > 3) return llAll;
  return TLogLevel(level + 1);
}

constexpr int LogLevelToEngineLevel(TLogLevel level) { return int(level) - 1; }

// The level to hand to av_log_set_level so that exactly the messages of
// engine level <= `level` pass; 2 admits both AV_LOG_VERBOSE and AV_LOG_DEBUG.
constexpr int EngineLevelToLibraryLevel(int level) {
  constexpr int table[] = {AV_LOG_QUIET, AV_LOG_ERROR, AV_LOG_INFO, AV_LOG_DEBUG, AV_LOG_TRACE};
  if (level < -1) level = -1;
  if (level > 3) level = 3;
  return table[level + 1];
}

// A library message level (possibly carrying AV_LOG_C colour bits, possibly
// shifted by a context's level offset) on the engine scale. Values between
// the named levels count as the more verbose neighbour.
constexpr int LibraryLevelToEngineLevel(int avLevel) {
  if (avLevel < 0) return -1;
  const int level = avLevel & 0xff;
  struct TBound {
    int upTo;
    int engineLevel;
  };
  constexpr TBound bounds[] = {
      {AV_LOG_ERROR, 0}, {AV_LOG_INFO, 1}, {AV_LOG_DEBUG, 2}};
  for (const TBound& b : bounds)
    if (level <= b.upTo) return b.engineLevel;
  return 3;
}
