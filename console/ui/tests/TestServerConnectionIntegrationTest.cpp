// The connection test against a running TrovanelSvc and a raw TCP listener of the test's own; its log
// lands in the console's own folder.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "commonlibcpp/base/PathUtils.h"
#include "console/config/ConsoleFolder.h"
#include "console/ui/TestServerConnection.h"
#include "platform/tests/CupsServer.h"
#include "service/program/tests/support/ServiceProcess.h"

namespace {

// One connection accepted on 127.0.0.1 and what it sent until it closed.
class RawListener {
 public:
  // The port is left at 0, so the system picks a free one and getsockname reads it back. Listening
  // starts before the constructor returns, so a client can connect at once even if the thread has
  // not reached accept yet.
  RawListener() {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    bind(m_fd, reinterpret_cast<sockaddr*>(&address), size);
    listen(m_fd, 1);
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
      int peer = accept(m_fd, nullptr, nullptr);
      char buffer[64];
      // Reading goes on until the peer closes or fails, so a client that keeps its connection open
      // would hold up the join.
      for (ssize_t got; peer >= 0 && (got = read(peer, buffer, sizeof(buffer))) > 0;) m_received.append(buffer, got);
      if (peer >= 0) close(peer);
    });
  }
  ~RawListener() {
    // Wakes an accept still waiting when no client ever came; without it the join would never
    // return. The descriptor is closed only after the join, as the thread uses it until then.
    shutdown(m_fd, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    close(m_fd);
  }
  int Port() const { return m_port; }
  std::string Received() {
    // The join makes the text complete and ends the thread's access to it. Call this at most once:
    // a second join on the same thread throws.
    m_thread.join();
    return m_received;
  }

 private:
  int m_fd = -1;
  int m_port = 0;
  std::string m_received;
  std::thread m_thread;
};

std::string ConnectionLog() {
  return ReadFileBytes(CombinePath(GetConsoleFolder(), "TrovanelAdm-TestConnection.log").GetString());
}

TEST(TestServerConnectionTest, ServiceRawPortAndRefusal) {
  TempRoot root;
  ServicePorts ports = ConfigureServicePorts();
  ServiceProcess service;
  service.Start({"-c"}, {"CUPS_SERVER=127.0.0.1:1"});
  ASSERT_TRUE(service.WaitForPort(ports.svc)) << service.Output();

  CString result;
  std::string host = "127.0.0.1:" + std::to_string(ports.svc);
  ASSERT_TRUE(TestServerConnection(host.c_str(), TEST_CONNECTION_SERVICE, result)) << result.GetString();
  // Find must return 0, so the result has to begin with this text; the version after it is left
  // open.
  EXPECT_EQ(0, result.Find(FormatString("Connection to 127.0.0.1:%d OK!\nTrovanelD version: ", ports.svc)))
      << result.GetString();
  // The log is compared whole, and before the calls below, which write a log too.
  EXPECT_EQ("RemoteHost:'" + host + "' Host:127.0.0.1 Port:" + std::to_string(ports.svc) + "\n" +
                "Connecting to 127.0.0.1(127.0.0.1):" + std::to_string(ports.svc) + "(" +
                std::to_string(ports.svc) + ")...\n",
            ConnectionLog());

  RawListener raw;
  ASSERT_TRUE(TestServerConnection(FormatString("127.0.0.1:%d", raw.Port()), TEST_CONNECTION_SEND, result));
  EXPECT_EQ(FormatString("Connection to 127.0.0.1:%d OK!", raw.Port()), result);
  // This returns only because the tested call closes its connection after sending the five
  // characters.
  EXPECT_EQ("01234", raw.Received());

  int closed = FreePort();
  EXPECT_FALSE(TestServerConnection(FormatString("127.0.0.1:%d", closed), TEST_CONNECTION_SERVICE_PORT, result));
  EXPECT_EQ(0, result.Find(FormatString("Unable to connect to 127.0.0.1:%d (", closed))) << result.GetString();
  service.Stop();
}

TEST(TestServerConnectionTest, DefaultPortsByMode) {
  TempRoot root;
  CString result;
  // The result is ignored, since it depends on what listens on the host's default ports. The log
  // names the port tried: 4558 in this mode and 9100 in mode 1.
  TestServerConnection("127.0.0.1", TEST_CONNECTION_SERVICE_PORT, result);
  EXPECT_NE(std::string::npos, ConnectionLog().find("Port:4558\n"));
  TestServerConnection("127.0.0.1", 1, result);
  EXPECT_NE(std::string::npos, ConnectionLog().find("Port:9100\n"));
}

// The log is never followed through a link someone put in its place.
TEST(TestServerConnectionTest, ALinkInPlaceOfTheLogIsRefused) {
  TempRoot root;
  std::string folder = GetConsoleFolder().GetString();
  std::string target = root / "elsewhere.txt";
  // The folder must exist before the link can be made in it.
  CreateDirectoryTree(folder.c_str());
  ASSERT_EQ(0, symlink(target.c_str(), (folder + "/TrovanelAdm-TestConnection.log").c_str()));
  CString result;
  EXPECT_FALSE(TestServerConnection("127.0.0.1:1", 1, result));
  EXPECT_EQ(0, result.Find("Unable to create log file '")) << result.GetString();
  // The link's target did not exist before, so finding it now would mean the log had been written
  // through the link.
  EXPECT_NE(0, access(target.c_str(), F_OK));
}

}  // namespace
