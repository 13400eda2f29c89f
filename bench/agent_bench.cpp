// The client agent's codec and raw-job path on a 64 MiB print-like stream in 2000-byte chunks:
// CZlibEx compressing against zlib deflate level 1 with a sync flush after each chunk, and the engine's
// WinPrinterWrite path (inflate, MD5, spool to a Local Port file) against zlib inflate + MD5 alone.
#include <zlib.h>

#include <string>
#include <vector>

#include "BenchPrinter.h"
#include "BenchRatio.h"
#include "client/agent/ClientEngine.h"
#include "client/agent/ZlibEx.h"
#include "client/agent/tests/PrintLikeStream.h"
#include "commonlibcpp/base/MD5Context.h"
#include "platform/tests/TempRoot.h"

namespace {

// Times two pairs of benchmarks over one shared stream and prints each pair as a ratio. The
// compression pair reads the stream directly through At and ChunkAt, while the raw-job pair reads
// the payloads that HostPayloads compresses from it. Those payloads come from one codec and form
// one continuous deflate stream, so they must be fed in order, from the first, to a decoder that
// starts fresh. The main macro runs all four benchmarks in every round, and PrintRatios then pairs
// their times by name.
const size_t kStreamSize = 64u << 20;
const size_t kChunk = 2000;

const std::string& PrintStream() {
  static const std::string data = PrintLikeStream(kStreamSize);
  return data;
}

const BYTE* At(size_t offset) { return reinterpret_cast<const BYTE*>(PrintStream().data()) + offset; }
// The last chunk is cut to what is left: 33554 full chunks cover 67108000 of the 67108864 bytes,
// so the final one holds 864.
DWORD ChunkAt(size_t offset) { return static_cast<DWORD>(std::min(kChunk, kStreamSize - offset)); }

void BM_CZlibExDeflate(benchmark::State& state) {
  // The stream is generated on the first call and kept; calling it here keeps that work out of the
  // timed loop.
  PrintStream();
  std::vector<BYTE> out;
  size_t total = 0;
  for (auto _ : state) {
    CZlibEx codec;
    codec.DeflateInit();
    // Reset in every iteration, so the ratio counter below describes one pass over the stream
    // however many iterations run.
    total = 0;
    for (size_t at = 0; at < kStreamSize; at += kChunk) {
      codec.Deflate(At(at), ChunkAt(at), out);
      total += out.size();
    }
  }
  state.counters["ratio"] = static_cast<double>(total) / kStreamSize;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
}

void BM_ZlibDeflateSync(benchmark::State& state) {
  PrintStream();
  // Room for 8192 bytes against 2000 of input lets a single deflate call write out the whole
  // flushed chunk, even when the data does not compress, so no draining loop is needed.
  std::vector<BYTE> out(8192);
  size_t total = 0;
  for (auto _ : state) {
    // Zeroed fields leave the allocator pointers null, which makes zlib use its own allocation
    // functions.
    z_stream z{};
    deflateInit(&z, 1);
    total = 0;
    for (size_t at = 0; at < kStreamSize; at += kChunk) {
      z.next_in = const_cast<BYTE*>(At(at));
      z.avail_in = ChunkAt(at);
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, Z_SYNC_FLUSH);
      total += out.size() - z.avail_out;
    }
    deflateEnd(&z);
  }
  state.counters["ratio"] = static_cast<double>(total) / kStreamSize;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
}

// The stream as the host sends it: CZlibEx payloads of at most 2000 bytes (1700 input bytes each).
const std::vector<std::vector<BYTE>>& HostPayloads() {
  // Built once and shared by both raw-job benchmarks, so they decode identical bytes. The stream
  // gives 39476 payloads, the last one made from the remaining 1364 input bytes.
  static const std::vector<std::vector<BYTE>> payloads = [] {
    std::vector<std::vector<BYTE>> all;
    CZlibEx codec;
    codec.DeflateInit();
    for (size_t at = 0; at < kStreamSize; at += 1700) {
      std::vector<BYTE> out;
      codec.Deflate(At(at), static_cast<DWORD>(std::min<size_t>(1700, kStreamSize - at)), out);
      all.push_back(std::move(out));
    }
    return all;
  }();
  return payloads;
}

