#include "converter/ui_handover.h"

#include <mutex>
#include <thread>

#include "converter/log_routing.h"

namespace {

std::mutex& HandOverLock() {
  static std::mutex lock;
  return lock;
}

TUserInterfaceHandOver& InstalledHandOver() {
  static TUserInterfaceHandOver handOver;
  return handOver;
}

}  // namespace

void SetUserInterfaceHandOver(TUserInterfaceHandOver handOver) {
  std::lock_guard guard(HandOverLock());
  InstalledHandOver() = std::move(handOver);
}

void RunOnUserInterfaceThread(const TUserInterfaceWork& work) {
  TUserInterfaceHandOver handOver;
  if (std::this_thread::get_id() != UserInterfaceThread()) {
    std::lock_guard guard(HandOverLock());
    handOver = InstalledHandOver();
  }
  if (handOver)
    handOver(work);
  else
    work();
}
