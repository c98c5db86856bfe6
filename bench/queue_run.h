// One timed run of a converter queue: tasks added, started, and waited for
// until the run's last termination.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "converter/task_records.h"

struct TQueueRun {
  std::vector<std::string> Inputs;
  std::string OutputFolder;
  std::string VideoCodec;  // the output options of every task
  int VideoBitRate = 0;
  std::string AudioCodec;
  int AudioBitRate = 0;
  // When set, every task's whole output record instead of the four fields
  // above (its FileName is each task's own).
  std::optional<TOutputOptions> Output;
  std::string Extension = ".avi";  // of the output files
  int CodecThreads = 0;            // the component's CodecThreadCount (0: automatic)
  int TasksAtOnce = 1;             // StartConvert's thread count
  bool SingleLoop = false;         // the component's SingleLoop
};

struct TQueueTimes {
  double WallSeconds = 0;  // from StartConvert to OnTerminate(-1)
  double CpuSeconds = 0;   // of this process, every thread, in that time
  // Context switches in that time: voluntary ones are waits (locks, codec
  // threads handing work over, I/O), the others preemption by other work.
  long VoluntarySwitches = 0;
  long PreemptedSwitches = 0;
  // DescribeCodecs of the first task once its output is set, before the
  // start (thread counts are set again when a task starts).
  std::string Settings;
};

// Throws std::runtime_error when a task cannot be set up or does not finish.
TQueueTimes TimeQueueRun(const TQueueRun& run);
