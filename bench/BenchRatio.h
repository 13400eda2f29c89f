// Runs the registered Google Benchmarks, keeps each one's time per iteration (the fastest repetition
// where a benchmark repeats), and prints
// "ratio <name> <value>" lines from them (ours compared with a peer measured in the same run).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Plain output: colour codes would stand before the ratio lines that bench/run.sh looks for.
  RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        // Of repetitions the fastest: on a shared machine noise only ever adds time.
        auto [it, first] = m_times.emplace(run.benchmark_name(), run.GetAdjustedRealTime());
        if (!first && run.GetAdjustedRealTime() < it->second) it->second = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Time per iteration of a benchmark by its full name; 0 when it did not run.
  double Time(const std::string& name) const {
    auto it = m_times.find(name);
    return it == m_times.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> m_times;
};

// Higher is better for us: the peer's time over ours.
inline void PrintRatio(const RatioReporter& reporter, const char* ratioName, const std::string& ours,
                       const std::string& peer) {
  double o = reporter.Time(ours), p = reporter.Time(peer);
  if (o > 0 && p > 0) std::printf("ratio %s %.3f\n", ratioName, p / o);
}

#define TROVANEL_BENCH_MAIN(printRatios)                    \
  int main(int argc, char** argv) {                         \
    benchmark::Initialize(&argc, argv);                     \
    RatioReporter reporter;                                 \
    benchmark::RunSpecifiedBenchmarks(&reporter);           \
    std::fflush(stdout);                                    \
    printRatios(reporter);                                  \
    benchmark::Shutdown();                                  \
    return 0;                                               \
  }
