// Synchronous hand-over of work to the user-interface thread.
//
// The owner of the user-interface thread installs a hand-over that runs the
// given work on that thread and returns once it has run (while that thread
// waits for workers it keeps serving hand-overs, see engine/core/wait_service.h).
// Without one, work runs on the calling thread.
#pragma once

#include <functional>

using TUserInterfaceWork = std::function<void()>;
using TUserInterfaceHandOver = std::function<void(const TUserInterfaceWork& work)>;

void SetUserInterfaceHandOver(TUserInterfaceHandOver handOver);
// Runs work on the user-interface thread (log_routing.h declares which one
// it is) and returns when it has run: directly when already there or when no
// hand-over is installed.
void RunOnUserInterfaceThread(const TUserInterfaceWork& work);
