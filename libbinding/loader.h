// Run-time loading of the codec libraries and binding of their functions.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// Identifiers of the library table. avdevice and SDL are known but never
// loaded; myutil stands for the C runtime, which is used directly here.
enum TLibraryId : int {
  libAVCodec = 0,
  libAVDevice = 1,
  libAVFilter = 2,
  libAVFormat = 3,
  libAVUtil = 4,
  libSWScale = 5,
  libMyUtil = 6,
  libSDL = 7,
  libSWResample = 8,
};
constexpr int LibraryCount = 9;

using TLibrarySet = std::uint32_t;
constexpr TLibrarySet LibraryBit(int id) { return TLibrarySet(1) << id; }
// The set every loader operation of the converter component uses.
constexpr TLibrarySet RequiredLibraries = LibraryBit(libAVCodec) | LibraryBit(libAVFilter) |
                                          LibraryBit(libAVFormat) | LibraryBit(libAVUtil) |
                                          LibraryBit(libSWScale) | LibraryBit(libSWResample);

using TLibraryLogCallback = void (*)(void*, int, const char*, va_list);

class TFFmpegLoader {
 public:
  static TFFmpegLoader& Instance();

  void SetLibraryPath(const std::string& folder);
  const std::string& LibraryPath() const { return libraryPath_; }
  std::string LastError() const;

  // Overrides the file name of one library (empty: use the naming rule).
  void SetOverrideFileName(int id, const std::string& fileName);
  // "lib" + base name + ".so." + major version ("libavcodec.so.59"); the
  // override when one is set.
  std::string ModuleFileName(int id) const;

  bool LoadOne(int id);
  // Loads the set in dependency order; on the first failure unloads the
  // whole set and returns false with LastError() telling why.
  bool LoadLibraries(TLibrarySet set);
  bool IsLoaded(int id) const;
  bool AllLoaded(TLibrarySet set) const;
  void UnloadOne(int id);
  void UnloadLibraries(TLibrarySet set);

  // Looks up one function; throws FFmpegLoadError with
  // "Load function %s@%s error: %s" when the module lacks it.
  static void BindFunction(const std::string& fileName, void* handle, const char* name,
                           void** slot);

  // The callback every library log line goes to; installed as soon as
  // avutil is bound (and at once when it already is).
  void SetLogCallback(TLibraryLogCallback callback);

 private:
  TFFmpegLoader() = default;
  std::string FolderFor(int id) const;

  struct TLibraryStatus {
    std::string overrideFileName;
    void* handle = nullptr;
    bool bound = false;
  };
  TLibraryStatus status_[LibraryCount];
  std::string libraryPath_;
  std::string lastLoadError_;
  TLibraryLogCallback logCallback_ = nullptr;
  mutable std::mutex mutex_;
};

// Every codec open and close in the process, and the libraries' stream-info
// search, run under this lock.
std::mutex& CodecLock();
