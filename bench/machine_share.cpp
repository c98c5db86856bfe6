/*
 * Measures free cores by spinning one thread per hardware thread until a shared deadline, then
 * adding up their thread CPU times.
 */
#include "bench/machine_share.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

double Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

double FreeCores(double seconds) {
  // hardware_concurrency may report 0, so at least one thread is always run.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<double> cpu(cores);
  std::vector<std::thread> threads;
  const double start = Now(CLOCK_MONOTONIC);
  for (unsigned i = 0; i < cores; ++i)
    threads.emplace_back([&cpu, i, start, seconds] {
      const double cpu0 = Now(CLOCK_THREAD_CPUTIME_ID);
      std::atomic<unsigned> spin{0};
      while (Now(CLOCK_MONOTONIC) - start < seconds) spin.fetch_add(1, std::memory_order_relaxed);
      cpu[i] = Now(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    });
  for (std::thread& t : threads) t.join();
  const double wall = Now(CLOCK_MONOTONIC) - start;
  double total = 0;
  for (double c : cpu) total += c;
  return wall > 0 ? total / wall : 0;
}
