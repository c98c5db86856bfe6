// Ctrl-C for a running queue: the handler only writes to a pipe; the main
// thread waits on that pipe and does the stopping itself.
#pragma once

#include <atomic>

class TStopSignal {
 public:
  // Installs the SIGINT handler; one instance at a time.
  TStopSignal();
  // Restores the previous handler.
  ~TStopSignal();
  TStopSignal(const TStopSignal&) = delete;
  TStopSignal& operator=(const TStopSignal&) = delete;

  // Waits up to timeoutMs for Ctrl-C or Wake; true once Ctrl-C was pressed.
  bool Wait(int timeoutMs);
  bool Interrupted() const;
  // Ends a Wait early; safe from any thread.
  void Wake();

 private:
  int pipe_[2] = {-1, -1};
};
