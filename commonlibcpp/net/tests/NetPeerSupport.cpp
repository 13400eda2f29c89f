#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "commonlibcpp/net/tests/NetPeer.h"

extern char** environ;

namespace {

// Lives as long as the loggers that hold it.
CCaptureAppender& Capture() {
  static CCaptureAppender* capture = new CCaptureAppender("Capture", PRIORITY_ALL);
  return *capture;
}

sockaddr_in Loopback(USHORT port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

USHORT BoundPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

}  // namespace

void StartLogCapture() {
  static bool attached = false;
  if (!attached) {
    for (const char* category : {"net.brevok.common.socket.Sock", "net.brevok.common.socket.ProxyConnection",
                                 "net.brevok.Trovanel.Common.SockSSL"}) {
      CLogger* log = CLogFactory::Instance().GetLogger(category);
      log->SetLevel(PRIORITY_DEBUG);
      log->SetAdditivity(FALSE);
      log->AddAppender(&Capture());
    }
    attached = true;
  }
  Capture().Clear();
}

bool Logged(const char* text) { return Capture().Contains(text); }

std::string CapturedText() {
  std::string all;
  for (const CString& line : Capture().Texts()) all += line.str() + "\n";
  return all;
}

std::string DumpedBytes(const char* title) {
  std::string heading = std::string("---------  ") + title + "'s dump (";
  std::string bytes;
  bool inside = false;
  for (const CString& text : Capture().Texts()) {
    const std::string& line = text.str();
    if (line.find(heading) != std::string::npos) {
      inside = true;
      bytes.clear();
      continue;
    }
    // A dump line: offset, 16 hexadecimal columns (a gap after the eighth), then the characters.
    size_t at = line.find_first_of("0123456789ABCDEF");
    if (!inside || at == std::string::npos || line.size() < at + 5 || line[at + 4] != ' ') {
      inside = false;
      continue;
    }
    size_t quote = line.find(" '", at);
    std::string hex = line.substr(at + 5, quote == std::string::npos ? std::string::npos : quote - at - 5);
    for (size_t i = 0; i + 1 < hex.size(); ++i) {
      if (hex[i] == ' ') continue;
      bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
      ++i;
    }
  }
  return bytes;
}

USHORT FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  USHORT port = BoundPort(fd);
  close(fd);
  return port;
}

bool WaitForPort(USHORT port) {
  return WaitUntil([port] {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
  });
}

ScriptedPeer::ScriptedPeer(std::function<void(int)> script) {
  m_listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  listen(m_listener, 1);
  m_port = BoundPort(m_listener);
  m_thread = std::thread([this, script] {
    int connection = accept(m_listener, nullptr, nullptr);
    if (connection < 0) return;
    script(connection);
    close(connection);
  });
}

ScriptedPeer::~ScriptedPeer() {
  // Wakes an accept that never got its connection.
  shutdown(m_listener, SHUT_RDWR);
  m_thread.join();
  close(m_listener);
}

std::string ReadHttpRequest(int connection) {
  std::string request;
  char byte;
  while (request.find("\r\n\r\n") == std::string::npos) {
    if (read(connection, &byte, 1) != 1) return "";
    request += byte;
  }
  return request;
}

void WriteAll(int connection, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

namespace {

pid_t Spawn(const std::vector<std::string>& argv, int outputFd, int inputFd) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // No peer reads the test's own input (which may be closed): it gets the given one, or an empty one.
  if (inputFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  // Without a pipe, the server's chatter goes nowhere rather than into the test's output.
  if (outputFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool captureOutput) {
  int pipeFds[2] = {-1, -1}, inputFds[2] = {-1, -1};
  if (captureOutput && pipe2(pipeFds, O_CLOEXEC) != 0) return;
  // Its input stays open and empty until the end: openssl s_server ends its connection at the end of input.
  if (pipe2(inputFds, O_CLOEXEC) != 0) return;
  m_pid = Spawn(argv, pipeFds[1], inputFds[0]);
  close(inputFds[0]);
  m_input = inputFds[1];
  if (captureOutput) {
    close(pipeFds[1]);
    m_output = pipeFds[0];
  }
}

ChildProcess::~ChildProcess() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_output >= 0) close(m_output);
  if (m_input >= 0) close(m_input);
}

std::string ChildProcess::ReadLine(int milliseconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (m_pending.find('\n') == std::string::npos) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    pollfd watched{m_output, POLLIN, 0};
    if (m_output < 0 || left <= 0 || poll(&watched, 1, left) <= 0) return "";
    char chunk[512];
    ssize_t n = read(m_output, chunk, sizeof(chunk));
    if (n <= 0) return "";
    m_pending.append(chunk, static_cast<size_t>(n));
  }
  size_t newline = m_pending.find('\n');
  std::string line = m_pending.substr(0, newline);
  m_pending.erase(0, newline + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string ChildProcess::ReadUntil(const std::string& text) {
  auto end = std::chrono::steady_clock::now() + kHangBound;
  while (m_pending.find(text) == std::string::npos) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    pollfd watched{m_output, POLLIN, 0};
    if (m_output < 0 || left <= 0 || poll(&watched, 1, left) <= 0) break;
    char chunk[4096];
    ssize_t n = read(m_output, chunk, sizeof(chunk));
    if (n <= 0) break;
    m_pending.append(chunk, static_cast<size_t>(n));
  }
  return std::exchange(m_pending, std::string());
}

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  pid_t pid = Spawn(argv, pipeFds[1], -1);
  close(pipeFds[1]);
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof(chunk))) > 0;) text.append(chunk, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = -1;
  if (pid > 0) waitpid(pid, &status, 0);
  if (output) *output = text;
  return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