// An eight-byte header followed by the payload, with command and size stored high byte first:
// command 134 gives 0, 134 and a size of 2000 gives 7, 208. The size field has 16 bits, and
// callers also cast the whole frame's length to WORD, so payload and header together must stay
// within 65535 bytes. A size of 0 leaves the header alone.
std::string Frame(WORD wantAck, WORD command, const BYTE* payload, size_t size) {
  std::string frame = {3,
                       0,
                       0,
                       static_cast<char>(wantAck),
                       static_cast<char>(command >> 8),
                       static_cast<char>(command),
                       static_cast<char>(size >> 8),
                       static_cast<char>(size)};
  frame.append(reinterpret_cast<const char*>(payload), size);
  return frame;
}

void BM_AgentRawJob(benchmark::State& state) {
  TempRoot root;
  if (!AddLocalPortPrinter("AgentBench", root / "agent.prn")) state.SkipWithError("printer");
  // All frames are built before the loop, so that copying payloads into them is not counted as the
  // engine's time.
  std::vector<std::string> frames;
  for (const std::vector<BYTE>& payload : HostPayloads())
    frames.push_back(Frame(0, 134, payload.data(), payload.size()));
  // The length 19 is the 18 characters of the text plus its terminating zero.
  const std::string open = Frame(1, 130, reinterpret_cast<const BYTE*>("AgentBench|bench|1"), 19);
  const std::string close = Frame(1, 131, nullptr, 0);
  CClientContext context;
  CClientEngine engine(context);
  for (auto _ : state) {
    const BYTE* reply = nullptr;
    WORD length = 0;
    engine.ParseReceivedDatas(reinterpret_cast<const BYTE*>(open.data()), static_cast<WORD>(open.size()));
    engine.GetDatasToSend(&reply, &length);
    for (const std::string& frame : frames) {
      engine.ParseReceivedDatas(reinterpret_cast<const BYTE*>(frame.data()), static_cast<WORD>(frame.size()));
    }
    engine.ParseReceivedDatas(reinterpret_cast<const BYTE*>(close.data()), static_cast<WORD>(close.size()));
    // The close counts as good only with a reply of 41 bytes. Otherwise the run is marked as an
    // error, RatioReporter stores no time for it, and the round is left out of the ratio.
    if (!engine.GetDatasToSend(&reply, &length) || length != 8 + 33) state.SkipWithError("close");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
}

void BM_ZlibInflateMd5(benchmark::State& state) {
  std::vector<BYTE> out(65536);
  for (auto _ : state) {
    z_stream z{};
    inflateInit(&z);
    CMD5Context digest;
    for (const std::vector<BYTE>& payload : HostPayloads()) {
      z.next_in = const_cast<BYTE*>(payload.data());
      z.avail_in = static_cast<uInt>(payload.size());
      // A completely filled buffer may mean that more output is waiting, so inflate is called
      // again until it leaves some room. A payload stands for at most 1700 bytes of the stream,
      // far below the 65536 available.
      do {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        inflate(&z, Z_SYNC_FLUSH);
        digest.Update(out.data(), out.size() - z.avail_out);
      } while (z.avail_out == 0);
    }
    CString text;
    digest.GetHashText(text);
    inflateEnd(&z);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
}

// Both sides of a pair need the same unit, because the reporter stores times in each benchmark's
// own unit and divides them directly.
BENCHMARK(BM_CZlibExDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflateSync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgentRawJob)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflateMd5)->Unit(benchmark::kMillisecond);

void PrintRatios(const RatioReporter& reporter) {
  // The names must match the registered ones exactly; an unknown name yields only zero times and a
  // failed ratio line. With 500 ms for ours and 400 ms for the peer, a round's ratio is 0.8.
  PrintRatio(reporter, "czlibex_vs_zlib", "BM_CZlibExDeflate", "BM_ZlibDeflateSync");
  PrintRatio(reporter, "agent_rawjob_vs_inflate_md5", "BM_AgentRawJob", "BM_ZlibInflateMd5");
}

}  // namespace

TROVANEL_BENCH_MAIN(PrintRatios)
