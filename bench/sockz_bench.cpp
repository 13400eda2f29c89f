// PutFile of 64 MiB over loopback against a plain socket copy of the same bytes (compression off),
// and with compression level 1 against compress2 of the same data alone.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "commonlibcpp/net/SockZ.h"

namespace {

const size_t kFileSize = 64u << 20;

// Text-like data: words drawn at random, so that zlib has work to do.
const std::string& FilePath() {
  static const std::string path = [] {
    const char* words[] = {"printer ", "session ", "spool ", "job ", "page ", "the ", "remote ", "queue ",
                           "font ", "driver ", "0042 ", "tray "};
    std::string data;
    data.reserve(kFileSize);
    std::mt19937 random(1);
    while (data.size() < kFileSize) data += words[random() % 12];
    data.resize(kFileSize);
    std::string file = "/tmp/trovanel-sockz-bench.bin";
    FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), out);
    std::fclose(out);
    return file;
  }();
  return path;
}

// A listening socket on 127.0.0.1 and its port.
struct Listener {
  CSock sock{"bench-server"};
  CSockPort port;
  Listener() {
    sock.CreateServer(CSockAddress(TextToIPv4("127.0.0.1")), CSockPort(USHORT(0)));
    CSockAddress local;
    sock.GetSockName(local, port);
  }
};

// The service side of an upload: acknowledges create and close, takes every block.
void ServeUploads(CSock& listener) {
  SOCKET handle = INVALID_SOCKET;
  listener.Accept(&handle);
  CSockZ session(handle, "bench-session");
  std::vector<char> block(SOCKZ_MAX_DATA_SIZE);
  for (;;) {
    int closed = 0;
    if (!session.PumpReceive(1, 0, &closed) || closed) return;
    if (!session.IsFrameReady()) continue;
    int command = 0;
    session.RecvFrame(&command, block.data(), static_cast<int>(block.size()), nullptr);
    if (command != SOCKZ_CMD_WRITE_FILE) session.SendFrameText(SOCKZ_CMD_OK, "ok", nullptr, 1);
  }
}

void PutFile(benchmark::State& state, int level) {
  const std::string& path = FilePath();
  Listener listener;
  std::thread server(ServeUploads, std::ref(listener.sock));
  CSockZ client;
  client.Connect(CSockAddress("127.0.0.1", nullptr), listener.port);
  client.SetNoCompression(level < 0);
  client.SetCompressionLevel(level < 0 ? -1 : level);
  for (auto _ : state) {
    DWORD bytes = 0, wire = 0;
    if (!client.PutFile(path.c_str(), "bench.bin", &bytes, &wire) || bytes != kFileSize) {
      state.SkipWithError("PutFile failed");
      break;
    }
  }
  client.Close();
  server.join();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_SockZPutFile(benchmark::State& state) { PutFile(state, -1); }
void BM_SockZPutFileLevel1(benchmark::State& state) { PutFile(state, 1); }

// The same bytes read from the file and copied through a plain TCP connection.
void BM_PlainSocketCopy(benchmark::State& state) {
  const std::string& path = FilePath();
  Listener listener;
  std::thread server([&] {
    SOCKET handle = INVALID_SOCKET;
    listener.sock.Accept(&handle);
    CSock peer(handle, "bench-peer");
    std::vector<char> block(SOCKZ_MAX_DATA_SIZE);
    for (size_t total = 0;;) {
      int received = 0;
      if (!peer.Recv(block.data(), static_cast<int>(block.size()), &received) || received == 0) return;
      total += static_cast<size_t>(received);
      if (total % kFileSize == 0) peer.Send("k", 1);
    }
  });
  CSock client("bench-client");
  client.CreateClient(CSockAddress("127.0.0.1", nullptr), listener.port);
  std::vector<char> block(SOCKZ_MAX_DATA_SIZE);
  for (auto _ : state) {
    int file = open(path.c_str(), O_RDONLY);
    for (ssize_t count; (count = read(file, block.data(), block.size())) > 0;) {
      for (ssize_t done = 0; done < count;) {
        int sent = 0;
        client.Send(block.data() + done, static_cast<int>(count - done), &sent);
        done += sent;
      }
    }
    close(file);
    char ack;
    int received = 0;
    client.Recv(&ack, 1, &received);
  }
  client.Close();
  server.join();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// compress2 at level 1 of the same data in blocks of the largest frame, without any transfer.
void BM_Compress2Level1(benchmark::State& state) {
  const std::string& path = FilePath();
  std::vector<char> block(SOCKZ_MAX_DATA_SIZE);
  std::vector<Bytef> packed(compressBound(SOCKZ_MAX_DATA_SIZE));
  for (auto _ : state) {
    int file = open(path.c_str(), O_RDONLY);
    for (ssize_t count; (count = read(file, block.data(), block.size())) > 0;) {
      uLongf length = packed.size();
      compress2(packed.data(), &length, reinterpret_cast<const Bytef*>(block.data()), static_cast<uLong>(count), 1);
      benchmark::DoNotOptimize(length);
    }
    close(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

BENCHMARK(BM_SockZPutFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSocketCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SockZPutFileLevel1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Compress2Level1)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintRatios(const RatioReporter& reporter) {
  PrintRatio(reporter, "sockz_vs_tcp", "BM_SockZPutFile/real_time", "BM_PlainSocketCopy/real_time");
  PrintRatio(reporter, "sockz_l1_vs_zlib", "BM_SockZPutFileLevel1/real_time", "BM_Compress2Level1/real_time");
}

}  // namespace

TROVANEL_BENCH_MAIN(PrintRatios)
