/*
 * Hands out one mutex, built on first use, shared process-wide.
 */
#include "engine/core/preview_lock.h"

std::mutex& PreviewLock() {
  static std::mutex lock;
  return lock;
}
