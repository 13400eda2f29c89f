// A cupsd of the test's own on 127.0.0.1 (its own folders, one queue "testq" writing each job to a file
// through the pass-through filter), and loopback socket helpers for tests that play a printer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/tests/WaitUntil.h"

// Passed to posix_spawnp so that cupsd inherits the test's environment, including PATH.
extern char** environ;

// Opens a listener on a port the kernel picks, since the address leaves the port at 0. The caller
// owns the descriptor; on failure the result is -1 and port is left unchanged.
inline int ListenOnLoopback(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // getsockname must follow bind, because only then does the address hold the chosen port.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// The listener is closed before the number is returned, so that another process can bind the port.
// The result is 0 when no listener could be made.
inline int FreePort() {
  int port = 0;
  close(ListenOnLoopback(port));
  return port;
}

// A loopback port that stays closed while the object lives: bound without listening, so no other
// program can listen on it (a free port of FreePort may be taken by anyone) and connections are refused.
class ClosedPort {
 public:
  ClosedPort() {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // There is no listen call, which is what makes connections fail while the port stays taken.
    // Port() remains 0 if either call fails.
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      m_port = ntohs(address.sin_port);
    }
  }
  ~ClosedPort() { close(m_fd); }
  // A copy would close the same descriptor a second time.
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  int Port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = 0;
};

// Probes a port by completing a connection and dropping it without sending a byte, so the listener
// sees an empty connection.
inline bool Connects(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

// Everything one peer sends: accepts one connection on the listener and reads until it closes.
inline std::string ReceiveAll(int listener) {
  std::string received;
  int fd = accept(listener, nullptr, nullptr);
  char buffer[65536];
  // recv gives 0 when the peer closes and -1 on an error; both end the loop and keep what has
  // arrived. Appending by length preserves zero bytes in print data.
  for (ssize_t n; (n = recv(fd, buffer, sizeof(buffer), 0)) > 0;) received.append(buffer, static_cast<size_t>(n));
  close(fd);
  return received;
}

// The temporary stream is closed at the end of the statement, so the text is written out before
// the next step, such as starting cupsd.
inline void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A cupsd on 127.0.0.1 with its own folders and one queue, "testq", that writes each job to a file
// through the pass-through filter.
class CupsServer {
 public:
  CupsServer() {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/trovanel-cups-XXXXXX";
    m_dir = mkdtemp(pattern);
    // mkdtemp creates the folder for its owner alone. A cupsd started by root runs filters under
    // another account, which must be able to pass through this folder.
    std::filesystem::permissions(m_dir, std::filesystem::perms(0755));
    for (const char* sub : {"root/ppd", "spool", "tmp", "cache", "state", "log", "out"}) {
      std::filesystem::create_directories(m_dir + "/" + sub);
    }
    // Mode 01777 lets any account create files here, while the sticky bit keeps accounts from
    // deleting each other's.
    std::filesystem::permissions(m_dir + "/tmp", std::filesystem::perms(01777));
    std::filesystem::permissions(m_dir + "/out", std::filesystem::perms(01777));
    // Chosen before the configuration is written, because the Listen line and Connects must use
    // the same number.
    m_port = FreePort();
    WriteText(m_dir + "/cupsd.conf", "Listen 127.0.0.1:" + std::to_string(m_port) +
                                         "\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                         "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                         "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n"
                                         "  </Limit>\n</Policy>\n");
    // The paths all lie under m_dir, which keeps this server apart from one installed on the
    // machine. FileDevice Yes is needed for the queue's file: device.
    WriteText(m_dir + "/cups-files.conf", "ServerRoot " + m_dir + "/root\nRequestRoot " + m_dir + "/spool\nTempDir " +
                                              m_dir + "/tmp\nCacheDir " + m_dir + "/cache\nStateDir " + m_dir +
                                              "/state\nAccessLog " + m_dir + "/log/access_log\nErrorLog " + m_dir +
                                              "/log/error_log\nPageLog " + m_dir +
                                              "/log/page_log\nFileDevice Yes\nSandboxing Relaxed\n");
    WriteText(m_dir + "/root/printers.conf", "<Printer testq>\nInfo Test queue\nLocation Lab\nDeviceURI file://" +
                                                 Output() + "\nState Idle\nAccepting Yes\nShared No\n</Printer>\n");
    WriteText(m_dir + "/root/ppd/testq.ppd",
              "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
              "*LanguageEncoding: ISOLatin1\n*PCFileName: \"TESTRAW.PPD\"\n*Manufacturer: \"Test\"\n"
              "*Product: \"(Test)\"\n*ModelName: \"Test Raw File\"\n*ShortNickName: \"Test Raw File\"\n"
              "*NickName: \"Test Raw File\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
              "*ColorDevice: False\n*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
              "*cupsFilter: \"application/vnd.cups-raw 0 gziptoany\"\n"
              "*OpenUI *PageSize/Page Size: PickOne\n*DefaultPageSize: A4\n"
              "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
              "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n*DefaultPaperDimension: A4\n"
              "*PaperDimension A4/A4: \"595 842\"\n");
    std::string conf = m_dir + "/cupsd.conf", files = m_dir + "/cups-files.conf";
    // With -f cupsd stays in the foreground, so m_pid is the daemon itself and the destructor can
    // signal and reap it. The strings conf and files must live until the spawn, as argv only
    // points into them.
    const char* argv[] = {"cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    if (posix_spawnp(&m_pid, "cupsd", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = -1;
    // The spawn returns before cupsd is listening, so the constructor waits for the port. The
    // outcome is not kept; a test asks Running().
    if (m_pid > 0) WaitUntil([this] { return Connects(m_port); });
  }
  ~CupsServer() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      // Waiting for the exit reaps the child and ensures that the daemon no longer writes into the
      // folder when it is removed.
      waitpid(m_pid, nullptr, 0);
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }

  bool Running() const { return m_pid > 0 && Connects(m_port); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
  std::string Output() const { return m_dir + "/out/job.prn"; }

 private:
  std::string m_dir;
  int m_port = 0;
  pid_t m_pid = -1;
};
