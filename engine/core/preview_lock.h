// The process-wide preview lock: preview flag changes and the preview step
// of the video path never run at the same time.
#pragma once

#include <mutex>

std::mutex& PreviewLock();
