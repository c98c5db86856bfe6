#include "engine/core/hook_modules.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <new>
#include <string>

#include "libbinding/ffapi.h"

namespace {

// Through the libraries' log, at the engine's error level.
template <typename... Args>
void LogError(const char* format, Args... args) {
  if (ff.av_log) ff.av_log(nullptr, AV_LOG_ERROR, format, args...);
}

// Module files loaded for hooks, by the name they were asked for. They stay
// loaded until the process ends, so entry points taken from them never dangle;
// every engine of the process shares the list.
std::mutex& ModuleListLock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, void*>& LoadedModules() {
  static auto* modules = new std::map<std::string, void*>;  // never destroyed: modules outlive it
  return *modules;
}

// The module for `fileName`, loading it on first use; null (with the loader's
// message logged) when it cannot be loaded. A name with a "/" is a path the
// loader opens directly, so the module's folder need not be searched for it.
void* ModuleFor(const char* fileName) {
  std::lock_guard lock(ModuleListLock());
  auto& modules = LoadedModules();
  if (auto it = modules.find(fileName); it != modules.end()) return it->second;
  void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    LogError("%s\n", error ? error : fileName);
    return nullptr;
  }
  modules.emplace(fileName, handle);
  return handle;
}

template <typename T>
T EntryPoint(void* module, const char* name) {
  return reinterpret_cast<T>(dlsym(module, name));
}

}  // namespace

int AddHookModule(std::vector<THookEntry>& modules, int argc, char* argv[]) {
  if (argc <= 0 || !argv || !argv[0]) return -2;
  const char* fileName = argv[0];
  void* module = ModuleFor(fileName);
  if (!module) return -1;

  // Room for the entry first, so that a configured module is always listed.
  try {
    modules.reserve(modules.size() + 1);
  } catch (const std::bad_alloc&) {
    return -12;
  }
  THookEntry entry;
  entry.Configure = EntryPoint<THookConfigureFn>(module, "Configure");
  entry.Process = EntryPoint<THookProcessFn>(module, "Process");
  entry.Release = EntryPoint<THookReleaseFn>(module, "Release");
  if (!entry.Process) {
    LogError("Failed to find Process entrypoint in %s\n", fileName);
    return -2;
  }
  if (!entry.Configure && argc > 1) {
    LogError("Failed to find Configure entrypoint in %s\n", fileName);
    return -2;
  }
  if (entry.Configure && entry.Configure(&entry.Context, argc, argv) != 0) {
    LogError("Failed to Configure %s\n", fileName);
    return -22;
  }
  modules.push_back(entry);  // room was made above: cannot throw
  return 0;
}

void ReleaseHookModules(std::vector<THookEntry>& modules) {
  for (THookEntry& entry : modules)
    if (entry.Release) entry.Release(entry.Context);
  modules.clear();
}
