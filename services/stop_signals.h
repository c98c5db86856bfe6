// SIGTERM, SIGHUP and SIGINT close the program as its close command does
// (every task stopped, trailers written, the temporary folder removed),
// instead of killing it with half-written outputs.
//
// The signal handler only writes the signal's number into a pipe; the
// watcher reads it on the user-interface thread and calls onSignal there,
// so nothing but that write runs inside the handler. One watcher per
// process.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "common/signal_pipe.h"

class QSocketNotifier;

class TStopSignalWatcher : public QObject {
  Q_OBJECT

 public:
  explicit TStopSignalWatcher(std::function<void(int ASignal)> onSignal, QObject* parent = nullptr);
  // Restores the signals' previous handling.
  ~TStopSignalWatcher() override;

 private:
  void Read();

  std::function<void(int)> onSignal_;
  // Null when no pipe could be made: the signals keep their handling then.
  std::unique_ptr<TSignalPipe> pipe_;
  QSocketNotifier* notifier_ = nullptr;
};
