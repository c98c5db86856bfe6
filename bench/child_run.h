// Runs one measured piece of work in a forked child, so that each run has
// its own memory (its peak is the child's alone) and its CPU time counts
// every thread of the run and nothing of the parent.
#pragma once

#include <functional>
#include <string>

struct TChildRun {
  bool Ok = false;
  double CpuSeconds = 0;   // the work alone, all threads of the child
  double WallSeconds = 0;  // the work alone
  long MaxRssKb = 0;       // the child's peak resident size
  std::string Text;        // what the work returned, or its failure
};

// The libraries must be loaded before, and the caller must have no other
// threads running (fork copies only the calling thread).
TChildRun RunInChild(const std::function<std::string()>& work);
