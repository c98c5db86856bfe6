/*
 * Loads the opencore AMR-NB library with dlopen and binds its three encoder entry points. It
 * returns the bound library, or null with a message in error.
 */
#include "engine/core/opencore_amrnb_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "libbinding/loader.h"

namespace {

// The folder's copy is used only if it exists as a regular file; otherwise the bare name lets the
// dynamic loader search for it.
std::string LibraryPath() {
  std::string folder = TFFmpegLoader::Instance().LibraryPath();
  if (folder.empty()) return TOpencoreAmrNbLibrary::FileName;
  if (folder.back() != '/') folder += '/';
  std::string path = folder + TOpencoreAmrNbLibrary::FileName;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  return TOpencoreAmrNbLibrary::FileName;
}

std::string DlErrorText() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

}  // namespace

void TOpencoreAmrNbLibrary::THandleDeleter::operator()(void* handle) const { dlclose(handle); }

std::unique_ptr<TOpencoreAmrNbLibrary> TOpencoreAmrNbLibrary::Load(std::string& error) {
  const std::string path = LibraryPath();
  auto library = std::unique_ptr<TOpencoreAmrNbLibrary>(new TOpencoreAmrNbLibrary);
  // Clears any earlier dlerror so that a failure message belongs to this call.
  dlerror();
  library->handle_.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!library->handle_) {
    error = "Load library " + path + " error: " + DlErrorText();
    return nullptr;
  }
  struct TEntry {
    const char* name;
    void** slot;
  };
  const TEntry entries[] = {
      {"Encoder_Interface_init", reinterpret_cast<void**>(&library->encoderInit)},
      {"Encoder_Interface_exit", reinterpret_cast<void**>(&library->encoderExit)},
      {"Encoder_Interface_Encode", reinterpret_cast<void**>(&library->encoderEncode)},
  };
  // Any missing symbol fails the whole load; destroying library then closes the handle through
  // THandleDeleter.
  for (const TEntry& entry : entries) {
    dlerror();
    *entry.slot = dlsym(library->handle_.get(), entry.name);
    if (!*entry.slot) {
      // The message names FileName, not the full path that was loaded.
      error =
          std::string("Load function ") + entry.name + "@" + FileName + " error: " + DlErrorText();
      return nullptr;
    }
  }
  return library;
}
