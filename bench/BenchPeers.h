// The peers of the HTTP benchmarks: nginx answering fixed bytes on a free loopback port with a
// configuration of its own, and wrk measuring requests per second, one request per connection.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace bench_peers {

constexpr int kConnections = 64;

// A program started with an argument vector; its standard output goes to the file when one is named.
inline pid_t Spawn(const std::vector<std::string>& arguments, const char* output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output ? output : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

inline void StopProcess(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

inline sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

inline int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// TRUE once the loopback port accepts (at most 20 s).
inline bool WaitForPort(int port) {
  for (int i = 0; i < 400; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(port);
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    if (connected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

inline std::string MakeFolder(const char* name) {
  std::string pattern = std::string("/tmp/trovanel-") + name + "-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

// nginx answering every request, whatever its method, with status 200 and the same bytes.
class Nginx {
 public:
  Nginx(const std::string& body, const std::string& contentType) : m_folder(MakeFolder("nginx")), m_port(FreePort()) {
    std::ofstream(m_folder + "/nginx.conf")
        << "daemon off;\nworker_processes auto;\npid " << m_folder << "/nginx.pid;\nerror_log " << m_folder
        << "/error.log;\nevents { worker_connections 4096; }\nhttp {\n  access_log off;\n"
        << "  client_body_temp_path " << m_folder << "/body;\n  proxy_temp_path " << m_folder << "/proxy;\n"
        << "  fastcgi_temp_path " << m_folder << "/fastcgi;\n  uwsgi_temp_path " << m_folder << "/uwsgi;\n"
        << "  scgi_temp_path " << m_folder << "/scgi;\n  server {\n    listen 127.0.0.1:" << m_port << " backlog=1024;\n"
        << "    location / { default_type \"" << contentType << "\"; return 200 \"" << Quoted(body) << "\"; }\n"
        << "  }\n}\n";
    // nginx's texts have no escape for '$' (a variable): such a body cannot be served as it is.
    if (body.find('$') == std::string::npos) {
      m_pid = Spawn({"nginx", "-p", m_folder, "-e", m_folder + "/error.log", "-c", m_folder + "/nginx.conf"}, nullptr);
    }
    if (m_pid > 0 && !WaitForPort(m_port)) StopProcess(std::exchange(m_pid, -1));
  }
  ~Nginx() {
    StopProcess(m_pid);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  bool Running() const { return m_pid > 0; }
  int Port() const { return m_port; }

 private:
  static std::string Quoted(const std::string& text) {
    std::string quoted;
    for (char c : text) {
      if (c == '"' || c == '\\') quoted += '\\';
      if (c == '\n') {
        quoted += "\\n";
        continue;
      }
      quoted += c;
    }
    return quoted;
  }

  std::string m_folder;
  int m_port;
  pid_t m_pid = -1;
};

// wrk's requests per second against the URL, one request per connection; a POST of the body when one
// is given. 0 when it cannot run.
inline double MeasureRequestsPerSecond(const std::string& url, const std::string& postBody = std::string(),
                                       const std::string& contentType = std::string()) {
  std::string folder = MakeFolder("wrk");
  if (folder.empty()) return 0;
  std::vector<std::string> argv{"wrk", "-t", "4", "-c", std::to_string(kConnections), "-d", "2s",
                                "-H", "Connection: close"};
  if (!postBody.empty()) {
    // Lua long brackets keep the body as it is.
    std::ofstream(folder + "/post.lua") << "wrk.method = \"POST\"\nwrk.body = [==[" << postBody << "]==]\n"
                                        << "wrk.headers[\"Content-Type\"] = \"" << contentType << "\"\n";
    argv.insert(argv.end(), {"-s", folder + "/post.lua"});
  }
  argv.push_back(url);
  std::string output = folder + "/wrk.out";
  pid_t pid = Spawn(argv, output.c_str());
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  std::ifstream in(output);
  std::string line;
  double rps = 0;
  while (std::getline(in, line)) {
    if (line.rfind("Requests/sec:", 0) == 0) rps = std::atof(line.c_str() + 13);
    // Failed requests would make the figure meaningless: show them.
    if (line.find("Socket errors") != std::string::npos || line.find("Non-2xx") != std::string::npos) {
      std::printf("wrk on %s:%s\n", url.c_str(), line.c_str());
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return rps;
}

inline std::string LoopbackUrl(int port, const std::string& path = "/") {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

// Our server and its peer run side by side and are measured in turns; each keeps its best round, so
// that a moment of load from elsewhere on the machine does not decide the ratio.
// One manual-time iteration of 1 / rate, so that the ratio of two such benchmarks is the ratio of rates.
inline void ReportRequestsPerSecond(benchmark::State& state, double rps) {
  for (auto _ : state) {
    if (rps <= 0) {
      state.SkipWithError("wrk measured nothing");
      break;
    }
    state.SetIterationTime(1.0 / rps);
  }
  state.counters["requests_per_second"] = rps;
}

}  // namespace bench_peers
