// A console reporter that also keeps, per kind of benchmark (the name before
// its first '/', e.g. "replay_day" of "replay_day/round:2"), the best
// seconds per iteration seen. Benchmarks register each kind once per round,
// interleaved, and print ratios of these best times.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class best_time_reporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the output goes to CI logs, where colour codes are noise
  // (--benchmark_color only reaches the library's own reporter).
  best_time_reporter() : benchmark::ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration) continue;
      std::string name = run.benchmark_name();
      name = name.substr(0, name.find('/'));
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      auto it = best.find(name);
      if (it == best.end() || seconds < it->second) best[name] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> best;
};
