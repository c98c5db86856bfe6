// Routing of the codec libraries' log lines to the converter components.
//
// One process-wide callback receives every library message, drops those
// above the library log level (engine/core/log_levels.h), assembles fragments
// into whole lines per thread and hands each line to every registered
// component for the task running on the calling thread, or with index -1
// when the calling thread is the user-interface thread.
#pragma once

#include <cstdarg>
#include <string>
#include <thread>

// What a converter component offers the routing.
class ILogReceiver {
 public:
  // The index of the component's first task whose thread is `threadId`;
  // false when it has none there.
  virtual bool TaskIndexForThread(std::thread::id threadId, int& index) = 0;
  // One complete line at engine level `level` (-1 to 3) for task `index`,
  // -1 for no task. Called with the component list locked; the receiver
  // takes its own event lock inside, never the other way round.
  virtual void DoLog(int index, int level, const std::string& text) = 0;

 protected:
  ~ILogReceiver() = default;
};

// A component joins at creation and leaves at destruction. After
// UnregisterLogReceiver returns, no delivery to it is running or will start.
// The first registration installs the library log callback and, unless
// SetUserInterfaceThread was called, declares the calling thread the
// user-interface thread.
void RegisterLogReceiver(ILogReceiver* receiver);
void UnregisterLogReceiver(ILogReceiver* receiver);

void SetUserInterfaceThread(std::thread::id threadId);
std::thread::id UserInterfaceThread();

// Drops every thread's unfinished line; called when a run starts and ends.
void ClearLog();

// Hands LibraryLogCallback to the loader, which installs it as soon as
// avutil is bound. Idempotent.
void InstallLibraryLogCallback();

// The callback the libraries call for every message; never throws.
void LibraryLogCallback(void* context, int level, const char* format, va_list args) noexcept;

// "[" + item name + " @ " + address in upper-case hexadecimal (at least
// eight digits) + "]" for a context whose class names its items; else empty.
std::string LogContextPrefix(void* context);
