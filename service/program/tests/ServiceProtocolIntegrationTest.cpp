// The print service's commands over the framed protocol, asked by the independent Python client of a
// running TrovanelSvc (console run, root on loopback: an administrator).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "commonlibcpp/base/MD5Hash.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/WaitUntil.h"
#include "service/program/tests/support/ServiceProcess.h"

namespace {

// A word of a client's line: "<step> <word 1> <word 2> ...".
std::string Word(const std::string& line, size_t index) {
  std::istringstream words(line);
  std::string word;
  for (size_t i = 0; i <= index && words >> word; ++i) {
  }
  return word;
}

class ServiceProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_cups.Running());
    m_ports = ConfigureServicePorts();
    m_service.Start({"-c"}, {"CUPS_SERVER=" + m_cups.Address()});
    ASSERT_TRUE(m_service.WaitForPort(m_ports.svc)) << m_service.Output();
  }
  std::string Client(const std::vector<std::string>& steps) {
    ProgramRun run = RunClient(m_ports.svc, steps);
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
  }
  std::string WorkFolder() const { return m_root / "var/lib/trovanel/TrovanelSvcWorkDir"; }

  TempRoot m_root;
  CupsServer m_cups;
  ServicePorts m_ports;
  ServiceProcess m_service;
};

TEST_F(ServiceProtocolTest, VersionUnknownCommandAndShortRequests) {
  std::string lines = Client({"call", "9", "--", "call", "999", "--", "call", "60", "u|c|1|h|p|d", "--", "send",
                              "13", "no file open", "--", "call", "302"});
  std::istringstream in(lines);
  std::string version, unknown, tooFew, sent, user;
  std::getline(in, version);
  std::getline(in, unknown);
  std::getline(in, tooFew);
  std::getline(in, sent);
  std::getline(in, user);
  EXPECT_EQ(version.rfind("call 1 4.7.0220|", 0), 0u) << version;
  EXPECT_EQ(std::count(version.begin(), version.end(), '|'), 3) << version;
  EXPECT_EQ(unknown, "call 0 unknown command:999");
  EXPECT_EQ(tooFew, "call 0 Too few parameters");
  // A data write without an open file answers nothing: the next request gets its own reply.
  EXPECT_EQ(sent, "send 13");
  EXPECT_EQ(user, "call 1 ");
}

TEST_F(ServiceProtocolTest, FileRoundTripInFramesOfAtMostTheLimit) {
  std::string line = Client({"roundtrip", "%TROVANELSVCWORKDIR%/roundtrip.bin", std::to_string(700 * 1024)});
  EXPECT_EQ(line, "roundtrip 716800 262144 True 0:a file is already opened\n");
  EXPECT_EQ(std::filesystem::file_size(WorkFolder() + "/roundtrip.bin"), 716800u);
}

TEST_F(ServiceProtocolTest, RawPrintToACupsQueueHoldsTheBytes) {
  std::string line = Client({"rawprint", "testq", "root", "300000"});
  EXPECT_EQ(Word(line, 2), "1:,1:,1:,1:") << line;
  std::string printed;
  WaitUntil([&] { return (printed = ReadFileBytes(m_cups.Output())).size() >= 300000; });
  EXPECT_EQ(Md5Hex(printed), Word(line, 1));
}

TEST_F(ServiceProtocolTest, NetPrinterRelaysTheBytes) {
  int port = 0;
  int listener = ListenOnLoopback(port);
  std::string received;
  std::thread printer([&] { received = ReceiveAll(listener); });
  std::string line = Client({"netprint", "127.0.0.1:" + std::to_string(port), "600000", "--", "call", "41"});
  printer.join();
  close(listener);
  EXPECT_EQ(Word(line, 2), "1:,1:") << line;
  EXPECT_EQ(Md5Hex(received), Word(line, 1));
  EXPECT_NE(line.find("call 0 no net printer is yet opened"), std::string::npos) << line;
}

TEST_F(ServiceProtocolTest, RestartByRemoteExitComesBackOnItsPort) {
  auto asked = std::chrono::steady_clock::now();
  std::string line = Client({"call", "8", "2|0"});
  EXPECT_EQ(line, "call 1 OK\n");
  // The old run stops (about 2 s after the request, then its own stop) and the new one binds the port.
  const std::string started = "Starting 'TrovanelSvc' in foreground mode";
  auto runs = [this, &started] {
    std::string output = m_service.Output();
    size_t first = output.find(started);
    return first == std::string::npos ? 0 : output.find(started, first + 1) == std::string::npos ? 1 : 2;
  };
  WaitUntil([&] { return runs() == 2; });
  ASSERT_TRUE(m_service.WaitForPort(m_ports.svc))
      << m_service.Output() << ReadFileBytes(m_root / "var/log/trovanel/TrovanelSvcLogDir/TrovanelSvc.log");
  std::string version = Client({"call", "9"});
  EXPECT_EQ(version.rfind("call 1 4.7.0220|", 0), 0u) << version;
  // A new run: it started after the request (the old one had run longer than that).
  double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  EXPECT_LE(std::stoi(version.substr(version.rfind('|') + 1)), static_cast<int>(since)) << version;
}

}  // namespace
