// A program that converts with a journaled queue until it is killed: it adds
// a short and a long source, lets the short one finish and the long one
// report converted time, then holds that job inside its progress event, so
// that the run cannot end, says "converting" on its standard output and
// waits to be killed. When its standard input closes (the test is gone) it
// ends by itself.
//
// Arguments: journal path, output folder, short source, long source.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "jobs/conversion_queue.h"
#include "jobs/queue_journal.h"
#include "profiles/option_dialog_model.h"
#include "tests/support/library_setup.h"
#include "tests/support/profile_job.h"

namespace {

constexpr int kAviProfile = 1;    // "电脑上使用的AVI/MPEG视频"
constexpr int kFlacProfile = 36;  // "FLAC音频格式"

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string journal = argv[1], out = argv[2], shortSource = argv[3], longSource = argv[4];
  EnsureLibrariesLoaded();
  TConversionQueue queue;
  queue.SetJournal(TQueueJournal::Open(journal));
  if (!queue.LoadLibraries()) return 2;
  const TAddRequest request{out, eoNewName, amSeveralFiles};
  const std::optional<TOptionSettings> flac = PreselectedSettings(kFlacProfile, shortSource, out);
  const std::optional<TOptionSettings> avi = PreselectedSettings(kAviProfile, longSource, out);
  if (!flac || !avi) return 2;
  const TJobId first = queue.Add(*flac, request).JobId;
  const TJobId second = queue.Add(*avi, request).JobId;
  if (first < 0 || second < 0) return 2;

  std::mutex lock;
  std::condition_variable changed;
  bool firstFinished = false, runEnded = false;
  queue.OnJobEnded = [&](TJobId id, const TJobEnd& end) {
    std::lock_guard g(lock);
    if (id == first) firstFinished = end.Outcome == joFinished;
    changed.notify_all();
  };
  queue.OnJobProgress = [&](TJobId id, std::int64_t convertedMs, std::int64_t, int) {
    {
      std::lock_guard g(lock);
      if (id != second || convertedMs <= 10 || !firstFinished) return;
    }
    std::puts("converting");
    std::fflush(stdout);
    char byte;
    while (::read(0, &byte, 1) > 0) {
    }
    std::_Exit(0);
  };
  queue.OnRunEnded = [&](bool) {
    std::lock_guard g(lock);
    runEnded = true;
    changed.notify_all();
  };
  TStartOptions options;
  options.OutputDir = out;
  options.ThreadCount = 1;
  options.ProgressIntervalMs = 10;
  if (!queue.Start(options).Ok) return 2;
  std::unique_lock g(lock);
  changed.wait(g, [&] { return runEnded; });
  std::puts("ended");
  return 3;
}
