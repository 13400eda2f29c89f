// A 64 MiB raw job through the spooler to a Local Port file, against writing the same bytes to a
// file directly, in the same 64 KiB pieces.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "BenchPrinter.h"
#include "BenchRatio.h"
#include "platform/Spooler.h"
#include "platform/tests/TempRoot.h"

namespace {

// Writes equal bytes along two roads, one through the spooler calls and one straight into a file,
// so the ratio shows what the spooler adds. A job is 64 MiB / 64 KiB = 1024 writes of one prepared
// piece, which is built before the timed loop. Opening and closing the file, or the printer and
// its document, is part of each iteration.
const size_t kJobSize = 64u << 20;
const size_t kPiece = 64u << 10;

std::string Piece() {
  std::string piece(kPiece, '\0');
  // The cast keeps the low eight bits, so the pattern repeats after 256 bytes: index 0 gives 7,
  // index 8 gives 255 and index 9 wraps from 286 to 30.
  for (size_t i = 0; i < kPiece; ++i) piece[i] = static_cast<char>(i * 31 + 7);
  return piece;
}

void BM_DirectWrite(benchmark::State& state) {
  TempRoot root;
  std::string path = root / "direct.prn", piece = Piece();
  for (auto _ : state) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (size_t at = 0; at < kJobSize; at += kPiece) {
      if (write(fd, piece.data(), kPiece) != static_cast<ssize_t>(kPiece)) state.SkipWithError("write");
    }
    close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kJobSize));
}

void BM_RawJob(benchmark::State& state) {
  TempRoot root;
  std::string path = root / "spooled.prn", piece = Piece();
  // The printer must exist before OpenPrinter can find it by name, and its port file lies in the
  // temporary root.
  if (!AddLocalPortPrinter("Bench", path)) state.SkipWithError("printer");
  for (auto _ : state) {
    HANDLE printer = nullptr;
    // The structure has non-const string fields, hence the casts. The null in the middle means
    // that no output file is named.
    DOC_INFO_1 doc{const_cast<LPTSTR>("bench"), nullptr, const_cast<LPTSTR>("RAW")};
    if (!OpenPrinter("Bench", &printer, nullptr) || !StartDocPrinter(printer, 1, reinterpret_cast<LPBYTE>(&doc))) {
      state.SkipWithError("start");
      break;
    }
    for (size_t at = 0; at < kJobSize; at += kPiece) {
      DWORD written = 0;
      if (!WritePrinter(printer, piece.data(), kPiece, &written)) state.SkipWithError("write");
    }
    // Ends the document before the handle is closed, so that closing does not have to deal with an
    // open job.
    if (!EndDocPrinter(printer)) state.SkipWithError("end");
    ClosePrinter(printer);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kJobSize));
}

BENCHMARK(BM_DirectWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawJob)->Unit(benchmark::kMillisecond);

void PrintRatios(const RatioReporter& reporter) {
  PrintRatio(reporter, "rawjob_vs_write", "BM_RawJob", "BM_DirectWrite");
}

}  // namespace

TROVANEL_BENCH_MAIN(PrintRatios)
