// The benchmarks' report: the runs as usual, then for each pair of benchmarks (a baseline and
// the code measured against it) and each set of arguments they share, one counter of both in
// nanoseconds and their ratio: the medians when the runs are repeated, else the single runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Pair {
    std::string baseline;
    std::string measured;
  };
  // counter: a per-item time (a rate, inverted) that each benchmark sets.
  RatioReporter(std::string counter, std::vector<Pair> pairs)
      : counter_(std::move(counter)), pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const auto counter = run.counters.find(counter_);
      if (counter == run.counters.end()) continue;
      const double nanoseconds = counter->second.value * 1e9;
      const std::string& function = run.run_name.function_name;
      if (run.run_type == Run::RT_Iteration) single_[run.run_name.args][function] = nanoseconds;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        median_[run.run_name.args][function] = nanoseconds;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto& figures = median_.empty() ? single_ : median_;
    std::printf("\n%-36s %-22s %-20s %9s %9s %6s\n", "arguments", "baseline", "measured", "ns",
                "ns", "ratio");
    for (const auto& [arguments, byFunction] : figures) {
      for (const Pair& pair : pairs_) {
        const auto before = byFunction.find(pair.baseline);
        const auto after = byFunction.find(pair.measured);
        if (before == byFunction.end() || after == byFunction.end()) continue;
        std::printf("%-36s %-22s %-20s %9.1f %9.1f %6.2f\n", arguments.c_str(),
                    pair.baseline.c_str(), pair.measured.c_str(), before->second, after->second,
                    after->second / before->second);
      }
    }
  }

 private:
  std::string counter_;
  std::vector<Pair> pairs_;
  // arguments -> benchmark -> nanoseconds
  std::map<std::string, std::map<std::string, double>> single_;
  std::map<std::string, std::map<std::string, double>> median_;
};
