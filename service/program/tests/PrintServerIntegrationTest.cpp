// The print-server part of a running TrovanelSvc: PDF jobs of command 90 printed by the service's PDF
// thread (a recorder program as the print command), jobs that survive a SIGKILL, the raw print port
// started by the service (and one account's idle connections there), and the order of the start-up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "commonlibcpp/base/MD5Hash.h"
#include "commonlibcpp/base/Registry.h"
#include "platform/Registry.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/SpoolerFixture.h"
#include "platform/tests/WaitUntil.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/settings/Settings.h"
#include "service/program/tests/support/ServiceProcess.h"

namespace {

void WriteFile(const std::string& path, const std::string& text, std::filesystem::perms mode = {}) {
  std::ofstream(path, std::ios::binary) << text;
  if (mode != std::filesystem::perms{}) std::filesystem::permissions(path, mode);
}

// Everything the service logged so far: its console output and the files of its log folder.
std::string Logged(const ServiceProcess& service, const std::string& logFolder) {
  std::string text = service.Output();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(logFolder, ignored)) {
    text += ReadFileBytes(entry.path());
  }
  return text;
}

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class PrintServerTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    SetModuleInstalled("TrovanelDInstalled");
    m_ports = ConfigureServicePorts();
    AddLocalPort(m_root / "q.prn");
    AddTestPrinter("Q", m_root / "q.prn");
    std::filesystem::create_directories(m_work);
    // Each run adds one line, its arguments each followed by '|'; with a gate file named, it first
    // notes its pid and waits for the gate.
    WriteFile(m_recorder,
              "#!/bin/sh\nif [ -n \"$3\" ]; then echo $$ >> " + m_root / "pids" +
                  "; while [ ! -e \"$3\" ]; do sleep 0.05; done; fi\nprintf '%s|%s|\\n' \"$1\" \"$2\" >> " + m_record +
                  "\n",
              std::filesystem::perms(0755));
  }
  void StartService(ServiceProcess& service) {
    service.Start({"-c"});
    ASSERT_TRUE(service.WaitForPort(m_ports.svc)) << service.Output();
  }
  std::string Client(const std::vector<std::string>& steps) {
    ProgramRun run = RunClient(m_ports.svc, steps);
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
  }
  std::string Pdf(const std::string& name) {
    WriteFile(m_work + "/" + name, "%PDF-1.4 " + name);
    return m_work + "/" + name;
  }
  std::string Record() const { return ReadFileBytes(m_record); }

  ServicePorts m_ports;
  std::string m_work = m_root / "var/lib/trovanel/TrovanelSvcWorkDir";
  std::string m_logs = m_root / "var/log/trovanel/TrovanelSvcLogDir";
  std::string m_recorder = m_root / "recorder.sh";
  std::string m_record = m_root / "record.txt";
};

TEST_F(PrintServerTest, Command90PrintsFilesOfTheWorkFolderOnKnownPrintersOnly) {
  SetServiceSetting("TrovanelSvcPDFReaderCommandLine", m_recorder + " %1 %2");
  std::string a = Pdf("a.pdf"), b = Pdf("b.pdf"), last = Pdf("last.pdf");
  std::string outside = m_root / "outside.pdf";
  WriteFile(outside, "%PDF-1.4 outside");
  ServiceProcess service;
  StartService(service);
  std::string lines = Client({"call", "90", "%TROVANELSVCWORKDIR%/a.pdf*Q*2*bob", "--", "call", "90", b + "*Q*1",
                              "--", "call", "90", outside + "*Q*1*bob", "--", "call", "90", a + "*NoSuchPrinter*1*bob",
                              "--", "call", "90", last + "*Q*1*bob"});
  EXPECT_EQ(lines, "call 1 \ncall 1 \ncall 1 \ncall 1 \ncall 1 \n");
  ASSERT_TRUE(WaitUntil([this] { return Lines(Record()) >= 3; })) << Logged(service, m_logs);
  EXPECT_EQ(Record(), a + "|Q|\n" + a + "|Q|\n" + last + "|Q|\n") << "two copies of a, nothing of the refused jobs";
  std::string log = Logged(service, m_logs);
  EXPECT_NE(log.find("PrintPDF : Unable to print job [" + b + "*Q*1]. UserName is missing in query"),
            std::string::npos)
      << log;
}

