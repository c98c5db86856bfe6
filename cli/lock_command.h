// The start-up lock in quorvex-cli: --set-lock and --clear-lock, the
// administrator's way to set up or remove it, and the check that every
// command converting or probing media passes first.
#pragma once

#include <string>

#include "cli/cli_arguments.h"

// Exit status of a command the lock refuses.
inline constexpr int kExitLockRefused = 2;

// True for "--set-lock" and "--clear-lock" (given alone).
bool IsLockCommand(const std::string& argument);
// --set-lock asks for the password twice without echo, then for the
// alternative password; both refuse without write permission on the hive.
// 0 on success, 1 on failure.
int RunLockCommand(const std::string& argument);

// The lock check of a command, before it touches any media. Help, version
// and the profile listings pass; every other mode, when a lock is on, asks
// for the password on the controlling terminal (/dev/tty, echo off).
// 0 when the command may run; kExitLockRefused, with the reason on
// stderr, for a wrong entry, damaged lock data or no terminal to ask on.
int CheckStartupLock(TCliMode mode);
