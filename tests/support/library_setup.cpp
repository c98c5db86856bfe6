/*
 * Loads the required codec libraries through the shared loader; once they are all loaded, later
 * calls return at once.
 */
#include "tests/support/library_setup.h"

#include <stdexcept>

#include "libbinding/loader.h"

void EnsureLibrariesLoaded() {
  TFFmpegLoader& loader = TFFmpegLoader::Instance();
  if (loader.AllLoaded(RequiredLibraries)) return;
  if (!loader.LoadLibraries(RequiredLibraries))
    throw std::runtime_error("The codec libraries could not be loaded: " + loader.LastError());
}
