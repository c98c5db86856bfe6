#include "cli/stop_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kStopSignalCount = int(sizeof kStopSignals / sizeof kStopSignals[0]);

volatile std::sig_atomic_t gSignal = 0;
int gWriteEnd = -1;
struct sigaction gPrevious[kStopSignalCount] {};

void OnStopSignal(int signal) {
  if (gSignal == 0) gSignal = signal;
  const char byte = 'S';
  if (gWriteEnd >= 0) {
    const ssize_t n = write(gWriteEnd, &byte, 1);  // a full pipe already wakes the waiter
    (void)n;
  }
}

}  // namespace

TStopSignal::TStopSignal() {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
  gSignal = 0;
  gWriteEnd = pipe_[1];
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kStopSignalCount; ++i) sigaction(kStopSignals[i], &action, &gPrevious[i]);
}

TStopSignal::~TStopSignal() {
  for (int i = 0; i < kStopSignalCount; ++i) sigaction(kStopSignals[i], &gPrevious[i], nullptr);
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

bool TStopSignal::Interrupted() const { return gSignal != 0; }

int TStopSignal::Signal() const { return gSignal; }

void TStopSignal::Wake() {
  const char byte = 'W';
  const ssize_t n = write(pipe_[1], &byte, 1);
  (void)n;
}
