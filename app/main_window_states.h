// What the main window enables in each of its states, as one table.
#pragma once

#include <array>

enum TWindowState : int { wsEmpty, wsReady, wsRunning, wsPaused, wsStopping };

enum TSwitch : char {
  swOff,   // disabled; side buttons: inactive
  swOn,    // enabled; side buttons: active
  swKeep,  // left as it is
};

// The side buttons "上移", "下移", "移除", "清空" switch together; the
// settings controls are "浏览...", the existing-output policy, the CPU use
// and the simultaneous-files lists ("打开", "信息" and the after-queue
// action are never switched).
struct TStateLine {
  TWindowState State;
  TSwitch Add, Remove, Clear, Start, Pause, Stop, Side, Settings;

  bool operator==(const TStateLine&) const = default;
};

inline constexpr std::array<TStateLine, 5> kStateTable{{
    // state       add    remove clear  start   pause   stop   side   settings
    {wsEmpty, swOn, swOff, swOff, swOff, swOff, swOff, swOff, swKeep},
    {wsReady, swOn, swOn, swOn, swOn, swOff, swOff, swOn, swOn},
    {wsRunning, swOff, swOff, swOff, swOff, swOn, swOn, swOff, swOff},
    {wsPaused, swOff, swOff, swOff, swOn, swOff, swOn, swOff, swOff},
    {wsStopping, swOff, swOff, swOff, swKeep, swKeep, swOff, swOff, swOff},
}};

inline const TStateLine& StateLine(TWindowState state) { return kStateTable[state]; }
