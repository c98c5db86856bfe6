// The hook and preview events: hooks are raised on the engine's thread
// without the component's lock, preview bitmaps on the user-interface thread
// through the installed hand-over (or directly without one).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "converter/ffmpeg_vcl.h"
#include "converter/ui_handover.h"
#include "tests/support/converter_fixture.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

class ConverterHooksTest : public ConverterFixture {
 protected:
  static void SetUpTestSuite() { MakeSource(0.5); }
  // Two tasks over the source: 0 with the custom hook, 1 with the hook
  // before encoding. The codecs keep their automatic thread count.
  void SetUp() override {
    vcl_.AddInput(source_);
    index_ = vcl_.AddInput(source_);
    ASSERT_EQ(index_, 1) << vcl_.LastErrorMessage;
    TOutputOptions out;
    out.VideoCodec = "mpeg4";
    out.AudioCodec = "mp2";
    out.CustomHook = true;
    ASSERT_TRUE(vcl_.SetOutput(0, dir_->File("custom.avi"), &out)) << vcl_.LastErrorMessage;
    out.CustomHook = false;
    out.BeforeHook = true;
    ASSERT_TRUE(vcl_.SetOutput(1, dir_->File("before.avi"), &out)) << vcl_.LastErrorMessage;
  }
  void TearDown() override { SetUserInterfaceHandOver(nullptr); }

  int index_ = -1;
};

// Raised from another thread while this one holds the component's lock: a
// hook that took the lock would never return.
TEST_F(ConverterHooksTest, HooksCarryTheIndexAndRunWithoutTheLock) {
  vcl_.OnBeforeHook = [](int index, std::int64_t pts, THookAction& action) {
    EXPECT_EQ(index, 1);
    EXPECT_EQ(pts, 4000);
    action = haIgnore;
  };
  vcl_.OnCustomHook = [](int index, TBitmap& bitmap, int frame, std::int64_t pts, bool& update,
                         bool& stop) {
    EXPECT_EQ(index, 0);
    EXPECT_EQ(bitmap.Width, 2);
    EXPECT_EQ(frame, 7);
    EXPECT_EQ(pts, 5000);
    update = false;
    stop = true;
  };
  std::unique_lock held(vcl_.Lock);
  auto raised = std::async(std::launch::async, [this] {
    THookAction action = haContinue;
    TFFmpeg& before = vcl_.Tasks.Get(1);
    before.OnBeforeHook(before, 4000, action);
    TBitmap bitmap(2, 2);
    bool update = true, stop = false;
    TFFmpeg& custom = vcl_.Tasks.Get(0);
    custom.OnCustomHook(custom, bitmap, 7, 5000, update, stop);
    return action == haIgnore && !update && stop;
  });
  ASSERT_EQ(raised.wait_for(60s), std::future_status::ready);
  EXPECT_TRUE(raised.get());
}

TEST_F(ConverterHooksTest, PreviewBitmapsRunDirectlyWithoutAHandOver) {
  std::thread::id ranOn;
  vcl_.OnPreviewBitmap = [&](int index, const TBitmap& bitmap, int frame, std::int64_t pts) {
    EXPECT_EQ(index, 1);
    EXPECT_EQ(bitmap.Height, 3);
    EXPECT_EQ(frame, 9);
    EXPECT_EQ(pts, 123);
    ranOn = std::this_thread::get_id();
  };
  TBitmap bitmap(4, 3);
  std::thread worker([&] {
    TFFmpeg& task = vcl_.Tasks.Get(1);
    task.OnPreviewBitmap(task, bitmap, 9, 123);
  });
  const std::thread::id workerId = worker.get_id();
  worker.join();
  EXPECT_EQ(ranOn, workerId);
}

// A stand-in for the windows' hand-over: work is queued to this thread,
// which runs it while the worker waits.
TEST_F(ConverterHooksTest, PreviewBitmapsGoToTheUserInterfaceThread) {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<const TUserInterfaceWork*> queue;
  int handedOver = 0;
  SetUserInterfaceHandOver([&](const TUserInterfaceWork& work) {
    std::unique_lock g(lock);
    ++handedOver;
    queue.push_back(&work);
    changed.notify_all();
    changed.wait(g, [&] { return queue.empty(); });
  });
  std::thread::id ranOn;
  int delivered = 0;
  vcl_.OnPreviewBitmap = [&](int index, const TBitmap&, int frame, std::int64_t) {
    EXPECT_EQ(index, 1);
    EXPECT_EQ(frame, 2);
    ranOn = std::this_thread::get_id();
    ++delivered;
  };

  // On this (the user-interface) thread the delivery runs at once.
  TBitmap bitmap(2, 2);
  TFFmpeg& task = vcl_.Tasks.Get(1);
  task.OnPreviewBitmap(task, bitmap, 2, 0);
  EXPECT_EQ(handedOver, 0);
  EXPECT_EQ(delivered, 1);

  std::thread worker([&] { task.OnPreviewBitmap(task, bitmap, 2, 0); });
  {
    std::unique_lock g(lock);
    ASSERT_TRUE(changed.wait_for(g, 60s, [&] { return !queue.empty(); }));
    (*queue.front())();
    queue.pop_front();
  }
  changed.notify_all();
  worker.join();
  EXPECT_EQ(handedOver, 1);
  EXPECT_EQ(delivered, 2);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// A hand-over that only posts, to a user-interface thread that is busy in
// StopConvert: the stop serves the posted bitmap itself and returns.
TEST_F(ConverterHooksTest, StopConvertServesBitmapsPostedWhileItWaits) {
  std::mutex lock;
  std::condition_variable changed;
  int posted = 0;
  SetUserInterfaceHandOver([&](const TUserInterfaceWork&) {
    {
      std::lock_guard g(lock);
      ++posted;  // a window would queue an event; this thread never gets to it
    }
    changed.notify_all();
  });
  std::vector<std::thread::id> ranOn;
  vcl_.OnPreviewBitmap = [&](int, const TBitmap&, int, std::int64_t) {
    ranOn.push_back(std::this_thread::get_id());
  };
  vcl_.SetPreviewBitmap(true);
  // libavcodec's own threads hand memory over in ways the race detector
  // cannot follow.
  vcl_.SetCodecThreadCount(1);
  vcl_.StartConvert(1);
  {
    std::unique_lock g(lock);
    ASSERT_TRUE(changed.wait_for(g, 60s, [&] { return posted > 0; }));
  }
  vcl_.StopConvert();
  ASSERT_FALSE(ranOn.empty());
  for (std::thread::id id : ranOn) EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
