// The print-server part of a running TrovanelSvc: PDF jobs of command 90 printed by the service's PDF
// thread (a recorder program as the print command), jobs that survive a SIGKILL, and the raw print port
// started by the service.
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

template <typename Condition>
bool WaitFor(Condition condition, double seconds = 30) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class PrintServerTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                   nullptr);
    DWORD on = 1;
    RegSetValueEx(key, "TrovanelDInstalled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof(on));
    RegCloseKey(key);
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
  ASSERT_TRUE(WaitFor([this] { return Lines(Record()) >= 3; })) << Logged(service, m_logs);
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
    ASSERT_TRUE(WaitFor([this] { return Lines(ReadFileBytes(m_root / "pids")) == 1; })) << killed.Output();
    kill(killed.Pid(), SIGKILL);
    kill(std::stoi(ReadFileBytes(m_root / "pids")), SIGKILL);
  }
  WriteFile(gate, "");
  ServiceProcess restarted;
  StartService(restarted);
  ASSERT_TRUE(WaitFor([this] { return Lines(Record()) >= 2; })) << Logged(restarted, m_logs);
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
    ASSERT_TRUE(WaitFor([&] {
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
  ASSERT_TRUE(WaitFor([this] { return Lines(Record()) >= 1; })) << Logged(restarted, m_logs);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(waiting + "|Q|\n", Record()) << "the stuck job is not printed again";
}

TEST_F(PrintServerTest, RawPortStartedByTheServiceMakesOneJobOfTheStream) {
  int rawPort = FreePort();
  SetServiceSetting("TrovanelSvcLPDActivated", 1u);
  SetServiceSetting("TrovanelSvcLPDListenAddr", "127.0.0.1:" + std::to_string(rawPort));
  SetServiceSetting("TrovanelSvcLPDRedirectPrinter", "Q");
  ServiceProcess service;
  StartService(service);
  // A probe connection would be a job of its own (an empty one, which could end after the real one).
  ASSERT_TRUE(WaitFor([&] { return service.Output().find("'LPD socket' now listening on tcp:") != std::string::npos; }))
      << service.Output();
  std::string bytes = SomeBytes(1000000);
  int peer = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(rawPort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address));
  for (size_t at = 0; at < bytes.size();) {
    ssize_t sent = send(peer, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    ASSERT_GT(sent, 0);
    at += static_cast<size_t>(sent);
  }
  close(peer);
  std::string printed;
  ASSERT_TRUE(WaitFor([&] { return (printed = ReadFileBytes(m_root / "q.prn")).size() >= bytes.size(); }))
      << Logged(service, m_logs);
  CString sentHash, printedHash;
  CMD5Hash().HashBuffer(bytes.data(), bytes.size(), sentHash);
  CMD5Hash().HashBuffer(printed.data(), printed.size(), printedHash);
  EXPECT_EQ(printedHash, sentHash);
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
    ASSERT_TRUE(WaitFor([&] { return hosts() == announced; }, 20)) << Logged(sender, m_logs);
    double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - ready).count();
    EXPECT_GT(after, 1.5) << "the first pass is due 3 s after the thread's start";
    EXPECT_LT(after, 10.0);
    std::string log;
    ASSERT_TRUE(WaitFor([&] {
      log = Logged(sender, m_logs);
      return log.find("TrovanelDIdent : next sending for identification : ") != std::string::npos;
    }));
    EXPECT_NE(log.find("TrovanelDIdent : attached port for 'Branch-7' is 'TVH001'"), std::string::npos) << log;
    // The next pass is due 300 s after the first one.
    std::string marker = "next sending for identification : ";
    tm next{};
    ASSERT_TRUE(strptime(log.substr(log.find(marker) + marker.size(), 19).c_str(), "%Y/%m/%d %H:%M:%S", &next));
    next.tm_isdst = -1;
    double ahead = difftime(mktime(&next), time(nullptr));
    EXPECT_GT(ahead, 280);
    EXPECT_LE(ahead, 301);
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
  ASSERT_TRUE(WaitFor([&] { return !listed().empty(); }, 20)) << Logged(unknown, m_logs);
  EXPECT_EQ("Branch-9!" + announced, listed());
  EXPECT_EQ(announced, hosts());
}

}  // namespace
