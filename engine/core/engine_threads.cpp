/*
 * Runs each engine thread's work on a std::thread and signals its end through a shared block of
 * mutex, condition variable and flags. Launch sets Finished and notifies once the work returns, so
 * WaitFor and BlockUntilFinished wake on a signal instead of polling. The work holds its own
 * shared_ptr to that block, which keeps the block alive after the thread object is gone. A convert
 * thread starts suspended and waits on the same condition until it is resumed, abandoned or asked
 * to stop.
 */
#include "engine/core/engine_threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "engine/core/custom_ffmpeg.h"
#include "engine/core/wait_service.h"

namespace {

// Indexed by TConvertPriority. Lowering only: a thread never raises itself.
struct TPriorityRow {
  bool idleClass;  // SCHED_IDLE
  int nice;        // 0: unchanged
};
constexpr TPriorityRow kPriorities[] = {
    /* tpIdle   */ {true, 0},
    /* tpLowest */ {false, 19},
    /* tpLower  */ {false, 10},
    /* tpNormal */ {false, 0},
};

// Runs on the thread itself. A priority is a hint: failures are ignored.
void ApplyThreadPriority(TConvertPriority priority) {
  // Values outside the enum are ignored, so kPriorities is never indexed past its four rows.
  if (priority < tpIdle || priority > tpNormal) return;
  const TPriorityRow& row = kPriorities[priority];
  if (row.idleClass) {
    sched_param param{};
    // SCHED_IDLE requires a static priority of 0, which the zeroed param supplies.
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
  }
  // On Linux, passing the thread id from gettid sets the nice value of this thread only.
  if (row.nice != 0) setpriority(PRIO_PROCESS, id_t(gettid()), row.nice);
}

}  // namespace

TEngineThread::TEngineThread() : state_(std::make_shared<TState>()) {}

TEngineThread::~TEngineThread() {
  if (!thread_.joinable()) return;
  // A thread cannot join itself (join would throw), so an object destroyed by its own work is
  // detached instead.
  if (IsCurrentThread())
    thread_.detach();
  else
    thread_.join();
}

void TEngineThread::Launch(std::function<void()> work) {
  // The lambda captures the state, not this, so it can still set Finished after the thread object
  // is destroyed.
  thread_ = std::thread([state = state_, work = std::move(work)] {
    // Nothing may escape a thread; the work reports its own failures.
    try {
      work();
    } catch (...) {
    }
    {
      std::lock_guard lock(state->Mutex);
      state->Finished = true;
    }
    state->Changed.notify_all();
    // Wakes any thread blocked in WaitFor so that it checks Finished again.
    WakeWaitService();
  });
  id_ = thread_.get_id();
}

bool TEngineThread::Finished() const {
  std::lock_guard lock(state_->Mutex);
  return state_->Finished;
}

void TEngineThread::WaitFor() {
  // The work cannot finish while its own thread waits for it, so the call returns at once.
  if (IsCurrentThread()) return;
  WaitServing([this] { return Finished(); });
  if (thread_.joinable()) thread_.join();
}

void TEngineThread::BlockUntilFinished() const {
  std::unique_lock lock(state_->Mutex);
  state_->Changed.wait(lock, [&] { return state_->Finished; });
}

TConvertThread::TConvertThread(TCustomFFmpeg& engine, TConvertPriority priority) {
  // This is set before Launch so that the worker sees itself suspended at its first check.
  state_->Suspended = true;
  Launch([state = state_, &engine, priority] {
    ApplyThreadPriority(priority);
    {
      std::unique_lock lock(state->Mutex);
      // A stop request also releases the wait, and the worker then goes on into Execute.
      state->Changed.wait(
          lock, [&] { return !state->Suspended || state->Abandoned || engine.StopRequested; });
      // Only abandonment skips Execute.
      if (state->Abandoned) return;
    }
    engine.Execute();
  });
}

TConvertThread::~TConvertThread() {
  {
    std::lock_guard lock(state_->Mutex);
    // The base destructor joins next, so this flag is what releases a worker that was never
    // resumed.
    state_->Abandoned = true;
  }
  state_->Changed.notify_all();
}

void TConvertThread::Suspend() {
  std::lock_guard lock(state_->Mutex);
  state_->Suspended = true;
}

void TConvertThread::Resume() {
  {
    std::lock_guard lock(state_->Mutex);
    state_->Suspended = false;
  }
  state_->Changed.notify_all();
}

bool TConvertThread::Suspended() const {
  std::lock_guard lock(state_->Mutex);
  return state_->Suspended;
}

// The condition is checked again only when Changed is notified, so a stop that gets set is seen on
// the next Resume or other notify.
void TConvertThread::WaitWhileSuspended(const std::atomic<bool>& stop) {
  std::unique_lock lock(state_->Mutex);
  state_->Changed.wait(lock, [&] { return !state_->Suspended || stop; });
}

TWaitThread::TWaitThread(const TConvertThread& worker) {
  // The worker is held by reference and must outlive this thread.
  Launch([&worker] { worker.BlockUntilFinished(); });
}

TDoTerminateThread::TDoTerminateThread(TCustomFFmpeg& engine) {
  Launch([&engine] { engine.DoTerminate(); });
}
