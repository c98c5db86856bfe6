#include "services/stop_signals.h"

#include <QSocketNotifier>
#include <csignal>
#include <stdexcept>

TStopSignalWatcher::TStopSignalWatcher(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  try {
    pipe_ = std::make_unique<TSignalPipe>(std::initializer_list<int>{SIGTERM, SIGHUP, SIGINT});
  } catch (const std::runtime_error&) {
    return;
  }
  notifier_ = new QSocketNotifier(pipe_->ReadEnd(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TStopSignalWatcher::Read);
}

// The notifier goes before the pipe closes the descriptor it watches; the
// pipe restores the previous handling as it goes.
TStopSignalWatcher::~TStopSignalWatcher() { delete notifier_; }

void TStopSignalWatcher::Read() {
  const int number = pipe_ ? pipe_->Read() : -1;
  if (number > 0 && onSignal_) onSignal_(number);
}
