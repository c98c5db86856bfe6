// A queued job's identity, on its own so that Qt-free helpers of the queue
// (the time estimate) need not include the whole queue.
#pragma once

#include <cstdint>

// A job's identity for as long as it is queued; never reused by one queue.
using TJobId = std::int64_t;
inline constexpr TJobId kNoJob = -1;
