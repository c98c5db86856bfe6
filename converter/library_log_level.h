// The libraries' current log level on the engine scale.
//
// Header-only on purpose: the engine sets the level too (its "v" option and
// SetLogLevel) and must not link against the converter library, which sits
// above it.
#pragma once

#include <atomic>

#include "converter/log_level.h"
#include "libbinding/ffapi.h"
#include "libbinding/loader.h"

namespace log_routing_detail {
// Read by the library log callback on every thread; 1 until the libraries
// report otherwise.
inline std::atomic<int> libraryLogLevel{1};
}  // namespace log_routing_detail

// The level last read back from the libraries; library messages above it are
// not routed.
inline int LibraryLogLevel() {
  return log_routing_detail::libraryLogLevel.load(std::memory_order_relaxed);
}

// Sets the libraries' level (engine scale) and keeps what they report back.
// Does nothing while avutil is not loaded.
inline void SetLibraryLogLevel(int level) {
  if (!TFFmpegLoader::Instance().IsLoaded(libAVUtil) || !ff.av_log_set_level ||
      !ff.av_log_get_level)
    return;
  ff.av_log_set_level(EngineLevelToLibraryLevel(level));
  log_routing_detail::libraryLogLevel.store(LibraryLevelToEngineLevel(ff.av_log_get_level()),
                                            std::memory_order_relaxed);
}
