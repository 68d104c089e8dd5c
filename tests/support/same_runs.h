// Two runs of the same script (a tuned walk and the plain walk it must match) compared step by
// step: each run records, after every step, a snapshot of everything the step may change.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using RunSnapshots = std::vector<std::vector<int64_t>>;

// Fails at the first step whose snapshots differ.
inline void ExpectSameRuns(const RunSnapshots& found, const RunSnapshots& expected) {
  ASSERT_EQ(found.size(), expected.size());
  for (size_t step = 0; step < expected.size(); ++step) {
    ASSERT_EQ(found[step], expected[step]) << "after step " << step;
  }
}
