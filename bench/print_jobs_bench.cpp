// The print service's job paths against the usual tools, on the same data in the same run:
// - a 10 MB text to a PDF file by CTextToPDF, against `enscript -o - | ps2pdf - out.pdf`;
// - 256 MiB through the raw port into a Local Port file, against `socat TCP-LISTEN:... ` into a file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "BenchPrinter.h"
#include "BenchRatio.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/settings/Settings.h"
#include "service/jobs/LPDRedirect.h"
#include "service/jobs/TextToPDF.h"

namespace {

// Times two job paths, each next to a pipeline of standard tools fed with equal input. The PDF
// pair converts a generated text file, and the port pair pushes a stream over loopback into a
// file. In the port pair a helper thread receives while the benchmark thread connects and sends;
// closing the sending socket marks the end of the job, and the join keeps the receiver's remaining
// work inside the measured iteration.
const size_t kTextSize = 10u << 20;
const size_t kStreamSize = 256u << 20;
// Divides the stream size evenly, 256 MiB / 64 KiB = 4096 sends, so SendStream needs no shorter
// last piece.
const size_t kPiece = 64u << 10;

std::string Text() {
  std::string text;
  // The size is checked before a line is added, so the text ends with a whole line and may run
  // slightly past 10 MiB.
  for (unsigned line = 0; text.size() < kTextSize; ++line) {
    // Parentheses and the backslash are special in PDF and PostScript strings, so each line makes
    // the converters escape characters.
    text += "Line " + std::to_string(line) + ": the quick brown fox (jumps) over the lazy dog \\ 0123456789\n";
  }
  return text;
}

void BM_TextToPdf(benchmark::State& state) {
  TempRoot root;
  std::ofstream(root / "in.txt") << Text();
  for (auto _ : state) {
    // The writer is built anew in each iteration, so its set-up is part of the measured time.
    CTextToPDF writer(842, 1190, 10, 10);
    if (!writer.Convert((root / "in.txt").c_str(), (root / "out.pdf").c_str())) state.SkipWithError("convert");
  }
}

void BM_EnscriptPs2pdf(benchmark::State& state) {
  TempRoot root;
  std::ofstream(root / "in.txt") << Text();
  std::string command = "enscript -q -o - " + root / "in.txt" + " | ps2pdf - " + root / "out.pdf";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("enscript");
  }
}

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  // A refused connection is tried again every 10 ms, up to 200 times or about 2 seconds, because
  // socat may not be listening yet when the sender starts. If no attempt succeeds the socket is
  // returned unconnected, and the first send in SendStream then fails.
  for (int i = 0; i < 200 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fd;
}

bool SendStream(int fd) {
  std::string piece(kPiece, 'r');
  for (size_t at = 0; at < kStreamSize; at += kPiece) {
    // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE would end the whole
    // benchmark program.
    if (send(fd, piece.data(), kPiece, MSG_NOSIGNAL) != static_cast<ssize_t>(kPiece)) return false;
  }
  // The close is what the receiver sees as the end of the stream, so it must come before the
  // caller joins the receiving thread.
  return close(fd) == 0;
}

void BM_RawPort(benchmark::State& state) {
  TempRoot root;
  std::string file = root / "raw.prn";
  // The printer and the redirect setting have to exist before the first connection is handled, as
  // the connection is handled in this process.
  if (!AddLocalPortPrinter("Raw", file) || !RegSetHKLMTrovanelSvcLPDRedirectPrinter("Raw")) state.SkipWithError("printer");
  int port = 0;
  // Fills in port, which is 0 until then. The socket is already listening here, so the sender can
  // connect even before the thread reaches accept4.
  int listener = ListenOnLoopback(port);
  for (auto _ : state) {
    std::thread service([&] {
      int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      LPDConnectionThread(new LPDConnectionRecord{1, fd, nullptr, 9});
    });
    if (!SendStream(Connect(port))) state.SkipWithError("send");
    service.join();
  }
  close(listener);
}

void BM_Socat(benchmark::State& state) {
  TempRoot root;
  for (auto _ : state) {
    // Chosen again for each iteration, because each one starts a new socat.
    int port = FreePort();
    std::string command = "socat -u TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr OPEN:" +
                          root / "socat.prn" + ",creat,trunc";
    // std::system blocks until socat exits, so it needs a thread beside the sender. Without the
    // fork option socat serves one connection and ends when that closes.
    std::thread peer([&] {
      if (std::system(command.c_str()) != 0) state.SkipWithError("socat");
    });
    if (!SendStream(Connect(port))) state.SkipWithError("send");
    peer.join();
  }
}

BENCHMARK(BM_TextToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EnscriptPs2pdf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawPort)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Socat)->Unit(benchmark::kMillisecond)->Iterations(3);

void PrintRatios(const RatioReporter& reporter) {
  // The iteration counts are part of the registered names and differ between these two benchmarks.
  PrintRatio(reporter, "text_to_pdf_vs_enscript", "BM_TextToPdf/iterations:3", "BM_EnscriptPs2pdf/iterations:1");
  PrintRatio(reporter, "rawport_vs_socat", "BM_RawPort/iterations:3", "BM_Socat/iterations:3");
}

}  // namespace

TROVANEL_BENCH_MAIN(PrintRatios)
