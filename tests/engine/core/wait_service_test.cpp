// A thread that waits serves work handed to it, woken by each hand-over.
#include "engine/core/wait_service.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace {

class WaitServiceTest : public ::testing::Test {
 protected:
  void TearDown() override { SetWaitService(nullptr); }
};

// Another thread hands three pieces of work to this one and waits for each;
// this one waits until all ran. Without the wake-ups both would wait forever.
TEST_F(WaitServiceTest, TheWaitingThreadRunsWorkHandedToIt) {
  std::mutex lock;
  std::deque<std::function<void()>> posted;
  std::condition_variable ran;
  int done = 0;
  SetWaitService([&] {
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard g(lock);
        if (posted.empty()) return;
        work = std::move(posted.front());
        posted.pop_front();
      }
      work();
    }
  });
  const std::thread::id waiter = std::this_thread::get_id();
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      std::unique_lock g(lock);
      posted.push_back([&] {
        EXPECT_EQ(std::this_thread::get_id(), waiter);
        {
          std::lock_guard h(lock);
          ++done;
        }
        ran.notify_all();
      });
      g.unlock();
      WakeWaitService();
      g.lock();
      ran.wait(g, [&, i] { return done > i; });
    }
  });
  WaitServing([&] {
    std::lock_guard g(lock);
    return done == 3;
  });
  worker.join();
  EXPECT_EQ(done, 3);
}

TEST_F(WaitServiceTest, AConditionThatComesTrueReturnsAtOnceAfterOneService) {
  int served = 0;
  SetWaitService([&] { ++served; });
  WaitServing([&] { return served > 0; });
  EXPECT_EQ(served, 1);
}

}  // namespace
