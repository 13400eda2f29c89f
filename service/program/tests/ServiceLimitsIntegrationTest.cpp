// A running TrovanelSvc started the way services start, with a soft limit of 1,024 open files: it
// raises its soft limit to the hard one at start and holds its budgets within what the limit allows, so
// idle connections held by the thousand neither keep a new client waiting nor fill the log, and nine
// accounts each within their share leave room for the print client and the HTTP daemon.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/tests/CupsServer.h"
#include "platform/tests/WaitUntil.h"
#include "service/program/tests/support/ServiceProcess.h"

namespace {

// The lines of the text that hold one of the marks.
size_t LinesWith(const std::string& text, const std::vector<std::string>& marks) {
  std::istringstream lines(text);
  size_t count = 0;
  for (std::string line; std::getline(lines, line);) {
    for (const std::string& mark : marks) {
      if (line.find(mark) != std::string::npos) {
        ++count;
        break;
      }
    }
  }
  return count;
}

// "Max open files" of the process: soft and hard.
std::string OpenFilesLimits(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (line.rfind("Max open files", 0) == 0) {
      std::istringstream fields(line.substr(14));
      std::string soft, hard;
      fields >> soft >> hard;
      return soft + " " + hard;
    }
  }
  return "";
}

class ServiceLimitsTest : public ::testing::Test {
 protected:
  void StartService(const std::vector<std::string>& wrapper) {
    m_ports = ConfigureServicePorts();
    m_service.Start({"-c"}, {}, wrapper);
    ASSERT_TRUE(m_service.WaitForPort(m_ports.svc)) << m_service.Output();
  }
  std::string Log() const { return ReadFileBytes(m_root / "var/log/trovanel/TrovanelSvcLogDir/TrovanelSvc.log"); }
  bool LogHolds(const std::string& text) const {
    return WaitUntil([&] { return Log().find(text) != std::string::npos; });
  }
  void ExpectCleanEnd() {
    EXPECT_GT(m_service.Stop(), 0.0);
    EXPECT_EQ(m_service.ExitStatus(), 0) << m_service.Output();
  }

  TempRoot m_root;
  ServicePorts m_ports;
  ServiceProcess m_service;
};

// 1,100 idle connections on the service protocol, with the hard limit the test has (the soft limit is
// raised to it) and with a hard limit of 1,024 too (the budget is cut to fit): a new client is answered
// or refused at once, the refusals are a few lines, and once the connections are gone it is served.
TEST_F(ServiceLimitsTest, IdleConnectionsByTheThousandUnderTheDefaultLimit) {
  std::vector<std::string> raised = SoftDescriptorLimit(1024);
  std::string hard = raised[1].substr(raised[1].find(':') + 1);
  struct Case {
    std::vector<std::string> wrapper;
    std::string started;
    std::string limits;
  } cases[] = {
      {raised, "Open files limit: soft 1024 raised to the hard limit " + hard, hard + " " + hard},
      {{"prlimit", "--nofile=1024:1024", "--"},
       "TrovanelSvcMaxConnections: 1000 connections cut to 256 to fit the open files limit (1024, ",
       "1024 1024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wrapper[1]);
    StartService(c.wrapper);
    EXPECT_TRUE(LogHolds(c.started)) << Log();
    EXPECT_EQ(OpenFilesLimits(m_service.Pid()), c.limits);
    {
      IdlePeers idle(m_ports.svc, 1100, 12);
      ASSERT_TRUE(idle.WaitHeld());
      std::string probe = ProbeService(m_ports.svc);
      EXPECT_TRUE(probe == "answered" || probe == "refused") << probe;
      EXPECT_EQ(idle.Result().substr(0, 10), "held 1100 ");
    }
    EXPECT_LT(LinesWith(Log(), {"Unable to accept", "could not be accepted", "connections are served already"}), 100u);
    EXPECT_TRUE(WaitUntil([this] { return ProbeService(m_ports.svc) == "answered"; }));
    ExpectCleanEnd();
  }
}

// Nine accounts, each holding the 64 service-protocol connections of its share: the print client is
// still answered, and so is the HTTP daemon.
TEST_F(ServiceLimitsTest, NineAccountsWithinTheirSharesLeaveRoomForTheOthers) {
  int http = FreePort();
  SetServiceSetting("TrovanelMobileServerHTTPDListenAddr", "127.0.0.1:" + std::to_string(http));
  SetModuleInstalled("TrovanelMobileInstalled");
  StartService(SoftDescriptorLimit(1024));
  ASSERT_TRUE(m_service.WaitForPort(http)) << m_service.Output();
  std::vector<std::unique_ptr<IdlePeers>> accounts;
  for (unsigned uid = 60001; uid <= 60009; ++uid) accounts.push_back(std::make_unique<IdlePeers>(m_ports.svc, 64, 15, uid));
  for (const auto& account : accounts) ASSERT_TRUE(account->WaitHeld());
  EXPECT_EQ(ProbeService(m_ports.svc), "answered");
  ProgramRun page = RunProgram({"curl", "-s", "-o", "/dev/null", "-m", "60", "-w", "%{http_code}",
                                "http://127.0.0.1:" + std::to_string(http) + "/"});
  EXPECT_NE(page.output, "000") << m_service.Output();
  for (const auto& account : accounts) EXPECT_EQ(account->Result(), "held 64 closed 0\n");
  ExpectCleanEnd();
}

// A hard limit of 1,024 open files with the HTTP daemon and the raw port on: the budgets are cut (113,
// 113 and 29 connections) and each source's share with them, so two accounts holding all the idle
// connections they can leave room for a third account.
TEST_F(ServiceLimitsTest, SharesAreCutWithTheBudgets) {
  int http = FreePort(), raw = FreePort();
  SetServiceSetting("TrovanelMobileServerHTTPDListenAddr", "127.0.0.1:" + std::to_string(http));
  SetServiceSetting("TrovanelSvcLPDActivated", 1u);
  SetServiceSetting("TrovanelSvcLPDListenAddr", "127.0.0.1:" + std::to_string(raw));
  SetModuleInstalled("TrovanelMobileInstalled");
  SetModuleInstalled("TrovanelDInstalled");
  StartService({"prlimit", "--nofile=1024:1024", "--"});
  IdlePeers first(m_ports.svc, 64, 10, 60001), second(m_ports.svc, 64, 10, 60002);
  ASSERT_TRUE(first.WaitHeld() && second.WaitHeld());
  ProgramRun third = RunProgram({"setpriv", "--reuid=60003", "--regid=60003", "--clear-groups", "/usr/bin/python3",
                                 SourcePath("service/program/tests/peer/idle_peers.py"), "probe", "127.0.0.1",
                                 std::to_string(m_ports.svc)});
  EXPECT_EQ(third.output, "answered\n");
  EXPECT_EQ(first.Result(), "held 64 closed 57\n");
  EXPECT_EQ(second.Result(), "held 64 closed 57\n");
  for (const char* cut : {"TrovanelSvcMaxConnections: a source's share of 64 connections cut to 7 with it",
                          "TrovanelSvcHTTPDMaxConnections: a source's share of 64 connections cut to 7 with it",
                          "The raw port: a source's share of 64 connections cut to 7 with it"}) {
    EXPECT_NE(Log().find(cut), std::string::npos) << cut;
  }
  ExpectCleanEnd();
}

}  // namespace
