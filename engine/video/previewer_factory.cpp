/*
 * Keeps one process-wide previewer factory behind its own mutex, which setting and testing it
 * hold, while MakeFramePreviewer copies it out under the lock.
 */
#include "engine/video/previewer_factory.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& FactoryLock() {
  static std::mutex lock;
  return lock;
}

TFramePreviewerFactory& Factory() {
  static TFramePreviewerFactory factory;
  return factory;
}

}  // namespace

void SetFramePreviewerFactory(TFramePreviewerFactory factory) {
  std::lock_guard lock(FactoryLock());
  Factory() = std::move(factory);
}

bool HasFramePreviewerFactory() {
  std::lock_guard lock(FactoryLock());
  return bool(Factory());
}

std::unique_ptr<TFramePreviewer> MakeFramePreviewer() {
  TFramePreviewerFactory factory;
  {
    std::lock_guard lock(FactoryLock());
    // The copy is called unlocked, so a slow factory never blocks SetFramePreviewerFactory.
    factory = Factory();
  }
  return factory ? factory() : nullptr;
}
