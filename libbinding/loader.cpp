/*
 * Loads the codec libraries at run time with dlopen and fills the function slots of the library
 * table from their symbols. LoadLibraries walks LibraryLoadOrder and calls LoadOne for each id in
 * the set, and LoadOne picks the folder (FolderFor), opens the module, checks its major version
 * and binds every listed function. UnloadLibraries undoes the same set in reverse order through
 * UnloadOne. All per-library state, the library path, the log callback and the last error sit
 * behind one mutex, which LoadOne releases before UnloadOne or the protocol registration, since
 * both of those take it again or run outside it.
 */
#include "libbinding/loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>

#include "libbinding/ffapi.h"
#include "libbinding/library_table.h"
#include "libbinding/load_error.h"
#include "libbinding/unicode_protocol.h"

namespace {

// stat follows symbolic links, so a link to a regular file counts as one.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// dlerror can return null when nothing is pending, so a fixed text keeps the message readable.
std::string DlErrorText() {
  const char* e = dlerror();
  return e ? e : "unknown error";
}

// Measures the result with a first snprintf and then writes it; n + 1 leaves room for the
// terminator, which lands on the string's own trailing null.
std::string Format(const char* fmt, const std::string& a, const std::string& b) {
  int n = std::snprintf(nullptr, 0, fmt, a.c_str(), b.c_str());
  std::string s(n, '\0');
  std::snprintf(s.data(), n + 1, fmt, a.c_str(), b.c_str());
  return s;
}

// The folder keeps its trailing slash, so folder + name rebuilds the path:
// "/opt/ff/libavutil.so.57" gives "/opt/ff/" and "libavutil.so.57", and a bare "libavutil.so.57"
// gives an empty folder.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder.clear();
    name = path;
  } else {
    folder = path.substr(0, slash + 1);
    name = path.substr(slash + 1);
  }
}

}  // namespace

// A function-local static is built once, on first call, even when several threads call at the same
// time.
TFFmpegLoader& TFFmpegLoader::Instance() {
  static TFFmpegLoader loader;
  return loader;
}

// Also a function-local static, so every caller in the process gets the same mutex.
std::mutex& CodecLock() {
  static std::mutex lock;
  return lock;
}

void TFFmpegLoader::SetLibraryPath(const std::string& folder) {
  std::lock_guard g(mutex_);
  libraryPath_ = folder;
}

std::string TFFmpegLoader::LastError() const {
  std::lock_guard g(mutex_);
  return lastLoadError_;
}

void TFFmpegLoader::SetOverrideFileName(int id, const std::string& fileName) {
  std::lock_guard g(mutex_);
  status_[id].overrideFileName = fileName;
}

// With no override, base name "avcodec" and major version 59 give "libavcodec.so.59"; a major
// version of -1 leaves "libavcodec.so".
std::string TFFmpegLoader::ModuleFileName(int id) const {
  if (!status_[id].overrideFileName.empty()) return status_[id].overrideFileName;
  const TLibraryItem& item = LibraryItem(id);
  std::string name = std::string("lib") + item.baseName + ".so";
  if (item.majorVersion >= 0) name += "." + std::to_string(item.majorVersion);
  return name;
}

// The library folder is used for the whole set as soon as it holds any of
// the table's files: mixing a folder's libraries with the system's copies of
// the others would pair builds that were never made for each other.
std::string TFFmpegLoader::FolderFor(int id) const {
  // An override that carries its own folder wins, and an empty library path means no folder, so
  // dlopen searches by name. Otherwise, with path "/opt/ff", the folder "/opt/ff/" is returned as
  // soon as one bare-named module of the table, such as "/opt/ff/libavcodec.so.59", exists there.
  // If none exists, the result is empty.
  std::string folder, name;
  SplitPath(ModuleFileName(id), folder, name);
  if (!folder.empty() || libraryPath_.empty()) return folder;
  folder = libraryPath_;
  if (folder.back() != '/') folder += '/';
  for (int other = 0; other < LibraryCount; ++other) {
    std::string otherFolder, otherName;
    SplitPath(ModuleFileName(other), otherFolder, otherName);
    if (otherFolder.empty() && IsRegularFile(folder + otherName)) return folder;
  }
  return {};
}

void TFFmpegLoader::BindFunction(const std::string& fileName, void* handle, const char* name,
                                 void** slot) {
  // Clears any pending dlerror text, so DlErrorText reports this lookup. A symbol that resolves to
  // null is treated as missing.
  dlerror();
  void* fn = dlsym(handle, name);
  if (!fn) {
    std::string msg = "Load function ";
    msg += name;
    throw FFmpegLoadError(msg + "@" + fileName + " error: " + DlErrorText());
  }
  *slot = fn;
}

