/*
 * Times one queue of conversions through the converter component. It loads the libraries, sets
 * threading and logging, and adds one task per input with its output settings. It then records the
 * first task's codec description, starts converting, and blocks until the termination handler
 * reports the end of the queue. Handlers run on the tasks' threads and share TRunEnd under its
 * mutex; the first task failure is kept and thrown after timing.
 */
#include "bench/queue_run.h"

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "bench/encoder_settings.h"
#include "converter/ffmpeg_vcl.h"

namespace {

// Set by the handlers, on the tasks' threads.
struct TRunEnd {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Ended = false;
  std::string Failure;
};

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

rusage Usage() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u;
}

}  // namespace

TQueueTimes TimeQueueRun(const TQueueRun& run) {
  TRunEnd end;
  TFFmpegVCL vcl;
  if (!vcl.LoadLibraries("")) throw std::runtime_error(vcl.LastErrorMessage);
  vcl.SetCodecThreadCount(run.CodecThreads);
  vcl.SetSingleLoop(run.SingleLoop);
  vcl.SetLogLevel(llQuiet);
  // Index -1 marks the end of the whole queue; calls for single tasks only record the first
  // failure.
  vcl.OnTerminate = [&end](int index, bool finished, bool exception, const std::string& message) {
    std::lock_guard guard(end.Lock);
    if (index >= 0 && (exception || !finished) && end.Failure.empty())
      end.Failure = "task " + std::to_string(index) + ": " + message;
    if (index == -1) {
      end.Ended = true;
      end.Changed.notify_all();
    }
  };
  for (std::size_t i = 0; i < run.Inputs.size(); ++i) {
    const int index = vcl.AddInput(run.Inputs[i]);
    if (index < 0) throw std::runtime_error("AddInput: " + vcl.LastErrorMessage);
    TOutputOptions out;
    // A full output record, when given, replaces the four codec and bit-rate fields.
    if (run.Output) {
      out = *run.Output;
    } else {
      out.VideoCodec = run.VideoCodec;
      out.VideoBitrate = run.VideoBitRate;
      out.AudioCodec = run.AudioCodec;
      out.AudioBitrate = run.AudioBitRate;
    }
    const std::string name = run.OutputFolder + "/out" + std::to_string(i) + run.Extension;
    out.FileName = name;
    if (!vcl.SetOutput(index, name, &out))
      throw std::runtime_error("SetOutput: " + vcl.LastErrorMessage);
  }
  TQueueTimes times;
  // Only the first task's contexts are described, and this is done before conversion starts.
  if (!run.Inputs.empty()) {
    const TFFmpeg& first = vcl.Tasks.Get(0);
    times.Settings = DescribeCodecs(first.OutputCodecContext(0, 0), first.OutputCodecContext(0, 1),
                                    first.InputCodecContext(0, 0), first.InputCodecContext(0, 1));
  }
  const auto start = std::chrono::steady_clock::now();
  // Process CPU time and the rusage switch counts include every thread, the component's worker
  // threads among them.
  const double cpuStart = CpuSeconds();
  const rusage usageStart = Usage();
  vcl.StartConvert(run.TasksAtOnce);
  std::unique_lock lock(end.Lock);
  // The predicate covers a notify that arrives before the wait, and spurious wake-ups.
  end.Changed.wait(lock, [&] { return end.Ended; });
  times.WallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  times.CpuSeconds = CpuSeconds() - cpuStart;
  const rusage usageEnd = Usage();
  // Voluntary switches count the times threads waited; involuntary ones count preemption by other
  // work.
  times.VoluntarySwitches = usageEnd.ru_nvcsw - usageStart.ru_nvcsw;
  times.PreemptedSwitches = usageEnd.ru_nivcsw - usageStart.ru_nivcsw;
  // Thrown only after the times are taken, and a failed run returns no times.
  if (!end.Failure.empty()) throw std::runtime_error(end.Failure);
  return times;
}
