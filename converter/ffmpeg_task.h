// One conversion task of a converter component: an engine with the task's
// position, the thread it runs on, the records it was given and its probe.
#pragma once

#include <atomic>
#include <thread>

#include "converter/task_records.h"
#include "engine/core/custom_ffmpeg.h"
#include "mediainfo/av_probe.h"

class TFFmpeg : public TCustomFFmpeg {
 public:
  TFFmpeg() = default;
  // Stops a run in progress first: its callbacks read Index.
  ~TFFmpeg() override;

  // Position in the component's task list; -1 until added. Read by the
  // callbacks on the worker while the list renumbers.
  std::atomic<int> Index{-1};
  // The thread the task runs on; none before it starts or when starting it
  // failed. Read by the log routing on any thread.
  std::atomic<std::thread::id> ThreadId{};
  // The records last given to AddInput and SetOutput (defaults until then);
  // written on the thread of that call, before the task runs.
  TInputOptions InputOptions;
  TOutputOptions OutputOptions;
  // Describes the task's input while the task holds it open.
  TAVProbe Probe;

  // Run bookkeeping of the owning component, guarded by its event lock:
  // the task's termination has been counted in the current run.
  bool TerminationCounted = false;
};
