#include "engine/core/log_levels.h"

#include <atomic>

#include "engine/core/engine_types.h"
#include "libbinding/ffapi.h"
#include "libbinding/loader.h"

namespace {

// Indexed by engine level + 1.
constexpr int kLibraryLevels[] = {AV_LOG_QUIET, AV_LOG_ERROR, AV_LOG_INFO, AV_LOG_DEBUG,
                                  AV_LOG_TRACE};

// Upper bounds of the library ranges, in order, with the engine level each maps to.
struct TLevelBand {
  int upTo;
  int engineLevel;
};
constexpr TLevelBand kBands[] = {
    {AV_LOG_QUIET, EngineLevelQuiet},
    {AV_LOG_ERROR, EngineLevelError},
    {AV_LOG_INFO, EngineLevelInfo},
    {AV_LOG_DEBUG, EngineLevelDebug},
};

std::atomic<int> gLibraryLogLevel{EngineLevelInfo};

}  // namespace

int EngineToLibraryLogLevel(int engineLevel) {
  if (engineLevel < EngineLevelQuiet) engineLevel = EngineLevelQuiet;
  if (engineLevel > EngineLevelAll) engineLevel = EngineLevelAll;
  return kLibraryLevels[engineLevel + 1];
}

int LibraryToEngineLogLevel(int libraryLevel) {
  // Messages may carry colour bits above the level byte (AV_LOG_C).
  if (libraryLevel > 0) libraryLevel &= 0xff;
  for (const TLevelBand& band : kBands)
    if (libraryLevel <= band.upTo) return band.engineLevel;
  return EngineLevelAll;
}

void SetLibraryLogLevel(int engineLevel) {
  if (!TFFmpegLoader::Instance().IsLoaded(libAVUtil) || !ff.av_log_set_level ||
      !ff.av_log_get_level)
    return;
  ff.av_log_set_level(EngineToLibraryLogLevel(engineLevel));
  gLibraryLogLevel = LibraryToEngineLogLevel(ff.av_log_get_level());
}

int LibraryLogLevel() { return gLibraryLogLevel; }
