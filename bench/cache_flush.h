// Empties the processor's caches, for a benchmark step that should start as cold as after a
// long pause on a busy machine: reads one byte of every cache line of far more memory than
// the caches hold.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

inline void FlushCaches() {
  static std::vector<uint8_t> sweep(size_t{256} << 20, 1);
  uint64_t sum = 0;
  for (size_t i = 0; i < sweep.size(); i += 64) sum += sweep[i]++;
  benchmark::DoNotOptimize(sum);
}
