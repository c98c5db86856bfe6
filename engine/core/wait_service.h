// Work a thread does while it waits for an engine's worker to end.
//
// Stop and Cancel block until a worker has delivered its termination. The
// worker's callbacks may themselves wait for the user-interface thread, so
// when that thread is the one waiting it must keep serving them. The owner
// of the user-interface thread installs a service that does so (it is run
// on the waiting thread, between two checks, about every 10 ms, and must
// return promptly); without one the waiting thread only sleeps.
#pragma once

#include <functional>

using TWaitService = std::function<void()>;

void SetWaitService(TWaitService service);
void RunWaitService();
