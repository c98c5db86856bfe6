/*
 * One process-wide mutex, made on first use, that PreviewPicture holds.
 */
#include "engine/video/preview_lock.h"

std::mutex& PreviewLock() {
  static std::mutex lock;
  return lock;
}
