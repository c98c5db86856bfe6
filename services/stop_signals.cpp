#include "services/stop_signals.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
int signalFds[2] = {-1, -1};
struct sigaction previous[std::size(kSignals)];

void OnStopSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = write(signalFds[0], &number, 1);
  errno = saved;
}

}  // namespace

TStopSignalWatcher::TStopSignalWatcher(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalFds) != 0) return;
  notifier_ = new QSocketNotifier(signalFds[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TStopSignalWatcher::Read);
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous[i]);
}

TStopSignalWatcher::~TStopSignalWatcher() {
  if (!notifier_) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous[i], nullptr);
  close(signalFds[0]);
  close(signalFds[1]);
  signalFds[0] = signalFds[1] = -1;
}

void TStopSignalWatcher::Read() {
  unsigned char number = 0;
  if (read(signalFds[1], &number, 1) == 1 && onSignal_) onSignal_(number);
}
