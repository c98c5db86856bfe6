// The self-pipe that the command line and the program catch stop signals
// with: each signal arrives as its number, the first one is remembered, the
// handler leaves errno as it found it, and the old handling comes back.
#include "common/signal_pipe.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <cerrno>
#include <csignal>
#include <vector>

namespace {

bool Readable(const TSignalPipe& pipe) {
  pollfd fd{pipe.ReadEnd(), POLLIN, 0};
  return poll(&fd, 1, 0) == 1;
}

TEST(SignalPipe, EachSignalArrivesAsItsNumberAndTheFirstIsKept) {
  TSignalPipe pipe({SIGUSR1, SIGUSR2});
  EXPECT_EQ(pipe.First(), 0);
  EXPECT_FALSE(Readable(pipe));
  ASSERT_EQ(raise(SIGUSR2), 0);
  ASSERT_EQ(raise(SIGUSR1), 0);
  pipe.Wake();
  std::vector<int> read;
  for (int number = pipe.Read(); number >= 0; number = pipe.Read()) read.push_back(number);
  EXPECT_EQ(read, (std::vector<int>{SIGUSR2, SIGUSR1, 0}));
  EXPECT_EQ(pipe.First(), SIGUSR2);
  pipe.Wake();
  EXPECT_TRUE(Readable(pipe));
  pipe.Drain();
  EXPECT_FALSE(Readable(pipe));
}

TEST(SignalPipe, TheHandlerKeepsErrnoWhenItsWriteFails) {
  TSignalPipe pipe({SIGUSR1});
  // A full pipe makes the handler's write fail with EAGAIN.
  for (int i = 0; i < (1 << 18); ++i) pipe.Wake();
  errno = EDOM;
  ASSERT_EQ(raise(SIGUSR1), 0);
  EXPECT_EQ(errno, EDOM);
  EXPECT_EQ(pipe.First(), SIGUSR1);
}

TEST(SignalPipe, ThePreviousHandlingComesBack) {
  static volatile std::sig_atomic_t earlier = 0;
  struct sigaction own {};
  own.sa_handler = [](int signal) { earlier = signal; };
  sigemptyset(&own.sa_mask);
  struct sigaction saved {};
  ASSERT_EQ(sigaction(SIGUSR1, &own, &saved), 0);
  {
    TSignalPipe pipe({SIGUSR1});
    ASSERT_EQ(raise(SIGUSR1), 0);
    EXPECT_EQ(earlier, 0);
  }
  ASSERT_EQ(raise(SIGUSR1), 0);
  EXPECT_EQ(earlier, SIGUSR1);
  sigaction(SIGUSR1, &saved, nullptr);
}

}  // namespace
