// Requests per second of a small fixed answer (HTTP/1.0, one request per connection) from a server
// derived from CSockHTTPServer, against nginx serving the same bytes on 127.0.0.1 with its own
// configuration; both measured by wrk in the same run (ratio http_vs_nginx).
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BenchPeers.h"
#include "BenchRatio.h"
#include "commonlibcpp/net/SockHTTPServer.h"
#include "platform/Event.h"

namespace {

using namespace bench_peers;

const char kBody[] = "<html><body>Trovanel print service</body></html>\n";

class FixedAnswerServer : public CSockHTTPServer {
 public:
  BOOL HandleRequest() override {
    CHTTPResponseHeader header;
    header.Build(200, static_cast<int>(sizeof(kBody) - 1), FALSE, "bench", "text/html");
    return SendResponse(header.GetText().c_str(), kBody);
  }
};

// Our server: one server object per connection, as the print service runs it, on a fixed set of
// worker threads that accept from the same listening socket (one per connection of the load, so no
// connection waits for a thread), so that thread creation is not what is measured.
class OurServer {
 public:
  OurServer() : m_stop(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
    m_listener.CreateServer(CSockAddress(TextToIPv4("127.0.0.1")), CSockPort(USHORT(0)));
    listen(m_listener.GetSocket(), 1024);
    CSockAddress local;
    CSockPort port;
    m_listener.GetSockName(local, port);
    m_port = port.GetPort();
    for (int i = 0; i < kConnections; ++i) m_workers.emplace_back([this] { Work(); });
  }
  ~OurServer() {
    m_closing = true;
    SetEvent(m_stop);
    shutdown(m_listener.GetSocket(), SHUT_RDWR);  // ends the waiting accepts
    for (std::thread& worker : m_workers) worker.join();
    CloseHandle(m_stop);
  }
  USHORT Port() const { return m_port; }

 private:
  void Work() {
    // A blocking accept wakes one waiting worker per connection.
    while (!m_closing) {
      SOCKET socket = accept4(m_listener.GetSocket(), nullptr, nullptr, SOCK_CLOEXEC);
      if (socket == INVALID_SOCKET) continue;
      FixedAnswerServer server;
      server.Attach(socket, FALSE, "bench");
      server.ProcessConnection(m_stop);
      server.Close();
    }
  }

  CSock m_listener{"bench"};
  USHORT m_port = 0;
  HANDLE m_stop;
  std::atomic<bool> m_closing{false};
  std::vector<std::thread> m_workers;
};

// Both servers live for the whole run: each round measures one side, then the other.
struct Servers {
  OurServer ours;
  Nginx nginx{kBody, "text/html"};
};

Servers& Running() {
  static Servers servers;
  return servers;
}

void BM_HttpServer(benchmark::State& state) {
  ReportRequestsPerSecond(state, MeasureRequestsPerSecond(LoopbackUrl(Running().ours.Port())));
}
BENCHMARK(BM_HttpServer)->Iterations(1)->UseManualTime();

void BM_Nginx(benchmark::State& state) {
  Nginx& nginx = Running().nginx;
  ReportRequestsPerSecond(state, nginx.Running() ? MeasureRequestsPerSecond(LoopbackUrl(nginx.Port())) : 0.0);
}
BENCHMARK(BM_Nginx)->Iterations(1)->UseManualTime();

void PrintRatios(const RatioReporter& reporter) {
  PrintRatio(reporter, "http_vs_nginx", "BM_HttpServer/iterations:1/manual_time", "BM_Nginx/iterations:1/manual_time");
}

}  // namespace

TROVANEL_BENCH_MAIN(PrintRatios)
