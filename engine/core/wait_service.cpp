#include "engine/core/wait_service.h"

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
