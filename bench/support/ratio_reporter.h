// A benchmark main that prints, after the usual table, chosen figures as ratios to a baseline
// measured in the same run (processor time, since the machine may be shared):
//
//   int main(int argc, char** argv) {
//     return RunWithRatios(argc, argv, {{"BM_Take/1024/768", "BM_Convert/1024/768"}});
//   }
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Pairs of benchmark names as printed: the figure, and its baseline.
  explicit RatioReporter(std::vector<std::pair<std::string, std::string>> ratios)
      : ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration)
        times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [figure, baseline] : ratios_) {
      if (times_.count(figure) == 0 || times_.count(baseline) == 0) continue;
      std::printf("%s: %.3f x %s\n", figure.c_str(), times_[figure] / times_[baseline],
                  baseline.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::string>> ratios_;
  std::map<std::string, double> times_;
};

inline int RunWithRatios(int argc, char** argv,
                         std::vector<std::pair<std::string, std::string>> ratios) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(std::move(ratios));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
