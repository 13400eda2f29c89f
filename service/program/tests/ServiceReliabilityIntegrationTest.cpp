// A running TrovanelSvc against peers that misbehave: one closing in the middle of a frame, one
// announcing more than a frame may hold, one staying silent, and a thousand connections held at once.
// Each is dropped with a log line, the others go on, and the service ends cleanly (a leak under the
// sanitizers would fail its exit), also with a thousand connections still busy at the stop.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <thread>

#include "platform/tests/WaitUntil.h"
#include "service/program/tests/support/ServiceProcess.h"

namespace {

// Whether a thread of the process waits in a TCP send for room in its socket's buffer.
bool WaitsInASend(pid_t pid) {
  std::error_code failure;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", failure)) {
    std::ifstream wchan(task.path() / "wchan");
    std::string where;
    // Newer kernels show the generic wait the TCP send sleeps in.
    if (std::getline(wchan, where) && (where == "sk_stream_wait_memory" || where == "wait_woken")) return true;
  }
  return false;
}

class ServiceReliabilityTest : public ::testing::Test {
 protected:
  void StartService() {
    m_ports = ConfigureServicePorts();
    m_service.Start({"-c"});
    ASSERT_TRUE(m_service.WaitForPort(m_ports.svc)) << m_service.Output();
  }
  std::string Client(const std::vector<std::string>& steps) {
    ProgramRun run = RunClient(m_ports.svc, steps);
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
  }
  void ExpectServed() {
    std::string version = Client({"call", "9"});
    EXPECT_EQ(version.rfind("call 1 4.7.0220|", 0), 0u) << version;
  }
  std::string Log() const { return ReadFileBytes(m_root / "var/log/trovanel/TrovanelSvcLogDir/TrovanelSvc.log"); }
  // The log holds the text (the session's lines come a moment after the peer has gone).
  bool LogHolds(const std::string& text) const {
    return WaitUntil([&] { return Log().find(text) != std::string::npos; });
  }
  // The connections the service closed at once, beyond its limit.
  std::string Refusals() const {
    std::string refused, log = Log();
    for (size_t at = 0; (at = log.find("connections are served already", at)) != std::string::npos; ++at) {
      refused += log.substr(log.rfind('\n', at) + 1, log.find('\n', at) - log.rfind('\n', at));
    }
    return refused;
  }
  void ExpectCleanEnd() {
    double seconds = m_service.Stop();
    EXPECT_GT(seconds, 0.0);
    EXPECT_EQ(m_service.ExitStatus(), 0) << seconds << m_service.Output();
  }

  TempRoot m_root;
  ServicePorts m_ports;
  ServiceProcess m_service;
};

TEST_F(ServiceReliabilityTest, BrokenFramesAndSilentPeersAreDroppedWhileOthersGoOn) {
  SetServiceSetting("TrovanelSvcReceiveTimeout", 2u);
  StartService();
  ProgramRun silent;
  std::thread quiet([&] { silent = RunClient(m_ports.svc, {"wait", "4", "--", "closed"}); });
  // Half of a frame's payload, then the peer is gone.
  EXPECT_EQ(Client({"call", "9", "--", "partial", "13", "5000", "1200"}).substr(0, 7), "call 1 ");
  EXPECT_TRUE(LogHolds("connection closed by remote host."));
  ExpectServed();
  // A header announcing more payload than a frame holds: the service closes the connection.
  EXPECT_EQ(Client({"partial", "13", "300000", "0", "--", "closed"}), "partial \nclosed True\n");
  EXPECT_TRUE(LogHolds("header frame size overflow"));
  ExpectServed();
  quiet.join();
  EXPECT_EQ(silent.output, "wait \nclosed True\n");
  EXPECT_TRUE(LogHolds("no complete frame for 2 seconds, the peer 127.0.0.1:"));
  ExpectServed();
  ExpectCleanEnd();
}

TEST_F(ServiceReliabilityTest, AThousandConnectionsAtOnceAreServedAndTheNextOneAfterThem) {
  // More than a thousand: the service's descriptors pass 1,024, which select() could not watch.
  SetServiceSetting("TrovanelSvcMaxConnections", 1100u);
  StartService();
  // The client's own connection and 1,099 more: all get their version answer; one more while they are
  // held is beyond the limit and closed.
  EXPECT_EQ(Client({"hold", "1099"}), "hold 1099 closed\n") << Refusals();
  EXPECT_TRUE(LogHolds("1100 connections are served already: connection "));
  // Once they are gone, the next client is served.
  std::string version;
  WaitUntil([&] { return (version = RunClient(m_ports.svc, {"call", "9"}).output).rfind("call 1 ", 0) == 0; });
  EXPECT_EQ(version.rfind("call 1 4.7.0220|", 0), 0u) << version;
  ExpectCleanEnd();
}

// The stop wakes every connection still in the middle of a frame and joins its thread before the
// logging objects go: each round ends with 0 and no sanitizer report, every connection closed.
TEST_F(ServiceReliabilityTest, TheStopEndsAThousandBusyConnectionsAndTheRunExitsCleanly) {
  SetServiceSetting("TrovanelSvcMaxConnections", 1100u);
  for (int round = 0; round < 3; ++round) {
    StartService();
    std::string marker = m_root / ("held-" + std::to_string(round));
    ProgramRun busy;
    std::thread client([&] { busy = RunClient(m_ports.svc, {"busy", "1000", marker}); });
    for (int i = 0; i < 2400 && !std::filesystem::exists(marker); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(std::filesystem::exists(marker));
    ExpectCleanEnd();
    client.join();
    EXPECT_EQ(busy.output, "busy 1000 1000\n") << Refusals();
  }
}

// A net printer that stops reading holds its session in a send: the stop shuts that connection down too,
// and the run ends cleanly.
TEST_F(ServiceReliabilityTest, TheStopWakesASessionWhoseNetPrinterStopsReading) {
  StartService();
  // A small receive buffer, set before the listen so that the accepted socket has it.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int small = 4096;
  setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  int port = ntohs(address.sin_port);
  std::thread client([&] { RunClient(m_ports.svc, {"netprint", "127.0.0.1:" + std::to_string(port), "64000000"}); });
  int printer = accept(listener, nullptr, nullptr);
  ASSERT_GE(printer, 0);
  // The printer reads nothing: the service's send to it waits for room that never comes.
  bool blocked = false;
  for (int i = 0; i < 2400 && !(blocked = WaitsInASend(m_service.Pid())); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(blocked);
  ExpectCleanEnd();
  client.join();
  close(printer);
  close(listener);
}

}  // namespace
