// The wait before the computer is shut down after a run: one tick per
// second, driven by the countdown dialog's timer (tests tick it themselves);
// when the last second has passed the action runs, once, unless Cancel came
// first. Plain C++ without Qt; user-interface thread only.
#pragma once

#include <functional>
#include <string>

// Long enough to reach the mouse from across the room, short enough that a
// machine left alone still goes off soon after the queue.
inline constexpr int kShutdownCountdownSeconds = 60;

enum TCountdownState : int { csCounting, csExpired, csCancelled };

class TShutdownCountdown {
 public:
  TShutdownCountdown(int seconds, std::function<void()> action);

  // One second has passed. At zero the state becomes csExpired and the
  // action runs; ticks in any other state than csCounting do nothing.
  void Tick();
  // Stops the countdown for good; the action never runs afterwards.
  void Cancel();

  TCountdownState State() const { return state_; }
  int SecondsLeft() const { return left_; }

 private:
  std::function<void()> action_;
  int left_;
  TCountdownState state_ = csCounting;
};

// "计算机将在 60 秒后关闭。" for the seconds left.
std::string ShutdownCountdownText(int secondsLeft);
