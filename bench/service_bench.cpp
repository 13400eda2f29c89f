// The print service TrovanelSvc as a running program (a console run in a root of the benchmark's own):
// - a 256 MiB raw job through the framed protocol (30/32/34.../33/31, compression off) into a Local
//   Port file, against a plain TCP copy of the same bytes into a file;
// - 1,000 connections opened at once, each asking the version: the share answered within 10 s, and
//   the service's resident memory per held connection.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchPeers.h"
#include "BenchPrinter.h"
#include "BenchRatio.h"
#include "commonlibcpp/net/SockZ.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/settings/Settings.h"

// Starts the service as a child process on first use and keeps it for the rest of the run, so both
// service benchmarks share one instance, its port and its printer. The raw job benchmark sends
// through the client socket class and checks the printed file, next to a plain socket copy of
// equal size. The connection benchmark drives its sockets from a single thread with poll and
// leaves its results in two globals, which PrintRatios reads at the end. Declared here because
// posix_spawn needs the environment to hand to the child.
extern char** environ;

namespace {

using bench_peers::FreePort;

const size_t kJobSize = 256u << 20;
// Divides the job evenly into 1024 pieces, so the send loops need no shorter last piece.
const size_t kPiece = 256u << 10;
const int kConnections = 1000;

std::string Piece() {
  std::string piece(kPiece, '\0');
  // The second term shifts the pattern by one at each multiple of 4099, so the piece is not one
  // 256-byte block repeated throughout.
  for (size_t i = 0; i < kPiece; ++i) piece[i] = static_cast<char>(i * 31 + i / 4099);
  return piece;
}

int ConnectTo(int port, bool blocking = true) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  // A non-blocking connect normally reports EINPROGRESS. That is not a failure: the descriptor is
  // returned while still connecting, and the caller has to wait until it is writable. Other errors
  // close the socket and give -1.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  return fd;
}

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // For a line such as "VmRSS:   5120 kB", substr(6) drops the label, and stol skips the blanks
    // and stops before the unit, giving 5120. Without such a line the result is 0.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// TrovanelSvc -c in the root, on free loopback ports, with a Local Port printer "Bench".
