// An event of a converter component: a handler the owner may assign or
// clear at any time, while worker threads read it to raise the event.
#pragma once

#include <mutex>
#include <utility>

template <typename THandler>
class TEventSlot {
 public:
  TEventSlot() = default;
  TEventSlot(const TEventSlot&) = delete;
  TEventSlot& operator=(const TEventSlot&) = delete;

  TEventSlot& operator=(THandler handler) {
    std::lock_guard guard(lock_);
    handler_ = std::move(handler);
    return *this;
  }
  // A copy, so a handler that is replaced while it runs stays alive.
  THandler Get() const {
    std::lock_guard guard(lock_);
    return handler_;
  }
  explicit operator bool() const {
    std::lock_guard guard(lock_);
    return static_cast<bool>(handler_);
  }

 private:
  // Guards handler_: assigned on the owner's thread, copied out on workers.
  mutable std::mutex lock_;
  THandler handler_;
};
