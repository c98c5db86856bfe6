// Hand-over of work to the user-interface thread.
//
// The owner of the user-interface thread installs a hand-over: it gets work
// (a closure) to run on that thread and may post it and return at once, or
// wait until it has run. RunOnUserInterfaceThread queues the caller's work,
// hands the owner a closure that serves the queue, and returns once the work
// has run. While the user-interface thread waits for workers (StopConvert,
// engine/core/wait_service.h) it serves the queue itself, woken by each new
// entry, so a worker delivering to it never waits for a thread that waits
// for the worker. Without a hand-over, work runs on the calling thread.
#pragma once

#include <functional>

using TUserInterfaceWork = std::function<void()>;
using TUserInterfaceHandOver = std::function<void(const TUserInterfaceWork& work)>;

// Installing one also makes the user-interface thread serve the queue while
// it waits; null removes both.
void SetUserInterfaceHandOver(TUserInterfaceHandOver handOver);
// Runs work on the user-interface thread (log_routing.h declares which one
// it is) and returns when it has run, passing on what it throws: directly
// when already there or when no hand-over is installed.
void RunOnUserInterfaceThread(const TUserInterfaceWork& work);
// Runs the queued work; on the user-interface thread only.
void ServeUserInterfaceWork();
