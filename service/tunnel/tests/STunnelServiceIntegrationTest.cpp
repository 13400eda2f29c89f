// The tunnel against the real stunnel4: a test certificate from openssl, curl as the client and a
// loopback listener of the test's own in place of the HTTP daemon.
#include "service/tunnel/STunnelService.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Handle.h"
#include "platform/Process.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/OtherAccount.h"
#include "platform/tests/TempRoot.h"
#include "service/tunnel/ProxyLine.h"

namespace {

const char* const kStunnel = "/usr/bin/stunnel4";

// Gives the program's exit code after waiting at most 60 seconds. A program that could not be
// started yields 0xFFFFFFFF, so comparing the result with 0 covers a failed start and a failed run
// alike.
DWORD RunProgram(const std::vector<CString>& argv) {
  HANDLE process = StartProcess(argv, nullptr);
  if (!process) return 0xFFFFFFFF;
  WaitForSingleObject(process, 60000);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

// Signal 0 delivers nothing and only checks that the process can be signalled. A process that has
// ended but was not yet reaped still counts as existing.
BOOL ProcessExists(pid_t pid) { return kill(pid, 0) == 0; }

class STunnelServiceTest : public ::testing::Test {
 protected:
  // Creates the parent of the tunnel's folder but not the folder itself: the first test lets Start
  // make it and checks its mode, while tests that need it beforehand create it themselves.
  void SetUp() override {
    std::filesystem::create_directories(root / "var/lib/trovanel");
    folder = root / "var/lib/trovanel/stunnel";
    cert = root / "tunnel.pem";
    // Key and certificate go into one file because Start takes a single certificate path. -nodes
    // leaves the key without a passphrase, and the IP entry in subjectAltName lets curl verify a
    // URL that names 127.0.0.1.
    ASSERT_EQ(RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", cert.c_str(), "-out",
                   cert.c_str(), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}),
              0u);
    // The pid file follows the configuration path, so this one call moves both into the temporary
    // root.
    tunnel.SetConfigPath((folder + "/TrovanelMobileSTunnel.conf").c_str());
  }
  void TearDown() override {
    CString ignored;
    // A tunnel a failed test left running must not outlive it.
    if (ProcessExists(TunnelPid())) tunnel.Stop(ignored);
  }
  // Reads the id from the tunnel's pid file; a missing, empty or non-numeric file gives -1.
  pid_t TunnelPid() {
    std::ifstream file(tunnel.GetPidPath().GetString());
    pid_t pid = 0;
    return file >> pid ? pid : -1;
  }

  TempRoot root;
  std::string folder, cert;
  CSTunnelService tunnel{"TrovanelMobileSTunnelService", "TrovanelMobile - STunnel Service",
                         "STunnel service for TrovanelMobile securisation", "TrovanelMobileSTunnel.conf", kStunnel};
  CString error;
};

// Runs the whole path: curl speaks TLS to stunnel, which passes the plain request to the listener
// behind a PROXY line. Afterwards a second object stops the process.
TEST_F(STunnelServiceTest, ForwardsTlsWithTheClientsAddressAndStopEndsTheProcess) {
  int daemonPort = 0;
  int daemon = ListenOnLoopback(daemonPort);
  int httpsPort = FreePort();
  CString listen, connect;
  listen.Format("127.0.0.1:%d", httpsPort);
  connect.Format("127.0.0.1:%d", daemonPort);
  std::string log = root / "TrovanelMobileSTunnel.log";
  ASSERT_TRUE(tunnel.Start(listen, connect, log.c_str(), cert.c_str(), error)) << error.GetString();

  // The file is compared byte for byte, CRLF line ends included. "protocol = proxy" makes stunnel
  // send the PROXY line that the listener reads below, and "foreground = yes" keeps it from
  // detaching from the process that was started.
  std::string expected = "; Debugging level\r\ndebug = err\r\noutput = " + log + "\r\npid = " + folder +
                         "/TrovanelMobileSTunnel.pid\r\nforeground = yes\r\n\r\n[bk-ssl]\r\naccept = " +
                         listen.str() + "\r\nconnect = " + connect.str() + "\r\ncert = " + cert +
                         "\r\nprotocol = proxy\r\nciphers = ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-"
                         "SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-"
                         "POLY1305:ECDHE-RSA-CHACHA20-POLY1305:DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384\r\n";
  EXPECT_EQ(ReadFileBytes(tunnel.GetConfigPath().str()), expected);
  struct stat status{};
  ASSERT_EQ(stat(tunnel.GetConfigPath(), &status), 0);
  // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits, so
  // one of those set by mistake would also show.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  ASSERT_EQ(stat(folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);

  CProxyLine line;
  CString lineError;
  std::string request;
  // Stands in for the HTTP daemon for one connection. Receive has to consume the PROXY line and
  // nothing after it, or the recv that follows would miss the start of the request.
  std::thread server([&] {
    int connection = accept(daemon, nullptr, nullptr);
    if (line.Receive(connection, TRUE, 10000, lineError) == CProxyLine::Outcome::Taken) {
      char buffer[512];
      ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
      if (got > 0) request.assign(buffer, static_cast<size_t>(got));
      const char reply[] = "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\nversion";
      // The size less one leaves out the closing NUL, so the body is the 7 bytes of "version" that
      // Content-Length announces.
      send(connection, reply, sizeof(reply) - 1, 0);
    }
    close(connection);
  });
  std::string body = root / "body";
  CString url;
  url.Format("https://127.0.0.1:%d/version", httpsPort);
  // The self-signed certificate serves as its own authority here, so exit code 0 also means that
  // curl verified the tunnel's certificate.
  EXPECT_EQ(RunProgram({"curl", "-sS", "--max-time", "300", "--cacert", cert.c_str(), "-o", body.c_str(), url}), 0u);
  // The thread writes line, lineError and request; they may be read only after this join.
  server.join();
  close(daemon);
  EXPECT_EQ(ReadFileBytes(body), "version");
  EXPECT_EQ(lineError, "");
  EXPECT_EQ(line.GetFamily(), AF_INET);
  EXPECT_STREQ(line.GetSourceAddress(), "127.0.0.1");
  // The destination is the port the client connected to, not daemonPort, where stunnel forwards
  // to.
  EXPECT_EQ(line.GetDestinationPort(), httpsPort);
  EXPECT_EQ(request.rfind("GET /version HTTP/1.1\r\n", 0), 0u) << request;

  // The service stops the tunnel with an object of its own, built the same way.
  pid_t pid = TunnelPid();
  // The id is taken before Stop, since the pid file is gone afterwards.
  ASSERT_GT(pid, 0);
  CSTunnelService again("TrovanelMobileSTunnelService", "TrovanelMobile - STunnel Service",
                        "STunnel service for TrovanelMobile securisation", "TrovanelMobileSTunnel.conf", kStunnel);
  // The configuration path is all the second object is given; through it, it finds the pid file
  // and the process.
  again.SetConfigPath(tunnel.GetConfigPath());
  EXPECT_TRUE(again.Stop(error)) << error.GetString();
  EXPECT_FALSE(ProcessExists(pid));
  EXPECT_FALSE(std::filesystem::exists(tunnel.GetPidPath().GetString()));
}

