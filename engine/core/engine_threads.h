// The three thread roles of an engine run.
//
// TConvertThread runs the engine's Execute; it is created suspended and
// runs once resumed. Suspension is cooperative: the worker blocks at its
// next pause point (TCustomFFmpeg::WaitWhilePaused) until resumed or asked
// to stop. TWaitThread ends when a worker has finished; TDoTerminateThread
// delivers the termination of an engine that never ran. A thread waits for
// one of them with WaitFor, which blocks but runs the wait service
// (wait_service.h) whenever woken, so that callbacks waiting on the waiting
// thread proceed. Nothing here polls: ends are signalled.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/core/engine_types.h"

class TCustomFFmpeg;

class TEngineThread {
 public:
  TEngineThread(const TEngineThread&) = delete;
  TEngineThread& operator=(const TEngineThread&) = delete;
  // Joins the thread; destroyed on its own thread, it lets it run out instead.
  virtual ~TEngineThread();

  std::thread::id ThreadId() const { return id_; }
  bool IsCurrentThread() const { return std::this_thread::get_id() == id_; }
  // The thread's work has returned.
  bool Finished() const;
  // Blocks until the work has returned (at once when called on the thread
  // itself), serving the wait service meanwhile; then joins the thread.
  void WaitFor();
  // Blocks until the work has returned, serving nothing (not on the thread itself).
  void BlockUntilFinished() const;

 protected:
  struct TState {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Finished = false;
    bool Suspended = false;
    bool Abandoned = false;
  };

  TEngineThread();
  // Starts the thread; the work must not touch the thread object, which
  // may be gone by the time it returns.
  void Launch(std::function<void()> work);

  std::shared_ptr<TState> state_;

 private:
  std::thread thread_;
  std::thread::id id_;
};

class TConvertThread : public TEngineThread {
 public:
  // Created suspended with the given priority; Resume starts the run.
  TConvertThread(TCustomFFmpeg& engine, TConvertPriority priority);
  // A worker that was never resumed ends without running the engine.
  ~TConvertThread() override;

  void Suspend();
  void Resume();
  bool Suspended() const;
  // On the worker: blocks while suspended, unless stop is (or becomes) set
  // and Resume is called.
  void WaitWhileSuspended(const std::atomic<bool>& stop);
};

class TWaitThread : public TEngineThread {
 public:
  // Ends once the worker has finished (woken by its end).
  explicit TWaitThread(const TConvertThread& worker);
};

class TDoTerminateThread : public TEngineThread {
 public:
  // Calls the engine's DoTerminate.
  explicit TDoTerminateThread(TCustomFFmpeg& engine);
};
