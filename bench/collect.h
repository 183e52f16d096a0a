// The benchmarks' console reporter: it prints the usual report and hands each run to the
// benchmark's own table (by function name), for the ratios printed after the report.
#pragma once
#include <benchmark/benchmark.h>

#include <functional>
#include <utility>
#include <vector>

namespace koba::bench {

using Run = benchmark::BenchmarkReporter::Run;

class Collect : public benchmark::ConsoleReporter {
 public:
  explicit Collect(std::function<void(const Run&)> keep) : keep_(std::move(keep)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) keep_(r);
  }

 private:
  std::function<void(const Run&)> keep_;
};

}  // namespace koba::bench
