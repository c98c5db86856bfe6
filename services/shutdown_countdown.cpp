#include "services/shutdown_countdown.h"

#include <algorithm>
#include <utility>

TShutdownCountdown::TShutdownCountdown(int seconds, std::function<void()> action)
    : action_(std::move(action)), left_(std::max(0, seconds)) {}

void TShutdownCountdown::Tick() {
  if (state_ != csCounting) return;
  if (left_ > 0) --left_;
  if (left_ > 0) return;
  // The state changes first: an action that ends the dialog (and with it a
  // tick in flight) must not run twice.
  state_ = csExpired;
  if (action_) action_();
}

void TShutdownCountdown::Cancel() {
  if (state_ == csCounting) state_ = csCancelled;
}

std::string ShutdownCountdownText(int secondsLeft) {
  return "计算机将在 " + std::to_string(std::max(0, secondsLeft)) + " 秒后关闭。";
}
