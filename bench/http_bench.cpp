// Requests per second of a small fixed answer (HTTP/1.0, one request per connection) from a server
// derived from CSockHTTPServer, against nginx serving the same bytes on 127.0.0.1 with its own
// configuration; both measured by wrk in the same run (ratio http_vs_nginx).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "commonlibcpp/net/SockHTTPServer.h"
#include "platform/Event.h"

namespace {

const int kConnections = 64;
const int kRounds = 3;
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

pid_t Spawn(const std::vector<std::string>& arguments, const char* output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

USHORT FreePort() {
  CSock probe("probe");
  probe.CreateServer(CSockAddress(TextToIPv4("127.0.0.1")), CSockPort(USHORT(0)));
  CSockAddress local;
  CSockPort port;
  probe.GetSockName(local, port);
  return port.GetPort();
}

// nginx on a free port with a configuration of its own, answering every request with the same bytes.
class Nginx {
 public:
  Nginx() : m_folder(MakeFolder()), m_port(FreePort()) {
    std::string body(kBody, sizeof(kBody) - 2);  // without the final line feed, which the text adds back
    std::ofstream(m_folder + "/nginx.conf")
        << "daemon off;\nworker_processes auto;\npid " << m_folder << "/nginx.pid;\nerror_log " << m_folder
        << "/error.log;\nevents { worker_connections 4096; }\nhttp {\n  access_log off;\n"
        << "  client_body_temp_path " << m_folder << "/body;\n  proxy_temp_path " << m_folder << "/proxy;\n"
        << "  fastcgi_temp_path " << m_folder << "/fastcgi;\n  uwsgi_temp_path " << m_folder << "/uwsgi;\n"
        << "  scgi_temp_path " << m_folder << "/scgi;\n  server {\n    listen 127.0.0.1:" << m_port << " backlog=1024;\n"
        << "    location / { default_type text/html; return 200 \"" << body << "\\n\"; }\n  }\n}\n";
    m_pid = Spawn({"nginx", "-p", m_folder, "-e", m_folder + "/error.log", "-c", m_folder + "/nginx.conf"}, nullptr);
    for (int i = 0; i < 200; ++i) {
      CSock probe("probe");
      if (probe.CreateClient(CSockAddress("127.0.0.1", nullptr), CSockPort(m_port))) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  ~Nginx() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  bool Running() const { return m_pid > 0; }
  USHORT Port() const { return m_port; }

 private:
  static std::string MakeFolder() {
    char pattern[] = "/tmp/trovanel-nginx-XXXXXX";
    return mkdtemp(pattern);
  }

  std::string m_folder;
  USHORT m_port;
  pid_t m_pid = -1;
};

// wrk's requests per second against the port, one request per connection; 0 when it cannot run.
double MeasureRequestsPerSecond(USHORT port) {
  char pattern[] = "/tmp/trovanel-wrk-XXXXXX";
  int fd = mkstemp(pattern);
  if (fd < 0) return 0;
  close(fd);
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  pid_t pid = Spawn({"wrk", "-t", "4", "-c", std::to_string(kConnections), "-d", "2s", "-H", "Connection: close", url},
                    pattern);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  std::ifstream in(pattern);
  std::string line;
  double rps = 0;
  while (std::getline(in, line)) {
    if (line.rfind("Requests/sec:", 0) == 0) rps = std::atof(line.c_str() + 13);
    // Failed requests would make the figure meaningless: show them.
    if (line.find("Socket errors") != std::string::npos || line.find("Non-2xx") != std::string::npos) {
      std::printf("wrk on port %u:%s\n", port, line.c_str());
    }
  }
  std::remove(pattern);
  return rps;
}

// Both servers run side by side and are measured in turns; each keeps its best round, so that a
// moment of load from elsewhere on the machine does not decide the ratio.
struct Measured {
  double ours = 0, nginx = 0;
};

const Measured& Measure() {
  static const Measured measured = [] {
    Measured best;
    OurServer ours;
    Nginx nginx;
    for (int round = 0; round < kRounds; ++round) {
      best.ours = std::max(best.ours, MeasureRequestsPerSecond(ours.Port()));
      if (nginx.Running()) best.nginx = std::max(best.nginx, MeasureRequestsPerSecond(nginx.Port()));
    }
    return best;
  }();
  return measured;
}

void Report(benchmark::State& state, double rps) {
  for (auto _ : state) {
    if (rps <= 0) {
      state.SkipWithError("wrk measured nothing");
      break;
    }
    state.SetIterationTime(1.0 / rps);
  }
  state.counters["requests_per_second"] = rps;
}

void BM_HttpServer(benchmark::State& state) { Report(state, Measure().ours); }
BENCHMARK(BM_HttpServer)->Iterations(1)->UseManualTime();

void BM_Nginx(benchmark::State& state) { Report(state, Measure().nginx); }
BENCHMARK(BM_Nginx)->Iterations(1)->UseManualTime();

void PrintRatios(const RatioReporter& reporter) {
  PrintRatio(reporter, "http_vs_nginx", "BM_HttpServer/iterations:1/manual_time", "BM_Nginx/iterations:1/manual_time");
}

}  // namespace

TROVANEL_BENCH_MAIN(PrintRatios)
