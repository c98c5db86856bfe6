// Work a thread does while it waits for an engine's worker to end.
//
// Stop and Cancel block until a worker has delivered its termination. The
// worker's callbacks may themselves wait for the user-interface thread, so
// when that thread is the one waiting it must keep serving them. The owner
// of the user-interface thread installs a service that does so; a waiting
// thread runs it once when it starts waiting and again each time someone
// calls WakeWaitService (it must return promptly). Without one the waiting
// thread only blocks.
#pragma once

#include <functional>

using TWaitService = std::function<void()>;

void SetWaitService(TWaitService service);
void RunWaitService();

// Wakes every thread blocked in WaitServing: call it after handing work to a
// thread that may be waiting, and when what a waiter waits for has changed.
void WakeWaitService();

// Blocks until done() holds, checking it and running the service at the
// start and after every WakeWaitService; no polling.
void WaitServing(const std::function<bool()>& done);
