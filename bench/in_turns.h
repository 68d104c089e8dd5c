// For benchmarks that time two pieces of code in turns on the same state, so that a shared,
// noisy machine slows both alike: the processor time of one call, and what happens between two
// calls (nothing, a program's pause, or every cache emptied).
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

// The processor time that run() takes, in seconds, of this thread alone.
template <typename Run>
double ProcessorSeconds(Run run) {
  timespec start{};
  timespec end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  run();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  return static_cast<double>(end.tv_sec - start.tv_sec) +
         static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
}

// Empties the processor's caches: reads one byte of every cache line of far more memory than
// they hold.
inline void FlushCaches() {
  static std::vector<uint8_t> sweep(size_t{256} << 20, 1);
  uint64_t sum = 0;
  for (size_t i = 0; i < sweep.size(); i += 64) sum += sweep[i]++;
  benchmark::DoNotOptimize(sum);
}

// What happens between two timed calls (a benchmark argument).
enum Between : int64_t {
  kBackToBack,  // nothing
  kPause,       // the program's pause, in which a shared machine gives the caches to others
  kFlushed,     // every cache emptied
};

inline void Interval(Between between, std::chrono::milliseconds pause) {
  if (between == kPause) std::this_thread::sleep_for(pause);
  if (between == kFlushed) FlushCaches();
}
