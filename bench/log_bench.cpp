// The cost of a log call whose level is disabled, against an empty call; and the lines per second of
// a rolling file appender against spdlog's basic file sink, both with the product's line pattern.
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchRatio.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/PatternLayout.h"
#include "commonlibcpp/log/RollingFileAppender.h"

namespace {

// Holds two independent comparisons: a level check that ends in no output against a bare function
// call, and formatted lines written to a file by two loggers. The two file benchmarks write into
// one temporary folder, which is made on the first call here and has the same path for the rest of
// the run. PrintRatios deletes that folder after reading the results, so nothing may log into it
// afterwards.
std::string BenchFolder() {
  static std::string folder = [] {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/trovanel-log-bench-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return folder;
}

CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.bench.disabled");

// Without noinline the compiler could merge the body into the loop, and no call would be left to
// measure.
__attribute__((noinline)) void EmptyCall(int value) { benchmark::DoNotOptimize(value); }

void BM_EmptyCall(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    EmptyCall(++i);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EmptyCall);

void BM_DisabledLogCall(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    ++i;
    // The level is tested before the call, so a disabled line costs a null check and a comparison
    // and its arguments are never formatted. A larger level value lets more through: DEBUG passes
    // when the logger's level is at least PRIORITY_DEBUG.
    if (s_log && s_log->GetLevel() >= PRIORITY_DEBUG) s_log->Debug("disabled line %d", i);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DisabledLogCall);

void BM_RollingFileAppender(benchmark::State& state) {
  // A factory of its own keeps this appender away from the shared instance that s_log comes from.
  CLogFactory factory;
  CAppenderSkeleton* appender = factory.CreateAppender("RollingFileAppender", "DefaultAppender", PRIORITY_ALL);
  appender->SetParam("File", (BenchFolder() + "/ours.log").c_str());
  appender->SetParam("MaxBackupIndex", "1");
  CLayoutSkeleton* layout = factory.CreateLayout("PatternLayout");
  layout->SetParam("ConversionPattern", "%d [%-5p] [%t]-[%c{1}] %m%n");
  appender->SetLayout(layout);
  CLogger* logger = factory.AddLogger("net.brevok.Trovanel.Bench", PRIORITY_INFO, TRUE);
  logger->AddAppender(appender);
  CString errors;
  // Comes after the file name, the layout and the logger are in place, and before the first timed
  // line.
  factory.StartAppenders(errors);
  int i = 0;
  for (auto _ : state) {
    if (logger->GetLevel() >= PRIORITY_INFO) logger->Info("print job %d sent to printer '%s'", ++i, "Office");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RollingFileAppender);

void BM_SpdlogBasicFile(benchmark::State& state) {
  // The last argument truncates the file, so each run of this function starts with an empty one.
  auto logger = spdlog::basic_logger_mt("Bench", BenchFolder() + "/spdlog.log", true);
  logger->set_pattern("%Y-%m-%d %H:%M:%S,%e [%-5l] [%t]-[%n] %v");
  int i = 0;
  for (auto _ : state) logger->info("print job {} sent to printer '{}'", ++i, "Office");
  // Placed after the loop, so this final flush is outside the measured time.
  logger->flush();
  // The library registers loggers by name and throws on a duplicate. The benchmark function can be
  // entered several times while the iteration count is being chosen, so the name has to be
  // released.
  spdlog::drop("Bench");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpdlogBasicFile);

void PrintRatios(const RatioReporter& reporter) {
  PrintRatio(reporter, "log_disabled_call", "BM_DisabledLogCall", "BM_EmptyCall");
  PrintRatio(reporter, "file_appender_vs_spdlog", "BM_RollingFileAppender", "BM_SpdlogBasicFile");
  std::error_code ignored;
  // The error_code overload reports a failed deletion through its argument instead of throwing.
  std::filesystem::remove_all(BenchFolder(), ignored);
}

}  // namespace

TROVANEL_BENCH_MAIN(PrintRatios)