TEST_F(PrintServerTest, JobsWaitingWhenTheServiceIsKilledPrintOnceEachAfterTheRestart) {
  std::string gate = m_root / "gate";
  SetServiceSetting("TrovanelSvcPDFReaderCommandLine", m_recorder + " %1 %2 " + gate);
  std::string first = Pdf("first.pdf"), second = Pdf("second.pdf");
  {
    ServiceProcess killed;
    StartService(killed);
    EXPECT_EQ(Client({"call", "90", first + "*Q*1*bob", "--", "call", "90", second + "*Q*1*bob"}),
              "call 1 \ncall 1 \n");
    // The first job's command runs (and waits at the gate), the second waits in the queue.
    ASSERT_TRUE(WaitUntil([this] { return Lines(ReadFileBytes(m_root / "pids")) == 1; })) << killed.Output();
    kill(killed.Pid(), SIGKILL);
    kill(std::stoi(ReadFileBytes(m_root / "pids")), SIGKILL);
  }
  WriteFile(gate, "");
  ServiceProcess restarted;
  StartService(restarted);
  ASSERT_TRUE(WaitUntil([this] { return Lines(Record()) >= 2; })) << Logged(restarted, m_logs);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(Record(), first + "|Q|\n" + second + "|Q|\n");
}

TEST_F(PrintServerTest, AStuckPrintCommandSavesTheQueuedJobsWithoutItselfAndTheConsoleOnlyWarns) {
  std::string gate = m_root / "gate";
  SetServiceSetting("TrovanelSvcPDFReaderCommandLine", m_recorder + " %1 %2 " + gate);
  SetServiceSetting("TrovanelSvcPrintPDFAutoRestartTimeOut", 1u);
  std::string stuck = Pdf("stuck.pdf"), waiting = Pdf("waiting.pdf");
  {
    ServiceProcess service;
    StartService(service);
    EXPECT_EQ(Client({"call", "90", stuck + "*Q*1*bob", "--", "call", "90", waiting + "*Q*1*bob"}),
              "call 1 \ncall 1 \n");
    std::string log;
    ASSERT_TRUE(WaitUntil([&] {
      log = Logged(service, m_logs);
      return log.find("AutoRestart script won't be executed as Console mode is running") != std::string::npos;
    })) << log;
    EXPECT_NE(log.find("PDF printing got stuck for more than 1 seconds ("), std::string::npos) << log;
    EXPECT_EQ(waiting + "*Q*1*bob\r\n", ReadFileBytes(m_work + "/Trovanel-pdf-jobs.dat"));
    kill(service.Pid(), SIGKILL);
    kill(std::stoi(ReadFileBytes(m_root / "pids")), SIGKILL);
  }
  WriteFile(gate, "");
  ServiceProcess restarted;
  StartService(restarted);
  ASSERT_TRUE(WaitUntil([this] { return Lines(Record()) >= 1; })) << Logged(restarted, m_logs);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(waiting + "|Q|\n", Record()) << "the stuck job is not printed again";
}

// The bytes, sent to the port of 127.0.0.1, then the connection closed.
void SendAndClose(int port, const std::string& bytes) {
  int peer = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address));
  for (size_t at = 0; at < bytes.size();) {
    ssize_t sent = send(peer, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    ASSERT_GT(sent, 0);
    at += static_cast<size_t>(sent);
  }
  close(peer);
}

std::string Md5(const std::string& bytes) {
  CString hash;
  CMD5Hash().HashBuffer(bytes.data(), bytes.size(), hash);
  return hash.GetString();
}

class RawPortTest : public PrintServerTest {
 protected:
  void SetUp() override {
    PrintServerTest::SetUp();
    SetServiceSetting("TrovanelSvcLPDActivated", 1u);
    SetServiceSetting("TrovanelSvcLPDListenAddr", "127.0.0.1:" + std::to_string(m_rawPort));
    SetServiceSetting("TrovanelSvcLPDRedirectPrinter", "Q");
  }
  // A probe connection would be a job of its own (an empty one, which could end after the real one).
  void StartService(ServiceProcess& service, const std::vector<std::string>& wrapper = {}) {
    service.Start({"-c"}, {}, wrapper);
    ASSERT_TRUE(service.WaitForPort(m_ports.svc)) << service.Output();
    ASSERT_TRUE(WaitUntil([&] { return service.Output().find("'LPD socket' now listening on tcp:") != std::string::npos; }))
        << service.Output();
  }
  // The job printed whole into the Local Port file.
  void ExpectPrinted(const ServiceProcess& service, const std::string& bytes) {
    std::string printed;
    ASSERT_TRUE(WaitUntil([&] { return (printed = ReadFileBytes(m_root / "q.prn")).size() >= bytes.size(); }))
        << Logged(service, m_logs);
    EXPECT_EQ(Md5(printed), Md5(bytes));
  }

  int m_rawPort = FreePort();
};

// One job of the stream; a connection closed before its first byte (a port check) makes none and
// leaves the job printed before it alone.
TEST_F(RawPortTest, TheServiceMakesOneJobOfTheStreamAndNoneOfAnEmptyConnection) {
  ServiceProcess service;
  StartService(service);
  std::string bytes = SomeBytes(1000000);
  SendAndClose(m_rawPort, bytes);
  ExpectPrinted(service, bytes);
  SendAndClose(m_rawPort, "");
  ASSERT_TRUE(WaitUntil([&] {
    return Logged(service, m_logs).find("LPD: connection closed before any data, no job is made") != std::string::npos;
  })) << Logged(service, m_logs);
  EXPECT_EQ(Md5(ReadFileBytes(m_root / "q.prn")), Md5(bytes));
}