class RunningService {
 public:
  RunningService() {
    // The port is picked first because it goes both into the setting and into the probe below.
    m_port = FreePort();
    RegSetHKLMTrovanelSvcTVDListenAddr(("127.0.0.1:" + std::to_string(m_port)).c_str());
    RegSetHKLMTrovanelSvcDiscoverDListenAddr(("127.0.0.1:" + std::to_string(FreePort())).c_str());
    // The settings and the printer are written before the child is started, so it finds them when
    // it comes up.
    m_ready = AddLocalPortPrinter("Bench", Printed());
    posix_spawn_file_actions_t actions;
    // Standard input and output of the child go to /dev/null, which keeps its console text out of
    // the benchmark's output; its standard error stays connected.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char program[] = TROVANEL_SVC_PROGRAM, console[] = "-c";
    char* argv[] = {program, console, nullptr};
    if (posix_spawn(&m_pid, program, &actions, nullptr, argv, environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Probes the port up to 400 times at 50 ms, about 20 seconds. The first accepted connection
    // proves that the service listens and ends the constructor with m_ready still true.
    for (int i = 0; i < 400 && m_ready; ++i) {
      int fd = ConnectTo(m_port);
      if (fd >= 0) {
        close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Reached when the probes run out, or at once when the printer could not be added.
    m_ready = false;
  }
  ~RunningService() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      // Waits for the child to end before the members are destroyed, so the temporary root
      // outlives the process that uses it.
      waitpid(m_pid, nullptr, 0);
    }
  }
  bool Ready() const { return m_ready && m_pid > 0; }
  int Port() const { return m_port; }
  pid_t Pid() const { return m_pid; }
  std::string Printed() const { return m_root / "printed.prn"; }

 private:
  TempRoot m_root;
  int m_port = 0;
  pid_t m_pid = -1;
  bool m_ready = false;
};

RunningService& Service() {
  // Built on the first call and destroyed at program exit, which is when the child is stopped.
  static RunningService service;
  return service;
}

bool PrintThroughTheService(const std::string& piece) {
  CSockZ sock;
  if (!sock.Connect(CSockAddress("127.0.0.1", nullptr), CSockPort(static_cast<USHORT>(Service().Port())))) return false;
  // Set before the printer is opened, so the job data travels uncompressed like that of the plain
  // copy.
  sock.SetNoCompression(TRUE);
  // The calls depend on each other: open the printer, start the document, write the pieces, end
  // the document, close. The first one to fail ends the job with false.
  if (!sock.OpenWinPrinter("root", "Bench") || !sock.StartDocWinPrinter("bench")) return false;
  for (size_t at = 0; at < kJobSize; at += kPiece) {
    if (!sock.WriteWinPrinter(piece.data(), kPiece, nullptr)) return false;
  }
  return sock.EndDocWinPrinter() && sock.CloseWinPrinter();
}

void BM_ServiceRawJob(benchmark::State& state) {
  if (!Service().Ready()) {
    state.SkipWithError("the service did not start");
    return;
  }
  std::string piece = Piece();
  for (auto _ : state) {
    if (!PrintThroughTheService(piece)) state.SkipWithError("raw job");
    struct stat info {};
    // A job accepted by the service is not enough; the port file must hold at least the full 256
    // MiB.
    if (stat(Service().Printed().c_str(), &info) != 0 || static_cast<size_t>(info.st_size) < kJobSize) {
      state.SkipWithError("the port file does not hold the job");
    }
    // Removes the file so that the next iteration's size check cannot be met by an old job.
    unlink(Service().Printed().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kJobSize));
}

void BM_TcpCopy(benchmark::State& state) {
  TempRoot root;
  std::string path = root / "copied.prn", piece = Piece();
  for (auto _ : state) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener, 1);
    // The socket was bound to port 0, so the system chose one. This call writes it into address,
    // where the sender reads it below.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // path is captured by reference, which holds because the thread is joined within the same
    // iteration.
    std::thread receiver([listener, &path] {
      int peer = accept(listener, nullptr, nullptr);
      int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      std::vector<char> buffer(kPiece);
      // recv returns 0 once the sender has closed its end, and that is what ends the loop.
      for (ssize_t n; (n = recv(peer, buffer.data(), buffer.size(), 0)) > 0;) {
        if (write(file, buffer.data(), static_cast<size_t>(n)) != n) break;
      }
      close(file);
      close(peer);
    });
    int fd = ConnectTo(ntohs(address.sin_port));
    for (size_t at = 0; at < kJobSize; at += kPiece) {
      if (send(fd, piece.data(), kPiece, MSG_NOSIGNAL) != static_cast<ssize_t>(kPiece)) state.SkipWithError("send");
    }
    // Must precede the join: the receiver waits for the end of the stream, and with the socket
    // still open neither thread would finish.
    close(fd);
    receiver.join();
    close(listener);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kJobSize));
}

// One version request frame: six little-endian words (connection, sequence, compressed, inflated,
// payload, command 9), no payload.
std::string VersionRequest() {
  std::string frame;
  for (unsigned word : {1u, 1u, 0u, 0u, 0u, 9u}) {
    // Lowest byte first, so 9 becomes 09 00 00 00. Six words make a frame of 24 bytes.
    for (int i = 0; i < 4; ++i) frame += static_cast<char>(word >> (8 * i) & 0xFF);
  }
  return frame;
}

// State of one client socket in the connection benchmark. fd is -1 when the connect failed or the
// connection was dropped, sent tells whether to wait for writing or reading, and reply gathers
// bytes over several reads. A reply is complete when it holds the 24-byte header plus the payload
// length stored at offset 16: the bytes 0C 00 00 00 there mean 12, so 36 bytes are needed.
struct Connection {
  int fd = -1;
  bool sent = false;
  std::string reply;
  bool Answered() const {
    if (reply.size() < 24) return false;
    unsigned payload = 0;
    for (int i = 0; i < 4; ++i) payload |= static_cast<unsigned>(static_cast<unsigned char>(reply[16 + i])) << (8 * i);
    return reply.size() >= 24 + payload;
  }
};

// The share of answered connections per round; the memory of the first round alone, as later rounds
// find the threads and stacks that the first one left to the pool and the C library.
std::vector<double> g_answeredShares;
// Stays 0 until the first round has been measured, which PrintRatios takes as no result.
double g_kibPerConnection = 0;

