// The conversions bench_pipeline measures: each one's output record for the
// converter component and the same work for the direct pipeline.
#pragma once

#include <string>
#include <vector>

#include "bench/direct_transcode.h"
#include "converter/task_records.h"

struct TPipelineCase {
  char Id;            // 'a', 'b', 'c'
  std::string Title;  // one line: what it converts to
  std::string Extension;
  TOutputOptions Engine;   // through the converter component
  TDirectSettings Direct;  // Threads is set per run
};

// (a) the AVI profile at 528 kbit/s, (b) the FLV profile, (c) libx264 +
// AAC in MP4. The profile cases take their records the way the program
// builds them from a profile's preselected items.
std::vector<TPipelineCase> PipelineCases();

// DescribeCodecs text without the thread counts (" t<N>"), which differ by
// design between the set-ups being compared.
std::string WithoutThreads(const std::string& description);