// The cases share one folder and build on each other, so their order matters: the second gives the
// folder back to root, the third restores mode 0700 so that only the listen value is left to
// refuse. Changing the owner needs root.
TEST_F(STunnelServiceTest, AConfigurationNoOneElseMayTouchOrNoProcess) {
  std::filesystem::create_directories(folder);
  struct {
    const char* what;
    std::function<void()> prepare;
    const char* listen;
    const char* reason;
  } cases[] = {
      {"folder of another account", [&] { ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0); }, "127.0.0.1:1",
       "may be written by another account"},
      {"group-writable folder",
       [&] {
         ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
         ASSERT_EQ(chmod(folder.c_str(), 0770), 0);
       },
       "127.0.0.1:1", "may be written by another account"},
      {"line break in a value", [&] { chmod(folder.c_str(), 0700); }, "127.0.0.1:1\r\nexec = /bin/sh",
       "a value holds a line break"},
  };
  for (const auto& c : cases) {
    c.prepare();
    EXPECT_FALSE(tunnel.Start(c.listen, "127.0.0.1:2", "/dev/null", cert.c_str(), error)) << c.what;
    // Position 0 means that the error begins with this text; the reason may stand anywhere after
    // it.
    EXPECT_EQ(error.Find(("Unable to create config file '" + folder + "/TrovanelMobileSTunnel.conf' (").c_str()), 0) << error.GetString();
    EXPECT_GE(error.Find(c.reason), 0) << c.what << ": " << error.GetString();
    // A refused start leaves neither a configuration nor a pid file behind.
    EXPECT_FALSE(std::filesystem::exists(tunnel.GetConfigPath().GetString())) << c.what;
    EXPECT_EQ(TunnelPid(), -1) << c.what;
  }
}

TEST_F(STunnelServiceTest, AProgramThatCannotRunOrEndsAtOnceIsNoStartedTunnel) {
  // A path with blanks stands quoted in the texts.
  tunnel.SetProgramPath("/nonexistent folder/stunnel4");
  EXPECT_FALSE(tunnel.Start("127.0.0.1:1", "127.0.0.1:2", "/dev/null", cert.c_str(), error));
  std::string expected = "Unable to execute '\"/nonexistent folder/stunnel4\" \"" + folder +
                         "/TrovanelMobileSTunnel.conf\"' (";
  EXPECT_EQ(error.Find(expected.c_str()), 0)
      << error.GetString();
  // stunnel refuses a certificate that does not exist and ends.
  tunnel.SetProgramPath(kStunnel);
  CString listen;
  // A free port keeps the missing certificate as the one cause of the failure.
  listen.Format("127.0.0.1:%d", FreePort());
  EXPECT_FALSE(tunnel.Start(listen, "127.0.0.1:2", (root / "log").c_str(), (root / "none.pem").c_str(), error));
  EXPECT_GE(error.Find("stunnel ended at once with exit code"), 0) << error.GetString();
}

TEST_F(STunnelServiceTest, StopEndsOnlyTheTunnelProgram) {
  // A pid file naming another program (this test) is not believed.
  std::filesystem::create_directories(folder);
  // The test's own id belongs to a live process, so checking that the process exists would not be
  // enough: Stop has to compare the program too, or it would end the test run.
  std::ofstream(tunnel.GetPidPath().GetString()) << getpid() << "\n";
  EXPECT_FALSE(tunnel.Stop(error));
  EXPECT_GE(error.Find("is not a running '/usr/bin/stunnel4'"), 0) << error.GetString();
  std::filesystem::remove(tunnel.GetPidPath().GetString());
  EXPECT_FALSE(tunnel.Stop(error));
  EXPECT_GE(error.Find("no process id in"), 0) << error.GetString();
}

}  // namespace
