// Records a converter component's events for the component tests, with a
// gate that holds every delivery under the component's lock until opened.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "converter/ffmpeg_vcl.h"

struct TRecordedEvent {
  std::string kind;  // "log", "progress", "terminate"
  int index = 0;
  TLogLevel level = llQuiet;
  std::string text;  // the message
  bool finished = false;
  bool exception = false;
  std::thread::id thread;
};

class TEventRecorder {
 public:
  // Installs OnLog, OnProgress and OnTerminate. With gated, each delivery
  // waits until Open (the first one blocks the component's lock with it).
  void Attach(TFFmpegVCL& vcl, bool gated = false) {
    {
      std::lock_guard g(lock_);
      open_ = !gated;
    }
    vcl.OnLog = [this](int index, TLogLevel level, const std::string& msg) {
      Add(Event("log", index, level, msg));
    };
    vcl.OnProgress = [this](int index, int, int, int, float, float, std::int64_t, int) {
      Add(Event("progress", index));
    };
    vcl.OnTerminate = [this](int index, bool finished, bool exception, const std::string& msg) {
      Add(Event("terminate", index, llQuiet, msg, finished, exception));
    };
  }

  void Open() {
    {
      std::lock_guard g(lock_);
      open_ = true;
    }
    changed_.notify_all();
  }

  // Waits for the run's closing OnTerminate(-1); false after a generous
  // limit, so a hang fails the test instead of blocking it.
  bool WaitForRunEnd() {
    std::unique_lock g(lock_);
    return changed_.wait_for(g, std::chrono::seconds(120), [this] { return runEnds_ > 0; });
  }

  std::vector<TRecordedEvent> Events() {
    std::lock_guard g(lock_);
    return events_;
  }
  // Terminations of one index.
  std::vector<TRecordedEvent> Terminations(int index) {
    std::vector<TRecordedEvent> found;
    for (const TRecordedEvent& e : Events())
      if (e.kind == "terminate" && e.index == index) found.push_back(e);
    return found;
  }

 private:
  static TRecordedEvent Event(const char* kind, int index, TLogLevel level = llQuiet,
                              const std::string& text = {}, bool finished = false,
                              bool exception = false) {
    TRecordedEvent e;
    e.kind = kind;
    e.index = index;
    e.level = level;
    e.text = text;
    e.finished = finished;
    e.exception = exception;
    return e;
  }

  void Add(TRecordedEvent event) {
    event.thread = std::this_thread::get_id();
    std::unique_lock g(lock_);
    changed_.wait(g, [this] { return open_; });
    if (event.kind == "terminate" && event.index == -1) ++runEnds_;
    events_.push_back(std::move(event));
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = true;
  int runEnds_ = 0;
  std::vector<TRecordedEvent> events_;
};
