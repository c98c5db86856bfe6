// A self-pipe for signals. The handler records the first signal and writes
// the signal's number into a non-blocking pipe, keeping errno, and does
// nothing else; the owner waits on the pipe's read end on a thread of its
// own and does the work there. One instance per process at a time.
#pragma once

#include <csignal>
#include <initializer_list>
#include <utility>
#include <vector>

class TSignalPipe {
 public:
  // Installs the handler for each of `caught`; throws std::runtime_error
  // when no pipe can be made, and installs nothing then.
  explicit TSignalPipe(std::initializer_list<int> caught);
  // Restores the signals' previous handling and closes the pipe.
  ~TSignalPipe();
  TSignalPipe(const TSignalPipe&) = delete;
  TSignalPipe& operator=(const TSignalPipe&) = delete;

  // The end to wait on (poll, a socket notifier): readable once a signal or
  // a Wake came.
  int ReadEnd() const { return fds_[0]; }
  // The next byte of the pipe: a signal's number, 0 for a Wake; -1 when the
  // pipe is empty.
  int Read();
  // Reads everything the pipe holds.
  void Drain();
  // Makes the read end readable without a signal; safe from any thread.
  void Wake();
  // The first signal received since the pipe was made; 0 before any.
  int First() const;

 private:
  int fds_[2] = {-1, -1};
  std::vector<std::pair<int, struct sigaction>> previous_;
};