// The handle and the bound flag are kept apart, so a library already opened is not opened again
// and one already bound is not bound again.
bool TFFmpegLoader::LoadOne(int id) {
  std::unique_lock g(mutex_);
  TLibraryStatus& st = status_[id];
  const TLibraryItem& item = LibraryItem(id);
  if (!st.handle) {
    std::string folder = FolderFor(id), dir, name;
    SplitPath(ModuleFileName(id), dir, name);
    std::string path = folder + name;
    // Clears a stale dlerror text before the call whose error is reported.
    dlerror();
    // A path with a folder makes dlopen skip the search; its dependencies
    // are found by their names, which the dependency order has loaded.
    st.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!st.handle) {
      // Nothing was opened, so there is nothing to unload.
      lastLoadError_ = Format("Load library %s error: %s", path, DlErrorText());
      return false;
    }
  }
  if (!st.bound) {
    const std::string fileName = ModuleFileName(id);
    try {
      if (item.versionFunction) {
        void* fn = nullptr;
        BindFunction(fileName, st.handle, item.versionFunction, &fn);
        // The version function's value packs major, minor and micro as major << 16 | minor << 8 |
        // micro. For example, 3869796 is 59.12.100, whose major version 59 is compared with the
        // table's.
        unsigned version = reinterpret_cast<unsigned (*)()>(fn)();
        int major = int(version >> 16);
        if (major != item.majorVersion) {
          throw FFmpegLoadError(
              "Load library " + fileName + " error: version " + std::to_string(major) + "." +
              std::to_string((version >> 8) & 0xff) + "." + std::to_string(version & 0xff) +
              " found, major version " + std::to_string(item.majorVersion) + " required");
        }
      }
      for (const TFunctionSlot& f : item.functions)
        BindFunction(fileName, st.handle, f.name, f.slot);
      // Set only after every function of the table is bound, so one missing symbol leaves the
      // library unbound.
      st.bound = true;
    } catch (const FFmpegLoadError& e) {
      lastLoadError_ = e.what();
    }
  }
  if (!st.bound) {
    // UnloadOne locks the same non-recursive mutex, so it must be released first; the handle is
    // then closed.
    g.unlock();
    UnloadOne(id);
    return false;
  }
  // A callback set before avutil was loaded is installed now.
  if (id == libAVUtil && logCallback_) ff.av_log_set_callback(logCallback_);
  g.unlock();
  // Runs without the mutex; it throws when the format library's functions it needs are not bound.
  if (id == libAVFormat) RegisterUnicodeProtocol();
  return true;
}

bool TFFmpegLoader::LoadLibraries(TLibrarySet set) {
  // An empty set loads nothing and counts as a failure.
  if (set == 0) return false;
  for (int id : LibraryLoadOrder) {
    if (!(set & LibraryBit(id))) continue;
    if (!LoadOne(id)) {
      // Unloads the whole set, including the members loaded before this call.
      UnloadLibraries(set);
      return false;
    }
  }
  return true;
}

bool TFFmpegLoader::IsLoaded(int id) const {
  std::lock_guard g(mutex_);
  return status_[id].handle && status_[id].bound;
}

// An empty set is all loaded. Each IsLoaded takes the mutex on its own.
bool TFFmpegLoader::AllLoaded(TLibrarySet set) const {
  for (int id = 0; id < LibraryCount; ++id)
    if ((set & LibraryBit(id)) && !IsLoaded(id)) return false;
  return true;
}

void TFFmpegLoader::UnloadOne(int id) {
  std::lock_guard g(mutex_);
  TLibraryStatus& st = status_[id];
  if (st.bound) {
    // When one of the loader's callbacks was installed, the library's default callback goes back
    // before avutil is closed.
    if (id == libAVUtil && ff.av_log_set_callback && logCallback_)
      ff.av_log_set_callback(ff.av_log_default_callback);
    // The slots are reset to null, so code checking them sees the functions as gone.
    for (const TFunctionSlot& f : LibraryItem(id).functions) *f.slot = nullptr;
    st.bound = false;
  }
  if (st.handle) {
    dlclose(st.handle);
    st.handle = nullptr;
  }
}

void TFFmpegLoader::UnloadLibraries(TLibrarySet set) {
  // Reverse dependency order, so no library outlives what it was bound to.
  for (int i = LibraryCount - 1; i >= 0; --i)
    if (set & LibraryBit(LibraryLoadOrder[i])) UnloadOne(LibraryLoadOrder[i]);
}

// A null callback restores the library's default. If avutil is not bound yet, the callback is only
// stored, and LoadOne installs it later.
void TFFmpegLoader::SetLogCallback(TLibraryLogCallback callback) {
  std::lock_guard g(mutex_);
  logCallback_ = callback;
  if (status_[libAVUtil].bound && ff.av_log_set_callback)
    ff.av_log_set_callback(callback ? callback : ff.av_log_default_callback);
}