// Steps every connection (connected: send; sent: read) until all are answered or the deadline passes.
int AnswerWithin(std::vector<Connection>& connections, std::chrono::steady_clock::time_point deadline) {
  const std::string request = VersionRequest();
  int answered = 0;
  while (answered < kConnections && std::chrono::steady_clock::now() < deadline) {
    // Rebuilt in each pass, since answered and dropped connections leave the set. owners runs
    // parallel to waiting, so index i names the same connection in both.
    std::vector<pollfd> waiting;
    std::vector<Connection*> owners;
    for (Connection& c : connections) {
      if (c.fd < 0 || c.Answered()) continue;
      waiting.push_back({c.fd, static_cast<short>(c.sent ? POLLIN : POLLOUT), 0});
      owners.push_back(&c);
    }
    // The 100 ms limit brings the loop back to the deadline check even when no socket becomes
    // ready.
    if (poll(waiting.data(), waiting.size(), 100) <= 0) continue;
    for (size_t i = 0; i < waiting.size(); ++i) {
      Connection& c = *owners[i];
      if (waiting[i].revents & (POLLERR | POLLHUP)) {
        close(c.fd);
        // With -1 the connection is skipped in later passes and stays out of the count.
        c.fd = -1;
      } else if ((waiting[i].revents & POLLOUT) && !c.sent) {
        // A connection moves on to reading only when the whole frame was taken in one send.
        c.sent = send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
      } else if (waiting[i].revents & POLLIN) {
        char buffer[4096];
        ssize_t n = recv(c.fd, buffer, sizeof(buffer), 0);
        if (n > 0) c.reply.append(buffer, static_cast<size_t>(n));
        // Cannot count a connection twice, because an answered one is not polled again.
        if (c.Answered()) ++answered;
      }
    }
  }
  return answered;
}

void BM_Service1000Connections(benchmark::State& state) {
  if (!Service().Ready()) {
    state.SkipWithError("the service did not start");
    return;
  }
  for (auto _ : state) {
    // Read before any socket of this round is opened, as the base for the growth measured below.
    long before = ResidentKiB(Service().Pid());
    auto start = std::chrono::steady_clock::now();
    std::vector<Connection> connections(kConnections);
    // Non-blocking connects return at once, so the thousand attempts are under way together
    // instead of one after another.
    for (Connection& c : connections) c.fd = ConnectTo(Service().Port(), false);
    // The deadline counts from before the connects, so the 10 seconds include connecting.
    int answered = AnswerWithin(connections, start + std::chrono::seconds(10));
    // The memory reading, the closing and the pause that follow are kept out of the measured time.
    state.PauseTiming();
    g_answeredShares.push_back(static_cast<double>(answered) / kConnections);
    if (g_answeredShares.size() == 1) {
      // Taken while the sockets are still open, because the figure is for held connections. A
      // growth of 64,000 KiB would give 64 KiB for each of the thousand.
      g_kibPerConnection = static_cast<double>(ResidentKiB(Service().Pid()) - before) / kConnections;
    }
    for (Connection& c : connections) {
      if (c.fd >= 0) close(c.fd);
    }
    // The threads of the closed connections end before anything else is measured.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    state.ResumeTiming();
  }
}

BENCHMARK(BM_TcpCopy)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ServiceRawJob)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Service1000Connections)->Unit(benchmark::kMillisecond)->Iterations(1);

void PrintRatios(const RatioReporter& reporter) {
  PrintRatio(reporter, "service_rawjob_vs_tcp", "BM_ServiceRawJob/iterations:2",
             "BM_TcpCopy/iterations:2");
  PrintRatioOf("service_1000_connections", g_answeredShares);
  std::vector<double> share;
  // Growth of zero or less gives no usable figure; share then stays empty and no division by zero
  // takes place.
  if (g_kibPerConnection > 0) {
    std::printf("service resident memory per held connection: %.0f KiB\n", g_kibPerConnection);
    // Turned round so that less memory gives a higher ratio: 32 KiB gives 2.0 and 128 KiB gives
    // 0.5.
    share.push_back(64 / g_kibPerConnection);
  }
  PrintRatioOf("service_idle_connection_kib_vs_64", share);
}

}  // namespace

TROVANEL_BENCH_MAIN(PrintRatios)