// A client of localhost tries ::1 first (as one does where the name has both addresses): its job prints,
// and another account that tries to listen there gets nothing (it took [::1]:9100 and the job before,
// and nothing printed).
TEST_F(RawPortTest, AJobToLocalhostOverIPv6PrintsAndNoOtherAccountGetsIt) {
  ServiceProcess service;
  StartService(service);
  OtherAccountCapture squatter("::1", m_rawPort);
  EXPECT_EQ(squatter.Bind(), "refused");
  ProgramRun sent = RunProgram({"/usr/bin/python3", SourcePath("service/program/tests/peer/idle_peers.py"), "send",
                                "::1,127.0.0.1", std::to_string(m_rawPort), "the job to localhost"});
  EXPECT_EQ(sent.output, "sent\n");
  ExpectPrinted(service, "the job to localhost");
  EXPECT_EQ(squatter.Captured(), "");
  // Served on ::1, known by its account.
  EXPECT_NE(Logged(service, m_logs).find("::1:"), std::string::npos) << Logged(service, m_logs);
}

// One account holds 1,100 raw connections that send nothing, under a soft limit of 1,024 open files:
// beyond its share they are closed at once, the others after the first-byte time-out, and another
// peer's job prints meanwhile; the run ends cleanly.
TEST_F(RawPortTest, AnAccountHoldingIdleConnectionsStopsNoOtherJob) {
  SetServiceSetting("TrovanelSvcHTTPDFirstByteTimeout", 2u);
  ServiceProcess service;
  StartService(service, SoftDescriptorLimit(1024));
  IdlePeers idle(m_rawPort, 1100, 10, 65534);
  ASSERT_TRUE(idle.WaitHeld());
  std::string bytes = SomeBytes(200000);
  SendAndClose(m_rawPort, bytes);
  ExpectPrinted(service, bytes);
  EXPECT_EQ(idle.Result(), "held 1100 closed 1100\n") << Logged(service, m_logs);
  std::string log = Logged(service, m_logs);
  EXPECT_NE(log.find("uid 65534 has 64 connections already: connection "), std::string::npos);
  EXPECT_NE(log.find("LPD: no data within 2 seconds, the connection is closed without a job"), std::string::npos);
  EXPECT_GT(service.Stop(), 0.0);
  EXPECT_EQ(service.ExitStatus(), 0) << service.Output();
}

// Every module on: the threads are numbered in their start order (printing, archive, identification,
// port checks), and the listeners open in theirs (raw port, HTTP, discovery, service protocol).
TEST_F(RawPortTest, TheStartUpFollowsItsOrderWithEveryModuleOn) {
  SetModuleInstalled("TrovanelArchiveInstalled");
  SetModuleInstalled("TrovanelMobileInstalled");
  SetServiceSetting("TrovanelMobileServerHTTPDListenAddr", "127.0.0.1:" + std::to_string(FreePort()));
  SetServiceSetting("TrovanelSvcTrovanelDIdentActivated", 1u);
  SetServiceSetting("TrovanelSvcTrovanelMonCheckingActivated", 1u);
  ServiceProcess service;
  StartService(service);
  const char* const threads[] = {"[1] Starting printing thread...", "[2] Starting archive thread...",
                                 "[3] Starting TrovanelD Identifier thread...", "[4] Starting TrovanelMon checker thread..."};
  for (const char* line : threads) {
    EXPECT_TRUE(WaitUntil([&] { return Logged(service, m_logs).find(line) != std::string::npos; })) << line;
  }
  // The last step's line comes a moment after the service-protocol listener accepts.
  ASSERT_TRUE(WaitUntil([&] {
    return Logged(service, m_logs).find("Starting main loop and waiting for events...") != std::string::npos;
  }));
  const char* const steps[] = {"[0] Starting main thread...", "Archiving is enabled.",
                               "Creating listening socket 'LPD socket'", "Creating listening socket 'HTTPD socket'",
                               "Creating listening socket 'DiscoverD socket'", "Creating listening socket 'TrovanelD socket'",
                               "Starting main loop and waiting for events..."};
  std::string log = ReadFileBytes(m_logs + "/TrovanelSvc.log");
  size_t at = 0;
  for (const char* step : steps) {
    size_t found = log.find(step, at);
    ASSERT_NE(found, std::string::npos) << step << "\n" << log;
    at = found;
  }
}

