// A component's task list, safe to use from several threads.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "converter/ffmpeg_task.h"

// An index outside the list: "List index out of bounds (<index>)".
class EListError : public std::out_of_range {
 public:
  explicit EListError(int index);
};

class TFFmpegList {
 public:
  TFFmpegList() = default;
  TFFmpegList(const TFFmpegList&) = delete;
  TFFmpegList& operator=(const TFFmpegList&) = delete;
  ~TFFmpegList();

  // The number of tasks, updated after each change; read without a lock.
  int Count() const { return count_.load(); }

  // The task at index; raises EListError outside the list. The task stays
  // valid until it is deleted or the list cleared.
  TFFmpeg& Get(int index) const;
  // The index of the first task running on threadId, or -1.
  int FindByThreadId(std::thread::id threadId) const;
  // Appends the task and writes its position into its Index.
  int Add(std::unique_ptr<TFFmpeg> task);
  // Frees every task (each stops first) and empties the list.
  void Clear();
  // Frees the task at index and renumbers the ones after it; raises
  // EListError outside the list.
  void Delete(int index);

  // Each runs the engine operation on every task in order, holding the
  // list's lock throughout.
  void Cancel();
  void Pause();
  void Resume();
  void SetPreview(bool on);
  void SetPreviewBitmap(bool on);
  // Any other operation over every task, in order, under the list's lock.
  void ForEach(const std::function<void(TFFmpeg&)>& action);

 private:
  void SetPreviewBit(TPreviewFlags bit, bool on);
  // Renumbers and recounts; caller holds both locks.
  void Renumber();

  // Held by every operation for its duration, waits included, so no task
  // is freed while an operation uses it.
  mutable std::mutex lock_;
  // Guards items_ only, never held while waiting: the lookups by index and
  // by thread take just this one, so a worker whose library lines are being
  // routed is never held up by an operation that is waiting for it.
  mutable std::mutex itemsLock_;
  std::vector<std::unique_ptr<TFFmpeg>> items_;
  std::atomic<int> count_{0};
};
