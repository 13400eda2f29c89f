// The client agent's direct printing against CUPS's own client, on the same file to the same queue in
// the same run: a 64 MiB PDF printed raw by CPdfPrinter::PrintDirect (the default printer, a queue of a
// private cupsd with a file device), against `lp -o raw` of that file; each timed until the queue has
// no active job and the device file holds the whole document.
#include <cups/cups.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "BenchRatio.h"
#include "client/agent/PdfPrinter.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

namespace {

const size_t kDocumentSize = 64u << 20;

// One machine for both sides: a root, the user's runtime folder (the work folder), a cupsd whose
// queue testq is the default, and the document in the work folder.
struct TPrintBench {
  TPrintBench()
      : runtime("XDG_RUNTIME_DIR", (root / "run").c_str()),
        server("CUPS_SERVER", cups.Address().c_str()),
        destination("LPDEST", "testq") {
    std::filesystem::create_directories(root / "run");
    std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
    cupsSetServer(cups.Address().c_str());
    context.PublishWorkDir();
    document = root / "run/TrovanelClient/bench.pdf";
    std::string bytes = "%PDF-1.4\n";
    std::mt19937_64 random(7);
    while (bytes.size() < kDocumentSize - 6) {
      uint64_t value = random();
      bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    bytes.resize(kDocumentSize - 6);
    bytes += "%%EOF\n";
    std::ofstream(document, std::ios::binary) << bytes;
  }

  // Until the queue is idle and its device file holds the document.
  bool WaitPrinted() const {
    for (int i = 0; i < 60000; ++i) {
      cups_job_t* jobs = nullptr;
      int active = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "testq", 0, CUPS_WHICHJOBS_ACTIVE);
      cupsFreeJobs(active, jobs);
      std::error_code ignored;
      if (active == 0 && std::filesystem::file_size(cups.Output(), ignored) == kDocumentSize) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void ClearDevice() const {
    std::error_code ignored;
    std::filesystem::remove(cups.Output(), ignored);
  }

  TempRoot root;
  ScopedEnv runtime;
  CupsServer cups;
  ScopedEnv server, destination;
  CClientContext context;
  std::string document;
};

TPrintBench& Bench() {
  static TPrintBench bench;
  return bench;
}

void BM_PrintDirect(benchmark::State& state) {
  TPrintBench& bench = Bench();
  CPdfPrinter printer(bench.context);
  for (auto _ : state) {
    state.PauseTiming();
    bench.ClearDevice();
    state.ResumeTiming();
    if (!printer.PrintDirect(1, bench.document.c_str(), "") || !bench.WaitPrinted()) state.SkipWithError("print");
  }
}

void BM_LpRaw(benchmark::State& state) {
  TPrintBench& bench = Bench();
  std::string address = bench.cups.Address();
  const char* argv[] = {"lp", "-h", address.c_str(), "-d", "testq", "-o", "raw", "--", bench.document.c_str(), nullptr};
  posix_spawn_file_actions_t quiet;  // lp's "request id is ..." line
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    state.PauseTiming();
    bench.ClearDevice();
    state.ResumeTiming();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "lp", &quiet, nullptr, const_cast<char**>(argv), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || status != 0 || !bench.WaitPrinted()) {
      state.SkipWithError("lp");
    }
  }
  posix_spawn_file_actions_destroy(&quiet);
}

BENCHMARK(BM_PrintDirect)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LpRaw)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void PrintRatios(const RatioReporter& reporter) {
  PrintRatio(reporter, "client_direct_print_vs_lp", "BM_PrintDirect/iterations:3/real_time",
             "BM_LpRaw/iterations:3/real_time");
}

}  // namespace

TROVANEL_BENCH_MAIN(PrintRatios)
