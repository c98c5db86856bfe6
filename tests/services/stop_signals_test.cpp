// Stop signals reach the program on its user-interface thread, and the
// signals' earlier handling comes back when the watcher goes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <vector>

#include "services/stop_signals.h"

namespace {

std::vector<int> WaitForSignals(std::vector<int>& seen, std::size_t count) {
  QElapsedTimer timer;
  timer.start();
  while (seen.size() < count && timer.elapsed() < 5000) QCoreApplication::processEvents();
  return seen;
}

TEST(StopSignalsTest, EachStopSignalIsDeliveredOnTheEventLoop) {
  std::vector<int> seen;
  {
    TStopSignalWatcher watcher([&](int signal) { seen.push_back(signal); });
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
      ASSERT_EQ(raise(signal), 0);
      EXPECT_EQ(WaitForSignals(seen, seen.size() + 1).back(), signal);
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));
  // The previous handling is back: here the default, so checking it is
  // enough (raising it would end the test program).
  struct sigaction now = {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
