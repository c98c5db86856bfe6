#include "cli/stop_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace {

volatile std::sig_atomic_t gInterrupted = 0;
int gWriteEnd = -1;
struct sigaction gPrevious {};

void OnInterrupt(int) {
  gInterrupted = 1;
  const char byte = 'S';
  if (gWriteEnd >= 0) {
    const ssize_t n = write(gWriteEnd, &byte, 1);  // a full pipe already wakes the waiter
    (void)n;
  }
}

}  // namespace

TStopSignal::TStopSignal() {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
  gInterrupted = 0;
  gWriteEnd = pipe_[1];
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &gPrevious);
}

TStopSignal::~TStopSignal() {
  sigaction(SIGINT, &gPrevious, nullptr);
  gWriteEnd = -1;
  close(pipe_[0]);
  close(pipe_[1]);
}

bool TStopSignal::Wait(int timeoutMs) {
  pollfd fd{pipe_[0], POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) > 0) {
    char buffer[64];
    while (read(pipe_[0], buffer, sizeof buffer) > 0) {
    }
  }
  return Interrupted();
}

bool TStopSignal::Interrupted() const { return gInterrupted != 0; }

void TStopSignal::Wake() {
  const char byte = 'W';
  const ssize_t n = write(pipe_[1], &byte, 1);
  (void)n;
}
