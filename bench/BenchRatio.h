// Runs the registered Google Benchmarks in rounds, every benchmark once a round in the order of
// registration, so that the two sides of a comparison alternate (A B A B ...) and share the machine's
// load as it comes and goes. Each benchmark's time per iteration is kept per round, and
// "ratio <name> <median> spread=<min>-<max>" lines are printed from the ratios of the rounds (ours
// compared with a peer measured next to it). A comparison whose side did not run prints a failing line.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

constexpr int kRatioRounds = 5;

// The median of values (not empty).
inline double MedianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Plain output: colour codes would stand before the ratio lines that bench/run.sh looks for.
  RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}
  void StartRound(int round) { m_round = round; }
  // The machine's description once, not before every round.
  bool ReportContext(const Context& context) override {
    return m_round > 0 || benchmark::ConsoleReporter::ReportContext(context);
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        std::vector<double>& times = m_times[run.benchmark_name()];
        times.resize(static_cast<size_t>(kRatioRounds), 0.0);
        times[static_cast<size_t>(m_round)] = run.GetAdjustedRealTime();
      }
    }
    benchmark::ConsoleReporter::ReportRuns(runs);
  }
  // Time per iteration of a benchmark by its full name, one per round; 0 for a round where it did not run.
  std::vector<double> Times(const std::string& name) const {
    auto it = m_times.find(name);
    return it == m_times.end() ? std::vector<double>(static_cast<size_t>(kRatioRounds), 0.0) : it->second;
  }

 private:
  int m_round = 0;
  std::map<std::string, std::vector<double>> m_times;
};

// Prints a ratio line from the ratios of the rounds where both sides ran (higher is better for us).
inline void PrintRatioOf(const char* ratioName, const std::vector<double>& ratios) {
  if (ratios.empty()) {
    std::printf("ratio %s 0.000 failed\n", ratioName);
    return;
  }
  auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("ratio %s %.3f spread=%.3f-%.3f\n", ratioName, MedianOf(ratios), *low, *high);
}

// The peer's time over ours, round by round.
inline void PrintRatio(const RatioReporter& reporter, const char* ratioName, const std::string& ours,
                       const std::string& peer) {
  std::vector<double> o = reporter.Times(ours), p = reporter.Times(peer), ratios;
  for (size_t i = 0; i < o.size(); ++i) {
    if (o[i] > 0 && p[i] > 0) ratios.push_back(p[i] / o[i]);
  }
  PrintRatioOf(ratioName, ratios);
}

#define TROVANEL_BENCH_MAIN(printRatios)                      \
  int main(int argc, char** argv) {                           \
    benchmark::Initialize(&argc, argv);                       \
    RatioReporter reporter;                                   \
    for (int round = 0; round < kRatioRounds; ++round) {      \
      reporter.StartRound(round);                             \
      benchmark::RunSpecifiedBenchmarks(&reporter);           \
    }                                                         \
    std::fflush(stdout);                                      \
    printRatios(reporter);                                    \
    benchmark::Shutdown();                                    \
    return 0;                                                 \
  }
