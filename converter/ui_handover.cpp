#include "converter/ui_handover.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "converter/log_routing.h"
#include "engine/core/wait_service.h"

namespace {

std::mutex& HandOverLock() {
  static std::mutex lock;
  return lock;
}

TUserInterfaceHandOver& InstalledHandOver() {
  static TUserInterfaceHandOver handOver;
  return handOver;
}

struct TQueuedWork {
  const TUserInterfaceWork* Work = nullptr;
  bool Done = false;
  std::exception_ptr Failure;
};

// Work waiting for the user-interface thread, in the order it was handed over.
struct TWorkQueue {
  std::mutex Mutex;
  std::condition_variable Ran;
  std::deque<std::shared_ptr<TQueuedWork>> Entries;
};

TWorkQueue& Queue() {
  static TWorkQueue queue;
  return queue;
}

// What the owner's hand-over runs; it lives as long as the process, so an
// owner may keep it past the call.
const TUserInterfaceWork& ServingClosure() {
  static const TUserInterfaceWork serve = [] { ServeUserInterfaceWork(); };
  return serve;
}

// The wait service: only the user-interface thread serves the queue.
void ServeWhileWaiting() {
  if (std::this_thread::get_id() == UserInterfaceThread()) ServeUserInterfaceWork();
}

}  // namespace

void SetUserInterfaceHandOver(TUserInterfaceHandOver handOver) {
  const bool installed = bool(handOver);
  {
    std::lock_guard guard(HandOverLock());
    InstalledHandOver() = std::move(handOver);
  }
  SetWaitService(installed ? TWaitService(ServeWhileWaiting) : TWaitService());
}

void ServeUserInterfaceWork() {
  TWorkQueue& q = Queue();
  for (;;) {
    std::shared_ptr<TQueuedWork> entry;
    {
      std::lock_guard lock(q.Mutex);
      if (q.Entries.empty()) return;
      entry = std::move(q.Entries.front());
      q.Entries.pop_front();
    }
    std::exception_ptr failure;
    try {
      (*entry->Work)();
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard lock(q.Mutex);
      entry->Failure = failure;
      entry->Done = true;
    }
    q.Ran.notify_all();
  }
}

void RunOnUserInterfaceThread(const TUserInterfaceWork& work) {
  TUserInterfaceHandOver handOver;
  if (std::this_thread::get_id() != UserInterfaceThread()) {
    std::lock_guard guard(HandOverLock());
    handOver = InstalledHandOver();
  }
  if (!handOver) {
    work();
    return;
  }
  TWorkQueue& q = Queue();
  auto entry = std::make_shared<TQueuedWork>();
  entry->Work = &work;
  {
    std::lock_guard lock(q.Mutex);
    q.Entries.push_back(entry);
  }
  WakeWaitService();  // the user-interface thread may be waiting for workers
  handOver(ServingClosure());
  std::unique_lock lock(q.Mutex);
  q.Ran.wait(lock, [&] { return entry->Done; });
  if (entry->Failure) std::rethrow_exception(entry->Failure);
}
