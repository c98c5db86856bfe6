/*
 * Turns signals into bytes on a non-blocking pipe. The constructor publishes the pipe's write end
 * and installs OnSignal for each caught signal. OnSignal records the first signal and writes its
 * number to the pipe. The owner reads or drains the read end. The destructor restores the earlier
 * handlers before withdrawing and closing the pipe.
 */
#include "common/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

volatile std::sig_atomic_t gFirst = 0;
// The write end for the handler; -1 while no pipe is installed.
volatile std::sig_atomic_t gWriteEnd = -1;

void OnSignal(int signal) {
  const int saved = errno;
  if (gFirst == 0) gFirst = signal;
  const unsigned char number = static_cast<unsigned char>(signal);
  if (gWriteEnd >= 0) {
    // A full pipe already wakes the reader, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t n = write(gWriteEnd, &number, 1);
  }
  errno = saved;
}

}  // namespace

TSignalPipe::TSignalPipe(std::initializer_list<int> caught) {
  // Non-blocking, so the handler's write never stalls and Read and Drain return at once on an
  // empty pipe.
  if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
  gFirst = 0;
  gWriteEnd = fds_[1];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : caught) {
    struct sigaction previous {};
    // Only signals whose handler was installed are remembered, so the destructor restores just
    // those.
    if (sigaction(signal, &action, &previous) == 0) previous_.emplace_back(signal, previous);
  }
}

TSignalPipe::~TSignalPipe() {
  for (const auto& [signal, previous] : previous_) sigaction(signal, &previous, nullptr);
  // Handlers are restored first, so no later signal writes to a descriptor about to close.
  gWriteEnd = -1;
  close(fds_[0]);
  close(fds_[1]);
}

int TSignalPipe::Read() {
  unsigned char number = 0;
  return read(fds_[0], &number, 1) == 1 ? number : -1;
}

void TSignalPipe::Drain() {
  char buffer[64];
  while (read(fds_[0], buffer, sizeof buffer) > 0) {
  }
}

void TSignalPipe::Wake() {
  const unsigned char none = 0;
  [[maybe_unused]] const ssize_t n = write(fds_[1], &none, 1);
}

int TSignalPipe::First() const { return gFirst; }
