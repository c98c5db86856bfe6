#include "converter/log_routing.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <vector>

#include "engine/core/engine_types.h"
#include "engine/core/log_levels.h"
#include "converter/log_list.h"
#include "libbinding/loader.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

struct TLogRouting {
  // Recursive: an OnLog handler may call a library function that logs on
  // the same thread while its line is being delivered.
  std::recursive_mutex componentListLock;
  std::vector<ILogReceiver*> componentList;
  // Lock-free, so a component may ask for it under its own event lock.
  // Default-constructed: not declared yet.
  std::atomic<std::thread::id> userInterfaceThread;
  // Its own lock is a leaf: held only while text is assembled, never while
  // delivering, so ClearLog may run under a component's event lock.
  TLogList logBuffers;
};

// Never destroyed: library threads may still log while the process exits.
TLogRouting& Routing() {
  static TLogRouting* routing = new TLogRouting;
  return *routing;
}

std::string FormatLogMessage(const char* format, va_list args) {
  char buffer[LogLineLimit + 1];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  if (n < 0) return {};
  if (std::size_t(n) < sizeof buffer) return std::string(buffer, std::size_t(n));
  // Formatted in full so a line feed past the cut still ends the line.
  std::string text(std::size_t(n), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

// Lines the libraries write at the error level that do not make a run fail
// and leave nothing wrong in its output: they are warnings to the user,
// logged at the information level. The MPEG program-stream muxer reports
// each packet that goes out late against its mux rate (hundreds in a
// DVD/SVCD/MPEG run that ends with a playable file).
struct TWarningLine {
  const char* Part;  // found anywhere in the line
};
constexpr TWarningLine kWarningLines[] = {
    {"buffer underflow st="},
};

int LineLevel(int level, const std::string& line) {
  if (level != EngineLevelError) return level;
  for (const TWarningLine& w : kWarningLines)
    if (line.find(w.Part) != std::string::npos) return EngineLevelInfo;
  return level;
}

void Deliver(TLogRouting& routing, std::thread::id threadId, int level, const std::string& line) {
  const bool onUserInterfaceThread = threadId == routing.userInterfaceThread.load();
  // By position: a handler on this thread may register or unregister.
  for (std::size_t i = 0; i < routing.componentList.size(); ++i) {
    ILogReceiver* component = routing.componentList[i];
    int index = -1;
    if (component->TaskIndexForThread(threadId, index))
      component->DoLog(index, level, line);
    else if (onUserInterfaceThread)
      component->DoLog(-1, level, line);
  }
}

}  // namespace

std::string LogContextPrefix(void* context) {
  if (!context) return {};
  const AVClass* avClass = *static_cast<const AVClass* const*>(context);
  if (!avClass || !avClass->item_name) return {};
  const char* name = avClass->item_name(context);
  char address[2 * sizeof(std::uintptr_t) + 1];
  std::snprintf(address, sizeof address, "%08" PRIXPTR, reinterpret_cast<std::uintptr_t>(context));
  return std::string("[") + (name ? name : "") + " @ " + address + "]";
}

void LibraryLogCallback(void* context, int level, const char* format, va_list args) noexcept {
  try {
    const int engineLevel = LibraryToEngineLogLevel(level);
    if (engineLevel > LibraryLogLevel() || !format) return;
    TLogRouting& routing = Routing();
    std::lock_guard listGuard(routing.componentListLock);
    const std::thread::id threadId = std::this_thread::get_id();
    const std::vector<std::string> lines = routing.logBuffers.Append(
        threadId, LogContextPrefix(context), FormatLogMessage(format, args));
    for (const std::string& line : lines) {
      // A line taken for a warning may fall below the level asked for.
      const int lineLevel = LineLevel(engineLevel, line);
      if (lineLevel <= LibraryLogLevel()) Deliver(routing, threadId, lineLevel, line);
    }
  } catch (...) {
    // A line that cannot be delivered is lost; the library must not unwind.
  }
}

void InstallLibraryLogCallback() {
  static std::once_flag installed;
  std::call_once(installed, [] { TFFmpegLoader::Instance().SetLogCallback(&LibraryLogCallback); });
}

void RegisterLogReceiver(ILogReceiver* receiver) {
  InstallLibraryLogCallback();
  TLogRouting& routing = Routing();
  std::thread::id undeclared;
  routing.userInterfaceThread.compare_exchange_strong(undeclared, std::this_thread::get_id());
  std::lock_guard guard(routing.componentListLock);
  auto& list = routing.componentList;
  if (std::find(list.begin(), list.end(), receiver) == list.end()) list.push_back(receiver);
}

void UnregisterLogReceiver(ILogReceiver* receiver) {
  TLogRouting& routing = Routing();
  std::lock_guard guard(routing.componentListLock);
  std::erase(routing.componentList, receiver);
}

void SetUserInterfaceThread(std::thread::id threadId) { Routing().userInterfaceThread = threadId; }

std::thread::id UserInterfaceThread() { return Routing().userInterfaceThread.load(); }

void ClearLog() { Routing().logBuffers.Clear(); }
