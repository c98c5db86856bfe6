/*
 * Keeps a component's tasks in order, each owned by a unique_ptr, and keeps every task's Index
 * equal to its position. Two mutexes split the work. lock_ covers a whole change or a ForEach
 * pass. itemsLock_ covers only the vector, so lookups by index or by thread can run while a pass
 * is waiting on a task. Changes take lock_ first, then itemsLock_. They free tasks only after
 * releasing itemsLock_.
 */
#include "converter/ffmpeg_list.h"

#include <string>

EListError::EListError(int index)
    : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}

TFFmpegList::~TFFmpegList() { Clear(); }

TFFmpeg& TFFmpegList::Get(int index) const {
  std::lock_guard items(itemsLock_);
  // Only itemsLock_ is held, so the returned reference lives on after the lock: the caller relies
  // on no Delete or Clear running meanwhile.
  if (index < 0 || index >= int(items_.size())) throw EListError(index);
  return *items_[std::size_t(index)];
}

// A task matches on its own thread or on any helper thread it reports, so lines from a helper
// route to that task's index.
int TFFmpegList::FindByThreadId(std::thread::id threadId) const {
  std::lock_guard items(itemsLock_);
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->ThreadId.load() == threadId || items_[i]->HasHelperThread(threadId))
      return int(i);
  return -1;
}

int TFFmpegList::Add(std::unique_ptr<TFFmpeg> task) {
  std::lock_guard guard(lock_);
  std::lock_guard items(itemsLock_);
  items_.push_back(std::move(task));
  Renumber();
  // The new task sits last, so its index is the old size: the third task added returns 2.
  return int(items_.size()) - 1;
}

void TFFmpegList::Clear() {
  std::lock_guard guard(lock_);
  std::vector<std::unique_ptr<TFFmpeg>> freed;
  {
    std::lock_guard items(itemsLock_);
    freed.swap(items_);
    Renumber();
  }
  // Freed in order, outside the item lock: a running task waits for its
  // worker, whose library lines look their task up meanwhile.
  for (auto& task : freed) task.reset();
}

void TFFmpegList::Delete(int index) {
  std::lock_guard guard(lock_);
  std::unique_ptr<TFFmpeg> freed;
  {
    std::lock_guard items(itemsLock_);
    if (index < 0 || index >= int(items_.size())) throw EListError(index);
    freed = std::move(items_[std::size_t(index)]);
    // Renumber then shifts later tasks down: deleting index 1 of three makes the old index 2
    // become 1.
    items_.erase(items_.begin() + index);
    Renumber();
  }
  // Still under lock_, so no operation sees the task while its destructor stops it.
  freed.reset();
}

void TFFmpegList::Renumber() {
  for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->Index = int(i);
  count_ = int(items_.size());
}

void TFFmpegList::ForEach(const std::function<void(TFFmpeg&)>& action) {
  std::lock_guard guard(lock_);
  // Every change of items_ holds lock_ as well: reading it here is safe.
  for (const auto& task : items_) action(*task);
}

void TFFmpegList::Cancel() {
  ForEach([](TFFmpeg& task) { task.Cancel(); });
}

void TFFmpegList::Pause() {
  ForEach([](TFFmpeg& task) { task.Pause(); });
}

void TFFmpegList::Resume() {
  ForEach([](TFFmpeg& task) { task.Resume(); });
}

void TFFmpegList::SetPreview(bool on) { SetPreviewBit(pfPreview, on); }

void TFFmpegList::SetPreviewBitmap(bool on) { SetPreviewBit(pfPreviewBitmap, on); }

void TFFmpegList::SetPreviewBit(TPreviewFlags bit, bool on) {
  ForEach([bit, on](TFFmpeg& task) {
    // Only the one bit changes; the task's other flags stay as they were.
    TPreviewFlags flags = task.PreviewFlags;
    task.SetPreviewFlags(on ? flags | bit : flags & ~bit);
  });
}
