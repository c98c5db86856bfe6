#include "engine/core/wait_service.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace {

std::mutex& ServiceLock() {
  static std::mutex lock;
  return lock;
}

TWaitService& Service() {
  static TWaitService service;
  return service;
}

// Every wake-up moves the generation on, so a waiter that read it before
// testing its condition cannot miss a wake-up that came in between.
struct TWakeUps {
  std::mutex Mutex;
  std::condition_variable Changed;
  std::uint64_t Generation = 0;
};

TWakeUps& WakeUps() {
  static TWakeUps wakeUps;
  return wakeUps;
}

}  // namespace

void SetWaitService(TWaitService service) {
  std::lock_guard lock(ServiceLock());
  Service() = std::move(service);
}

void RunWaitService() {
  TWaitService service;
  {
    std::lock_guard lock(ServiceLock());
    service = Service();
  }
  if (service) service();
}

void WakeWaitService() {
  TWakeUps& w = WakeUps();
  {
    std::lock_guard lock(w.Mutex);
    ++w.Generation;
  }
  w.Changed.notify_all();
}

void WaitServing(const std::function<bool()>& done) {
  TWakeUps& w = WakeUps();
  for (;;) {
    std::uint64_t seen;
    {
      std::lock_guard lock(w.Mutex);
      seen = w.Generation;
    }
    if (done()) return;
    RunWaitService();
    if (done()) return;
    std::unique_lock lock(w.Mutex);
    w.Changed.wait(lock, [&] { return w.Generation != seen; });
  }
}
