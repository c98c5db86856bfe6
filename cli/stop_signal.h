// Stop signals for a running queue: Ctrl-C (SIGINT), SIGTERM (kill, timeout,
// service managers) and SIGHUP (a closed terminal) all stop the conversion
// cleanly. The handler only writes to a pipe; the main thread waits on that
// pipe and does the stopping itself.
#pragma once

#include "common/signal_pipe.h"

class TStopSignal {
 public:
  // Installs the handlers; one instance at a time.
  TStopSignal();
  TStopSignal(const TStopSignal&) = delete;
  TStopSignal& operator=(const TStopSignal&) = delete;

  // Waits up to timeoutMs for a stop signal or Wake; true once one came.
  bool Wait(int timeoutMs);
  bool Interrupted() const;
  // The first stop signal received; 0 before any.
  int Signal() const;
  // Ends a Wait early; safe from any thread.
  void Wake();

 private:
  // Restores the previous handlers when it goes.
  TSignalPipe pipe_;
};