// A second print service in a root of its own (inside the test's root), which the first announces
// itself to: its settings are written and read with the environment pointing at its root.
class SecondService {
 public:
  explicit SecondService(const std::string& root) : m_root(root) {
    std::filesystem::create_directories(m_root + "/home");
  }
  template <typename Work>
  auto InRoot(Work work) {
    ScopedEnv root("TROVANEL_ROOT", m_root.c_str()), home("HOME", (m_root + "/home").c_str());
    return work();
  }
  ServicePorts Start() {
    return InRoot([this] {
      ServicePorts ports = ConfigureServicePorts();
      m_service.Start({"-c"});
      EXPECT_TRUE(m_service.WaitForPort(ports.svc)) << m_service.Output();
      return ports;
    });
  }

 private:
  std::string m_root;
  ServiceProcess m_service;
};

TEST_F(PrintServerTest, IdentificationAttachesTheAddressAtASecondServiceAndListsAnUnknownIdentifier) {
  SecondService second(m_root / "second");
  second.InRoot([] {
    return CPortConfig::WriteToRegistry("TVH001", 5, "", FALSE, FALSE, FALSE, "", "", FALSE, 0, TRUE, "Branch-7", FALSE);
  });
  ServicePorts server = second.Start();
  ClosedPort closedPort;
  int closed = closedPort.Port();
  SetServiceSetting("TrovanelSvcTrovanelDIdentActivated", 1u);
  SetServiceSetting("TrovanelSvcTrovanelSHost", "127.0.0.1:" + std::to_string(server.svc) + ",,127.0.0.1:" +
                                                    std::to_string(closed));
  SetServiceSetting("TrovanelSvcTrovanelDIdentifier", "%TROVANEL_TEST_BRANCH%");
  auto hosts = [&second] {
    return second.InRoot([] {
      CRegistry key(HKEY_LOCAL_MACHINE, CPortConfig::PortRegistryPath(TROVANEL_MONITOR_NAME, "TVH001"), nullptr,
                    KEY_READ);
      CString list;
      if (key.Open(FALSE)) key.QueryValue("DynamicHostsList", list);
      return std::string(list.GetString());
    });
  };
  std::string announced = "127.0.0.1:" + std::to_string(m_ports.svc);
  {
    ServiceProcess sender;
    sender.Start({"-c"}, {"TROVANEL_TEST_BRANCH=Branch-7"});
    ASSERT_TRUE(sender.WaitForPort(m_ports.svc)) << sender.Output();
    auto ready = std::chrono::steady_clock::now();
    time_t readyTime = time(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return hosts() == announced; })) << Logged(sender, m_logs);
    double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - ready).count();
    EXPECT_GT(after, 1.5) << "the first pass is due 3 s after the thread's start";
    std::string log;
    ASSERT_TRUE(WaitUntil([&] {
      log = Logged(sender, m_logs);
      return log.find("TrovanelDIdent : next sending for identification : ") != std::string::npos;
    }));
    EXPECT_NE(log.find("TrovanelDIdent : attached port for 'Branch-7' is 'TVH001'"), std::string::npos) << log;
    // The next pass is due 300 s after the first one, which came after the port was ready.
    std::string marker = "next sending for identification : ";
    tm next{};
    ASSERT_TRUE(strptime(log.substr(log.find(marker) + marker.size(), 19).c_str(), "%Y/%m/%d %H:%M:%S", &next));
    next.tm_isdst = -1;
    EXPECT_GE(difftime(mktime(&next), readyTime), 300);
    EXPECT_LE(difftime(mktime(&next), time(nullptr)), 301);
    EXPECT_NE(log.find("with identifier 'Branch-7'[%TROVANEL_TEST_BRANCH%] (Local listening: 127.0.0.1:" +
                       std::to_string(m_ports.svc) + ")"),
              std::string::npos)
        << log;
    // The empty item is skipped; the unreachable third one keeps its position.
    EXPECT_NE(log.find("Sending TrovanelD Ident to '127.0.0.1:" + std::to_string(closed) + "'(host:3)"),
              std::string::npos);
    EXPECT_NE(log.find("TrovanelDIdent : unable to connect to '127.0.0.1:" + std::to_string(closed) + "'"),
              std::string::npos);
  }
  ServiceProcess unknown;
  unknown.Start({"-c"}, {"TROVANEL_TEST_BRANCH=Branch-9"});
  ASSERT_TRUE(unknown.WaitForPort(m_ports.svc)) << unknown.Output();
  auto listed = [&second] { return second.InRoot([] { return std::string(RegGetHKLMTrovanelSvcHalqordUnknownIdent()); }); };
  ASSERT_TRUE(WaitUntil([&] { return !listed().empty(); })) << Logged(unknown, m_logs);
  EXPECT_EQ("Branch-9!" + announced, listed());
  EXPECT_EQ(announced, hosts());
}

}  // namespace
