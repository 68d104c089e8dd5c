// The benchmarks' report: the runs as usual, then a table of the counters named, one row per
// benchmark and arguments. With repetitions (--benchmark_repetitions=N) a figure is the median
// with the lowest and highest repetition beside it (the machine is shared, so single runs
// scatter); without, the single run's.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Adds the lowest and the highest repetition to a benchmark's aggregates, for the report.
inline void AddSpread(benchmark::internal::Benchmark* b) {
  b->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
  b->ComputeStatistics(
      "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

class CounterTable : public benchmark::ConsoleReporter {
 public:
  explicit CounterTable(std::vector<std::string> counters) : counters_(std::move(counters)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string row = run.run_name.function_name + "/" + run.run_name.args;
      if (figures_.find(row) == figures_.end()) order_.push_back(row);
      for (const std::string& name : counters_) {
        const auto counter = run.counters.find(name);
        if (counter == run.counters.end()) continue;
        Figure& figure = figures_[row][name];
        const double value = counter->second.value;
        if (run.run_type == Run::RT_Iteration) figure.single = value;
        if (run.run_type != Run::RT_Aggregate) continue;
        if (run.aggregate_name == "median") figure.median = value;
        if (run.aggregate_name == "min") figure.low = value;
        if (run.aggregate_name == "max") figure.high = value;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-56s", "benchmark");
    for (const std::string& name : counters_) std::printf(" %22s", name.c_str());
    std::printf("\n");
    for (const std::string& row : order_) {
      std::printf("%-56s", row.c_str());
      for (const std::string& name : counters_) {
        const auto figure = figures_[row].find(name);
        std::printf(" %22s", figure == figures_[row].end() ? "" : figure->second.Text().c_str());
      }
      std::printf("\n");
    }
  }

 private:
  struct Figure {
    double single = 0, median = -1, low = 0, high = 0;
    std::string Text() const {
      char text[64];
      if (median < 0) {
        std::snprintf(text, sizeof text, "%.2f", single);
      } else {
        std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", median, low, high);
      }
      return text;
    }
  };

  std::vector<std::string> counters_;
  std::vector<std::string> order_;                                // rows in the order they ran
  std::map<std::string, std::map<std::string, Figure>> figures_;  // row, counter
};
