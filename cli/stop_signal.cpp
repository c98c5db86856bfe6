/*
 * Waits on the pipe the signal handlers write to; the first signal stays recorded, so Interrupted
 * and Signal report it after draining.
 */
#include "cli/stop_signal.h"

#include <poll.h>

TStopSignal::TStopSignal() : pipe_({SIGINT, SIGTERM, SIGHUP}) {}

bool TStopSignal::Wait(int timeoutMs) {
  pollfd fd{pipe_.ReadEnd(), POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) > 0) pipe_.Drain();
  return Interrupted();
}

bool TStopSignal::Interrupted() const { return pipe_.First() != 0; }

int TStopSignal::Signal() const { return pipe_.First(); }

void TStopSignal::Wake() { pipe_.Wake(); }
