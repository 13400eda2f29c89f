// The peer policy of a running TrovanelSvc, asked by the independent Python client: from a second
// account on loopback (the client drops to nobody), from other hosts (a second network namespace of the
// test, linked by a veth pair), from another address of the service's host, and from root on loopback. Every refusal
// answers its text and changes nothing; what the peer may ask is still served. A stranger's log-on
// guesses hold the stranger only.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commonlibcpp/base/MD5Hash.h"
#include "platform/Registry.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/SpoolerFixture.h"
#include "platform/tests/WaitUntil.h"
#include "productcommon/common/ArchiveFileInfos.h"
#include "productcommon/settings/Settings.h"
#include "service/program/tests/support/ServiceProcess.h"

namespace {

const char kNobody[] = "65534";

std::string Md5Hex(const std::string& bytes) {
  CString text;
  CMD5Hash().HashBuffer(bytes.data(), bytes.size(), text);
  text.MakeLower();
  return text.GetString();
}

// The client's lines, JSON replies without their layout (the client shows a line break as \\n).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("call 1 {", 0) == 0) {
      for (size_t at; (at = line.find("\\n")) != std::string::npos;) line.erase(at, 2);
      std::erase(line, '\t');
    }
    lines.push_back(line);
  }
  return lines;
}

// The client of the framed protocol under another account (Debian's python: pyenv's lives in root's home).
ProgramRun RunClientAs(const char* uid, int port, const std::vector<std::string>& steps,
                       const std::string& host = "127.0.0.1", const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv{"setpriv",        std::string("--reuid=") + uid,
                                std::string("--regid=") + uid, "--clear-groups",
                                "/usr/bin/python3", SourcePath("service/program/tests/peer/sockz_client.py"),
                                host,             std::to_string(port)};
  argv.insert(argv.end(), steps.begin(), steps.end());
  return RunProgram(argv, env);
}

std::string SetValueRequest(const std::string& name) {
  return "{\"command\":\"setRegistryValue\",\"key\":-2147483646,\"subKey\":\"Software\\\\Brevok\\\\Trovanel\","
         "\"valueType\":1,\"valueName\":\"" + name + "\",\"value\":\"written\"}";
}

const char kWriteRefused[] = "call 1 {\"result\":false,\"msg\":\"Access denied: settings are written for administrators only\"}";
const char kStopRefused[] = "call 0 Access denied: stopping the service needs an administrator";
const char kExecuteRefused[] = "call 0 Access denied: running a command needs an administrator";

class PeerPolicyServiceTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    AddLocalPort(Printed());
    AddTestPrinter("Shared", Printed());
  }
  void StartService(const std::string& listen = "127.0.0.1") {
    m_ports = ConfigureServicePorts(listen);
    m_service.Start({"-c"});
    ASSERT_TRUE(m_service.WaitForPort(m_ports.svc)) << m_service.Output();
    std::filesystem::create_directories(Work());
    std::ofstream(Outside()) << "outside";
    std::ofstream(Work() + "/roots.txt") << "root's";
  }
  std::string Work() const { return m_root / "var/lib/trovanel/TrovanelSvcWorkDir"; }
  std::string Printed() const { return m_root / "printed.prn"; }
  std::string Outside() const { return m_root / "outside.txt"; }
  std::string Marker() const { return m_root / "executed"; }
  // The requests every peer that is no administrator gets refused, in order, each on the same connection.
  std::vector<std::string> RefusedSteps() const {
    return {"call", "11", Outside(), "--", "call", "18", Outside(), "--", "call", "70", "touch " + Marker() + "|/",
            "--", "call", "8", "1|0", "--", "call", "501", SetValueRequest("PolicyProbe"), "--", "call", "30",
            "Shared|root", "--", "call", "11", Work() + "/roots.txt", "--", "call", "18", Work() + "/roots.txt", "--",
            "call", "9"};
  }
  // The answers to RefusedSteps: each refusal's text, then the version.
  static void ExpectRefused(const ProgramRun& run) {
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> lines = Lines(run.output);
    ASSERT_EQ(lines.size(), 9u) << run.output;
    const char* const refusals[] = {
        "call 0 Access denied: path outside the service folders",
        "call 0 Access denied: path outside the service folders",
        kExecuteRefused,
        kStopRefused,
        kWriteRefused,
        "call 0 Access denied: printing for 'root' needs an administrator or a print peer",
        "call 0 Access denied: the file belongs to another account",
        "call 0 Access denied: the file belongs to another account",
    };
    for (size_t i = 0; i < std::size(refusals); ++i) EXPECT_EQ(lines[i], refusals[i]) << "request " << i;
    EXPECT_EQ(lines[8].rfind("call 1 4.7.0220|", 0), 0u) << lines[8];
  }
  // Nothing the refused requests asked for happened, and the service runs on.
  void ExpectNothingChanged() {
    EXPECT_EQ(ReadFileBytes(Outside()), "outside");
    EXPECT_EQ(ReadFileBytes(Work() + "/roots.txt"), "root's");
    EXPECT_FALSE(std::filesystem::exists(Marker()));
    EXPECT_FALSE(std::filesystem::exists(Printed()));
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel", 0, KEY_READ, &key) == ERROR_SUCCESS) {
      EXPECT_NE(RegQueryValueEx(key, "PolicyProbe", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
      RegCloseKey(key);
    }
    EXPECT_TRUE(m_service.WaitForPort(m_ports.svc));
  }
  std::string PrintedBytes(size_t size) const {
    std::string printed;
    WaitUntil([&] { return (printed = ReadFileBytes(Printed())).size() >= size; });
    return printed;
  }
  // The Warn lines of the refusals name the peer.
  std::string ServiceLog() const {
    return ReadFileBytes(m_root / "var/log/trovanel/TrovanelSvcLogDir/TrovanelSvc.log");
  }
  // The log holds the text (its lines come a moment after what they say).
  bool LogHolds(const std::string& text) const {
    return WaitUntil([&] { return ServiceLog().find(text) != std::string::npos; });
  }

  ServicePorts m_ports;
  ServiceProcess m_service;
};

TEST_F(PeerPolicyServiceTest, ASecondAccountOnLoopbackIsRefusedWhatIsNotItsOwn) {
  StartService();
  ProgramRun run = RunClientAs(kNobody, m_ports.svc, RefusedSteps());
  ExpectRefused(run);
  ExpectNothingChanged();
  EXPECT_NE(ServiceLog().find("refused to 127.0.0.1:"), std::string::npos);
  EXPECT_NE(ServiceLog().find("(uid 65534 nobody): Access denied: running a command needs an administrator"),
            std::string::npos);

  // Its own files and its own prints are served: a file made for it is its account's.
  run = RunClientAs(kNobody, m_ports.svc,
                    {"roundtrip", Work() + "/mine.bin", "300000", "--", "rawprint", "Shared", "nobody", "200000", "--",
                     "call", "11", Work() + "/mine.bin", "--", "call", "12"});
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 4u) << run.output;
  EXPECT_EQ(lines[0], "roundtrip 300000 262144 True 0:a file is already opened");
  EXPECT_EQ(lines[1].substr(lines[1].rfind(' ') + 1), "1:,1:,1:,1:") << lines[1];
  EXPECT_EQ(lines[2], "call 1 ");
  struct stat info {};
  ASSERT_EQ(stat((Work() + "/mine.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(Md5Hex(PrintedBytes(200000)), lines[1].substr(9, 32));
}

// nobody puts a FIFO at the name of a Local Port in its own folder (the port's jobs are written with its
// rights). Every job to that printer, nobody's and root's, fails at once with its reason instead of
// holding a service thread in open() without end; root's job to another printer prints meanwhile, and the
// stop ends the service.
TEST_F(PeerPolicyServiceTest, AFifoAtALocalPortsNameFailsItsJobsAndHoldsNoThread) {
  ASSERT_EQ(chmod(m_root.Path().c_str(), 0711), 0);
  std::string folder = m_root / "nobody", fifo = folder + "/fifo.prn";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  AddLocalPort(fifo);
  AddTestPrinter("Fifo", fifo);
  ASSERT_EQ(RunProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "mkfifo", fifo}).status, 0);
  StartService();
  std::vector<std::string> steps;
  for (int job = 0; job < 9; ++job) steps.insert(steps.end(), {"rawprint", "Fifo", "nobody", "1000", "--"});
  steps.pop_back();
  ProgramRun nobodys;
  std::thread jobs([&] { nobodys = RunClientAs(kNobody, m_ports.svc, steps); });
  ProgramRun roots =
      RunClient(m_ports.svc, {"rawprint", "Fifo", "root", "1000", "--", "rawprint", "Shared", "root", "200000"});
  jobs.join();
  ASSERT_EQ(nobodys.status, 0) << nobodys.output;
  ASSERT_EQ(roots.status, 0) << roots.output;
  std::vector<std::string> failed = Lines(nobodys.output), printed = Lines(roots.output);
  ASSERT_EQ(failed.size(), 9u) << nobodys.output;
  ASSERT_EQ(printed.size(), 2u) << roots.output;
  failed.push_back(printed[0]);
  const char reason[] = ",0:unable to end doc win printer (EndDocPrinter: Access is denied. (5/00000005h)),";
  for (const std::string& line : failed) EXPECT_NE(line.find(reason), std::string::npos) << line;
  EXPECT_EQ(printed[1].substr(printed[1].rfind(' ') + 1), "1:,1:,1:,1:") << printed[1];
  EXPECT_EQ(Md5Hex(PrintedBytes(200000)), printed[1].substr(9, 32));
  EXPECT_TRUE(LogHolds("ServerMode/EndDocPrinter (unable to end doc win printer (EndDocPrinter: Access is denied."));
  EXPECT_GE(m_service.Stop(), 0.0) << "the stop hangs";
  EXPECT_EQ(m_service.ExitStatus(), 0);
}

// Peers that close as soon as their requests are sent, while the service is stopped: it accepts them
// after their sockets have closed, when the kernel names no owner (it says uid 0) for them.
TEST_F(PeerPolicyServiceTest, APeerThatClosedAtOnceIsNobody) {
  StartService();
  for (int round = 0; round < 4; ++round) {
    ASSERT_EQ(kill(m_service.Pid(), SIGSTOP), 0);
    std::vector<std::string> ports;
    // Within the listener's backlog, so that each connection is made while the service sleeps.
    for (int i = 0; i < 5; ++i) {
      ProgramRun run = RunClientAs(kNobody, m_ports.svc,
                                   {"port", "--", "send", "70", "touch " + Marker() + "|/", "--", "send", "8", "1|0",
                                    "--", "send", "501", SetValueRequest("PolicyProbe")});
      ASSERT_EQ(run.status, 0) << run.output;
      ports.push_back(run.output.substr(5, run.output.find('\n') - 5));
    }
    ASSERT_EQ(kill(m_service.Pid(), SIGCONT), 0);
    for (const std::string& port : ports) {
      std::string refused = "refused to 127.0.0.1:" + port + ": " + (kExecuteRefused + 7);
      std::string ended = "Ending TrovanelD thread - disconnection: local:127.0.0.1:" + std::to_string(m_ports.svc) +
                          " remote:127.0.0.1:" + port;
      ASSERT_TRUE(LogHolds(ended)) << port << "\n" << ServiceLog();
      EXPECT_NE(ServiceLog().find(refused), std::string::npos) << refused;
    }
  }
  ExpectNothingChanged();
}

TEST_F(PeerPolicyServiceTest, LinksArchivedDocumentsAndNetworkPrintersForASecondAccount) {
  StartService();
  // A link in the work folder is followed before the check.
  std::filesystem::create_symlink(Outside(), Work() + "/escape.txt");
  // An archived document of its own is read, never rewritten.
  std::string archive = m_root / "archive";
  std::filesystem::create_directories(archive);
  ASSERT_TRUE(RegSetHKLMTrovanelArcArchiveDir(archive.c_str()));
  std::ofstream(archive + "/doc.pdf") << "archived";
  ASSERT_EQ(chown((archive + "/doc.pdf").c_str(), 65534, 65534), 0);
  // A network printer only at the address of one of the service's printer ports.
  int known = 0;
  int listener = ListenOnLoopback(known);
  AddTcpPort("IP_known", "127.0.0.1", static_cast<DWORD>(known));
  std::string unknown = "127.0.0.1:" + std::to_string(FreePort());
  ProgramRun run = RunClientAs(kNobody, m_ports.svc,
                               {"call", "11", Work() + "/escape.txt", "--", "call", "10", archive + "/doc.pdf", "--",
                                "call", "11", archive + "/doc.pdf", "--", "call", "14", "--", "call", "12", "--",
                                "call", "40", unknown, "--", "call", "40", "127.0.0.1:" + std::to_string(known), "--",
                                "call", "41"});
  close(listener);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            "call 0 Access denied: path outside the service folders\n"
            "call 0 Access denied: an archived document is never rewritten\n"
            "call 1 \ncall 1 archived\ncall 1 \n"
            "call 0 Access denied: '" + unknown + "' is no printer port of this service\n"
            "call 1 \ncall 1 \n");
  EXPECT_EQ(ReadFileBytes(archive + "/doc.pdf"), "archived");
}

TEST_F(PeerPolicyServiceTest, ASecondAccountRemovesOnlyThePrintersMadeForIt) {
  std::string office = m_root / "office.prn";
  AddLocalPort(office);
  AddTestPrinter("Accounts", office);
  AddTestPrinter("Boardroom", office);
  StartService();
  const std::string own = "Trovanel-LocalHP (on host1) in session 3", ownPort = "TrovanelPort/nobody/3/host1";
  const std::string create = "nobody|client1|3|host1|LocalHP|Raw Driver|0|||4|0";
  const std::pair<const char*, std::string> calls[] = {
      {"62", "nobody|nobody|Accounts|0|1|1"},
      {"61", "nobody|nobody|3|host1|0|1|" + office + "|1"},
      {"61", "nobody|nobody|3|host1|0|1|TrovanelPort/root/3/host1|0"},
      {"60", "nobody|client1|3|host1|LocalHP|Raw Driver|0|TrovanelPort/root/3/host1||4|0"},
      {"60", create},
      {"61", "nobody|root|3|host1|0|1||1"},
      {"62", "nobody|alice|" + own + "|0|1|1"},
      // One pass: the empty queue is seen empty (a forced removal without a look answers ERROR_BUSY).
      {"62", "nobody|nobody|" + own + "|1|1|0"},
      {"60", create},
      {"61", "nobody|nobody|3|host1|1|1||0"},
  };
  std::vector<std::string> steps;
  for (const auto& [command, text] : calls) steps.insert(steps.end(), {"call", command, text, "--"});
  steps.pop_back();
  ProgramRun run = RunClientAs(kNobody, m_ports.svc, steps);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            "call 0 Access denied: printer 'Accounts' was not made for this account\n"
            "call 0 Access denied: port '" + office + "' was not made for this account\n"
            "call 0 Access denied: port 'TrovanelPort/root/3/host1' was not made for this account\n"
            "call 0 Access denied: port 'TrovanelPort/root/3/host1' is not this account's\n"
            "call 1 " + ownPort + "|" + own + "\n"
            "call 0 Access denied: removing printers for 'root' needs an administrator or a print peer\n"
            "call 0 Access denied: removing printers for 'alice' needs an administrator or a print peer\n"
            "call 1 Printers successfully removed\n"
            "call 1 " + ownPort + "|" + own + "\n"
            "call 1 all printers and associated port successfully removed\n");
  for (const char* printer : {"Accounts", "Boardroom"}) {
    HANDLE handle = nullptr;
    EXPECT_TRUE(OpenPrinter(printer, &handle, nullptr)) << printer;
    if (handle) ClosePrinter(handle);
  }
  // Nothing was saved for another account.
  for (const auto& entry : std::filesystem::directory_iterator(Work()))
    EXPECT_EQ(entry.path().string().find("PrinterConfig.tvc"), std::string::npos) << entry.path();
  EXPECT_NE(ServiceLog().find("(uid 65534 nobody): Access denied: printer 'Accounts' was not made"), std::string::npos);
}

// Command 51's record of nobody's document, naming the archive file.
std::string NobodysRecord(const std::string& file) {
  CArchiveFileInfos record;
  record.SID = "S-1-22-1-65534";
  record.OwnerName = "nobody";
  record.DocumentName = "minutes.pdf";
  record.ArchiveFileName = file.c_str();
  return record.ToText().GetString();
}

// The name part of a 50 reply line ("call 1 <folder>/AR-....zar").
std::string IssuedName(const std::string& line) {
  size_t slash = line.rfind('/');
  return slash == std::string::npos ? line : line.substr(slash + 1, line.size() - slash - 2);
}

TEST_F(PeerPolicyServiceTest, ASecondAccountRecordsOnlyTheArchiveFilesIssuedToIt) {
  std::string archive = m_root / "archive";
  ASSERT_TRUE(RegSetHKLMTrovanelArcArchiveDir(archive.c_str()));
  StartService();
  std::string roots = IssuedName(RunClient(m_ports.svc, {"call", "50", "root"}).output);
  ProgramRun run = RunClientAs(kNobody, m_ports.svc, {"call", "51", NobodysRecord(roots), "--", "call", "50", "nobody"});
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 2u) << run.output;
  EXPECT_EQ(lines[0], "call 0 Access denied: '" + roots + "' was not issued to this account");
  std::string own = IssuedName(lines[1] + "\n");
  ASSERT_EQ(own.rfind("AR-", 0), 0u) << lines[1];
  run = RunClientAs(kNobody, m_ports.svc, {"call", "51", NobodysRecord(own), "--", "call", "51", NobodysRecord(own)});
  EXPECT_EQ(run.output, "call 1 OK\ncall 0 Access denied: '" + own + "' was not issued to this account\n");
  EXPECT_EQ(ReadFileBytes(archive + "/ArchiveFileInfos.afi"), NobodysRecord(own) + "\r\n");
  EXPECT_NE(ServiceLog().find("(uid 65534 nobody): Access denied: '" + roots + "' was not issued"), std::string::npos);
  // Neither folder lists for another account.
  for (const std::string& folder : {archive, Work()}) {
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
}

TEST_F(PeerPolicyServiceTest, ASecondAccountMakesNoFileUnderANameTheServiceKeeps) {
  std::string archive = m_root / "archive";
  ASSERT_TRUE(RegSetHKLMTrovanelArcArchiveDir(archive.c_str()));
  StartService();
  std::filesystem::create_directories(Work() + "/sub");
  std::filesystem::create_directories(archive);
  // A link that points at nothing yet: the name looks free, and what opens it must not follow it.
  std::filesystem::create_symlink(m_root / "created-outside.txt", Work() + "/dangling.txt");
  const std::string kept[] = {Work() + "/Trovanel-pdf-jobs.dat", Work() + "/Trovanel-pdf-jobs.dat.new",
                              Work() + "/TrovanelArchive.sqlite-journal", Work() + "/__TrovanelCommandFile.cmd",
                              Work() + "/sub/mine.txt", archive + "/ArchiveFileInfos.afi",
                              archive + "/AR-20991231235959999.zar"};
  std::vector<std::string> steps;
  for (const std::string& path : kept) steps.insert(steps.end(), {"call", "10", path, "--"});
  steps.insert(steps.end(), {"call", "10", Work() + "/dangling.txt"});
  ProgramRun run = RunClientAs(kNobody, m_ports.svc, steps);
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), std::size(kept) + 1) << run.output;
  for (size_t i = 0; i < std::size(kept); ++i) {
    EXPECT_EQ(lines[i], "call 0 Access denied: the service keeps that name") << kept[i];
    EXPECT_FALSE(std::filesystem::exists(kept[i])) << kept[i];
  }
  EXPECT_EQ(lines.back().rfind("call 0 unable to create remote file", 0), 0u) << lines.back();
  EXPECT_FALSE(std::filesystem::exists(m_root / "created-outside.txt"));
}

TEST_F(PeerPolicyServiceTest, RootOnLoopbackIsServedTheSameRequests) {
  StartService();
  std::string marker = Marker();
  ProgramRun run = RunClient(m_ports.svc,
                             {"call", "70", "touch " + marker + " x;touch y|" + m_root.Path() + "|1", "--", "call", "501",
                              SetValueRequest("PolicyProbe"), "--", "rawprint", "Shared", "nobody", "1000", "--",
                              "call", "11", Work() + "/roots.txt", "--", "call", "14", "--", "call", "12", "--",
                              "call", "8", "1|0"});
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 7u) << run.output;
  EXPECT_EQ(lines[0], "call 1 OK");
  EXPECT_EQ(lines[1], "call 1 {\"result\":true,\"msg\":\"OK\"}");
  EXPECT_EQ(lines[2].substr(lines[2].rfind(' ') + 1), "1:,1:,1:,1:") << lines[2];
  EXPECT_EQ(lines[3], "call 1 ");
  EXPECT_EQ(lines[4], "call 1 root's");
  EXPECT_EQ(lines[6], "call 1 OK");
  // The command line is an argument vector: the ';' is part of the file name, no second command runs.
  EXPECT_TRUE(std::filesystem::exists(m_root / "x;touch"));
  EXPECT_FALSE(std::filesystem::exists(m_root / "x"));
  EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(marker); }));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel", 0, KEY_READ, &key), ERROR_SUCCESS);
  char value[64] = {};
  DWORD size = sizeof(value);
  EXPECT_EQ(RegQueryValueEx(key, "PolicyProbe", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_STREQ(value, "written");
  // The exit request of code 1 stops the console run.
  EXPECT_TRUE(WaitUntil([&] { return !m_service.WaitForPort(m_ports.svc, 0.05); }));
}

// The test's process (and the service it starts) in a network namespace of its own with the service's
// address, and the remote peers' addresses in a second namespace, linked to the first by a veth pair:
// peers that are not on the service's host.
class RemotePeerPolicyServiceTest : public PeerPolicyServiceTest {
 protected:
  void SetUp() override {
    m_ownNamespace = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(unshare(CLONE_NEWNET), 0) << strerror(errno);
    int service = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(unshare(CLONE_NEWNET), 0) << strerror(errno);
    m_peerNamespace = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(setns(service, CLONE_NEWNET), 0) << strerror(errno);
    close(service);
    ASSERT_EQ(RunProgram({"ip", "link", "add", "svc0", "type", "veth", "peer", "name", "peer0", "netns", PeerNamespace()})
                  .status, 0);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"ip", "link", "set", "lo", "up"}, {"ip", "link", "set", "svc0", "up"},
          {"ip", "addr", "add", std::string(kService) + "/24", "dev", "svc0"}}) {
      ASSERT_EQ(RunProgram(command).status, 0) << command[3];
    }
    for (const char* address : {kPrintPeer, kStranger, kAdministrationHost}) {
      ASSERT_EQ(InPeerNamespace({"ip", "addr", "add", std::string(address) + "/24", "dev", "peer0"}).status, 0);
    }
    ASSERT_EQ(InPeerNamespace({"ip", "link", "set", "peer0", "up"}).status, 0);
    PeerPolicyServiceTest::SetUp();
    SetServiceSetting("TrovanelSvcPrintPeerHosts", std::string(kPrintPeer) + "/32");
    SetServiceSetting("TrovanelSvcAdministrationHosts", std::string(kAdministrationHost));
  }
  void TearDown() override {
    m_service.Stop();
    setns(m_ownNamespace, CLONE_NEWNET);
    close(m_ownNamespace);
    close(m_peerNamespace);
  }
  std::string PeerNamespace() const { return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(m_peerNamespace); }
  ProgramRun InPeerNamespace(std::vector<std::string> argv, const std::vector<std::string>& env = {}) const {
    argv.insert(argv.begin(), {"nsenter", "--net=" + PeerNamespace()});
    return RunProgram(argv, env);
  }
  // The client from a remote peer's address (to the service protocol unless another port is given).
  ProgramRun From(const char* source, const std::vector<std::string>& steps, int port = 0) const {
    std::vector<std::string> argv{"/usr/bin/python3", SourcePath("service/program/tests/peer/sockz_client.py"), kService,
                                  std::to_string(port ? port : m_ports.svc)};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return InPeerNamespace(argv, {std::string("SOCKZ_CLIENT_SOURCE=") + source});
  }

  // The service with the mobile API on every address (its log-on through pam_unix with the options),
  // reaching the service protocol on loopback; the API's port.
  // The service on every address with its three listeners at 40 places each (the HTTP daemon's as its
  // setting says): the service protocol, the mobile API at http, the raw port at raw (jobs to "Shared").
  void StartEveryListener(int& http, int& raw) {
    http = FreePort();
    raw = FreePort();
    SetModuleInstalled("TrovanelDInstalled");
    SetServiceSetting("TrovanelSvcMaxConnections", 40u);
    SetServiceSetting("TrovanelMobileServerHTTPDListenAddr", "0.0.0.0:" + std::to_string(http));
    SetServiceSetting("TrovanelSvcLPDActivated", 1u);
    SetServiceSetting("TrovanelSvcLPDListenAddr", "0.0.0.0:" + std::to_string(raw));
    SetServiceSetting("TrovanelSvcLPDRedirectPrinter", "Shared");
    StartService("0.0.0.0");
    ASSERT_TRUE(m_service.WaitForPort(http)) << m_service.Output();
    ASSERT_TRUE(WaitUntil([&] { return m_service.Output().find("'LPD socket' now listening on tcp:") != std::string::npos; }));
  }
  int StartMobileService(const std::string& pamOptions = "") {
    std::filesystem::create_directories(m_root / "etc/pam.d");
    std::ofstream(m_root / "etc/pam.d/trovanel")
        << "auth required pam_unix.so" << pamOptions << "\naccount required pam_unix.so\n";
    SetModuleInstalled("TrovanelMobileInstalled");
    SetModuleInstalled("TrovanelArchiveInstalled");
    RegisterEmbeddedArchive();
    int http = FreePort();
    SetServiceSetting("TrovanelMobileServerHTTPDListenAddr", "0.0.0.0:" + std::to_string(http));
    m_ports = ConfigureServicePorts("0.0.0.0");
    SetServiceSetting("TrovanelMobileServerTrovanelServers", "127.0.0.1:" + std::to_string(m_ports.svc));
    m_service.Start({"-c"});
    EXPECT_TRUE(m_service.WaitForPort(http)) << m_service.Output();
    EXPECT_TRUE(m_service.WaitForPort(m_ports.svc)) << m_service.Output();
    EXPECT_TRUE(WaitForArchive(m_ports.svc)) << m_service.Output();
    return http;
  }
  // More addresses of the remote peers' namespace.
  void AddPeerAddresses(const std::vector<std::string>& addresses) const {
    for (const std::string& address : addresses) {
      ASSERT_EQ(InPeerNamespace({"ip", "addr", "add", address + "/24", "dev", "peer0"}).status, 0) << address;
    }
  }

  static constexpr const char* kService = "10.77.0.1";
  static constexpr const char* kPrintPeer = "10.77.0.2";
  static constexpr const char* kStranger = "10.77.0.3";
  static constexpr const char* kAdministrationHost = "10.77.0.4";
  int m_ownNamespace = -1;
  int m_peerNamespace = -1;
};

// The service's own address listed among the print peers and administration hosts: a peer there is on
// the service's host, known by its account only.
TEST_F(RemotePeerPolicyServiceTest, AnAddressOfTheHostItselfIsLocal) {
  SetServiceSetting("TrovanelSvcPrintPeerHosts", std::string(kService) + "/32");
  SetServiceSetting("TrovanelSvcAdministrationHosts", std::string("10.77.0.0/24"));
  StartService("0.0.0.0");
  ProgramRun run = RunClientAs(kNobody, m_ports.svc, RefusedSteps(), kService, {std::string("SOCKZ_CLIENT_SOURCE=") + kService});
  ExpectRefused(run);
  ExpectNothingChanged();
  EXPECT_NE(ServiceLog().find(std::string("refused to ") + kService + ":"), std::string::npos);
  EXPECT_NE(ServiceLog().find("(uid 65534 nobody): Access denied: running a command needs an administrator"),
            std::string::npos);
  // Root there is an administrator by its account.
  run = RunClient(m_ports.svc, {"call", "70", "touch " + Marker() + "|/|1"}, {std::string("SOCKZ_CLIENT_SOURCE=") + kService},
                  kService);
  EXPECT_EQ(run.output, "call 1 OK\n");
}

// A remote peer that is no listed host and says nothing to the HTTP daemon is dropped after the short
// first-byte time-out, long before the daemon's receive time-out.
TEST_F(RemotePeerPolicyServiceTest, ASilentStrangerOfTheHTTPDaemonIsDroppedSoon) {
  int http = FreePort();
  SetServiceSetting("TrovanelMobileServerHTTPDListenAddr", "0.0.0.0:" + std::to_string(http));
  SetServiceSetting("TrovanelSvcHTTPDFirstByteTimeout", 1u);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Brevok\\Trovanel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &key, nullptr), ERROR_SUCCESS);
  DWORD one = 1;
  RegSetValueEx(key, "TrovanelMobileInstalled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
  RegCloseKey(key);
  StartService("0.0.0.0");
  ASSERT_TRUE(m_service.WaitForPort(http)) << m_service.Output();
  EXPECT_EQ(From(kStranger, {"closed"}, http).output, "closed True\n");
  std::string line = std::string("HTTP connection from ") + kStranger + ":";
  EXPECT_TRUE(LogHolds(line)) << line;
  EXPECT_NE(ServiceLog().find("closed: no request within 1 seconds"), std::string::npos);
}

// A stranger on another host guessing an account's password five times a second against the mobile API
// (listening on every address) is held; the account's owner, on the service's host, logs on meanwhile.
TEST_F(RemotePeerPolicyServiceTest, AStrangersWrongPasswordsNeverKeepTheOwnerOut) {
  TestAccount owner("r", "remote-owners-pw");
  ASSERT_TRUE(owner.Created());
  int http = StartMobileService();

  std::string stop = std::filesystem::temp_directory_path() / ("remote-stranger-stop-" + std::to_string(getpid()));
  std::filesystem::remove(stop);
  ProgramRun stranger;
  std::thread guessing([&] {
    stranger = InPeerNamespace({"/usr/bin/python3", SourcePath("service/program/tests/peer/logon_peer.py"),
                                std::to_string(http), "repeat", owner.Name(), "guessed", stop},
                               {std::string("LOGON_PEER_HOST=") + kService, std::string("LOGON_PEER_SOURCE=") + kStranger});
  });
  std::string refusal = "Log-on of '" + owner.Name() + "' from " + kStranger + " not tried";
  for (int i = 0; i < 2400 && ServiceLog().find(refusal) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  bool held = ServiceLog().find(refusal) != std::string::npos;
  ProgramRun login = RunProgram(
      {"runuser", "-u", owner.Name(), "--", "curl", "-s", "--max-time", "300", "-H", "Content-Type: application/json",
       "--data-binary", "{\"username\":\"" + owner.Name() + "\",\"password\":\"remote-owners-pw\",\"deviceId\":\"d\"}",
       "http://127.0.0.1:" + std::to_string(http) + "/tvmobile/login"});
  std::ofstream{stop};
  guessing.join();
  std::filesystem::remove(stop);
  ASSERT_TRUE(held) << stranger.output;
  EXPECT_NE(login.output.find("\"successToken\":\t1"), std::string::npos) << login.output;
  EXPECT_NE(stranger.output.find("2 Unable to authenticate '" + owner.Name() + "' user\n"), std::string::npos);
  EXPECT_EQ(("\n" + stranger.output).find("\n1 "), std::string::npos) << stranger.output;
}

// The same on the service protocol: a silent stranger keeps no place for the receive time-out.
TEST_F(RemotePeerPolicyServiceTest, ASilentStrangerOfTheServiceProtocolIsDroppedSoon) {
  SetServiceSetting("TrovanelSvcHTTPDFirstByteTimeout", 1u);
  StartService("0.0.0.0");
  EXPECT_EQ(From(kStranger, {"closed"}).output, "closed True\n");
  std::string line = std::string("TrovanelD connection from ") + kStranger + ":";
  EXPECT_TRUE(LogHolds(line)) << line;
  EXPECT_NE(ServiceLog().find("closed: no request within 1 seconds"), std::string::npos);
}

TEST_F(RemotePeerPolicyServiceTest, ARemotePeerIsKnownByItsAddressOnly) {
  StartService("0.0.0.0");
  ProgramRun run = From(kStranger, RefusedSteps());
  ExpectRefused(run);
  // Without an account it acts for nobody and makes no file.
  run = From(kStranger, {"call", "30", "Shared|", "--", "call", "10", Work() + "/new.bin"});
  EXPECT_EQ(run.output,
            "call 0 Access denied: printing for '' needs an administrator or a print peer\n"
            "call 0 Access denied: the file commands need a known account\n");
  EXPECT_FALSE(std::filesystem::exists(Work() + "/new.bin"));
  ExpectNothingChanged();
  EXPECT_NE(ServiceLog().find(std::string("refused to ") + kStranger + ":"), std::string::npos);
}

TEST_F(RemotePeerPolicyServiceTest, APrintPeerPrintsForItsUsersButNeverStopsOrRuns) {
  StartService("0.0.0.0");
  ProgramRun run = From(kPrintPeer, {"rawprint", "Shared", "root", "250000", "--", "call", "8", "1|0", "--", "call",
                                     "70", "touch " + Marker() + "|/", "--", "call", "501",
                                     SetValueRequest("PolicyProbe")});
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 4u) << run.output;
  EXPECT_EQ(lines[0].substr(lines[0].rfind(' ') + 1), "1:,1:,1:,1:") << lines[0];
  EXPECT_EQ(Md5Hex(PrintedBytes(250000)), lines[0].substr(9, 32));
  EXPECT_EQ(lines[1], kStopRefused);
  EXPECT_EQ(lines[2], kExecuteRefused);
  EXPECT_EQ(lines[3], kWriteRefused);
  EXPECT_FALSE(std::filesystem::exists(Marker()));
  // An administration host is both.
  run = From(kAdministrationHost, {"call", "70", "touch " + Marker() + "|/|1"});
  EXPECT_EQ(run.output, "call 1 OK\n");
  EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(Marker()); }));
}

// The log-on of an account from loopback (runuser) or from the remote peers' namespace (an address of it).
std::string LogonRequest(const std::string& user, const std::string& password) {
  return "{\"username\":\"" + user + "\",\"password\":\"" + password + "\",\"deviceId\":\"d\"}";
}

// Fifteen strangers' addresses guess an account's password, once each (the last four each after a pause
// that doubles), each address counting toward the account's brake until it slows every stranger's try
// for the account: its owner still signs in from where it signed in before, from a listed host unslowed,
// and, slowed, from a stranger's address it never used. A name longer than any account's is not tried.
TEST_F(RemotePeerPolicyServiceTest, StrangersFromManyAddressesNeverKeepTheOwnerOut) {
  TestAccount owner("b", "braked-owners-pw");
  ASSERT_TRUE(owner.Created());
  int http = StartMobileService(" nodelay");
  std::string local = "http://127.0.0.1:" + std::to_string(http) + "/tvmobile/login";
  auto signIn = [&](const std::vector<std::string>& before, const std::string& url) {
    std::vector<std::string> argv = before;
    argv.insert(argv.end(), {"curl", "-s", "--max-time", "120", "-H", "Content-Type: application/json", "--data-binary",
                             LogonRequest(owner.Name(), "braked-owners-pw"), url});
    return argv;
  };
  const std::string signedIn = "\"successToken\":\t1";
  ASSERT_NE(RunProgram(signIn({"runuser", "-u", owner.Name(), "--"}, local)).output.find(signedIn), std::string::npos);
  std::vector<std::string> strangers;
  std::string sources;
  for (int i = 20; i < 35; ++i) strangers.push_back("10.77.0." + std::to_string(i));
  AddPeerAddresses(strangers);
  for (const std::string& address : strangers) sources += (sources.empty() ? "" : ",") + address;
  ProgramRun guesses = InPeerNamespace({"/usr/bin/python3", SourcePath("service/program/tests/peer/logon_peer.py"),
                                        std::to_string(http), "rounds", owner.Name(), "guessed", "1", "11"},
                                       {std::string("LOGON_PEER_HOST=") + kService, "LOGON_PEER_SOURCES=" + sources});
  ASSERT_EQ(guesses.status, 0) << guesses.output;

  ProgramRun again = RunProgram(signIn({"runuser", "-u", owner.Name(), "--"}, local));
  EXPECT_NE(again.output.find(signedIn), std::string::npos) << again.output;
  std::string url = std::string("http://") + kService + ":" + std::to_string(http) + "/tvmobile/login";
  for (const char* source : {kPrintPeer, kStranger}) {
    std::vector<std::string> elsewhere = signIn({}, url);
    elsewhere.insert(elsewhere.begin() + 1, {"--interface", source});
    ProgramRun run = InPeerNamespace(elsewhere);
    EXPECT_NE(run.output.find(signedIn), std::string::npos) << source << ": " << run.output;
  }
  EXPECT_TRUE(LogHolds("Log-on of '" + owner.Name() + "' from " + kStranger + " tried in "));
  for (const std::string& known : {std::string(kPrintPeer), std::string("uid ")}) {
    EXPECT_EQ(ServiceLog().find("Log-on of '" + owner.Name() + "' from " + known), std::string::npos) << known;
  }

  std::vector<std::string> longName{"curl", "-s", "--max-time", "60", "--interface", kStranger, "-H",
                                    "Content-Type: application/json", "--data-binary",
                                    LogonRequest(std::string(300, 'n'), "guessed"), url};
  EXPECT_NE(InPeerNamespace(longName).output.find("\"successToken\":\t2"), std::string::npos);
  EXPECT_TRUE(LogHolds(std::string("Log-on of a name of 300 bytes from ") + kStranger + " not tried"));
}

// A stranger calling the service protocol every second is dropped once its session is as old as the
// receive time-out; a print peer calling alike is served throughout.
TEST_F(RemotePeerPolicyServiceTest, AStrangersSessionEndsAtTheReceiveTimeoutHoweverBusy) {
  SetServiceSetting("TrovanelSvcReceiveTimeout", 3u);
  StartService("0.0.0.0");
  std::vector<std::string> steps{"call", "9"};
  for (int i = 0; i < 6; ++i) steps.insert(steps.end(), {"--", "wait", "1", "--", "call", "9"});
  auto answered = [](const std::string& output) {
    size_t count = 0;
    for (size_t at = 0; (at = output.find("call 1 4.7.0220", at)) != std::string::npos; ++at) ++count;
    return count;
  };
  ProgramRun stranger = From(kStranger, steps);
  EXPECT_LT(answered(stranger.output), 7u) << stranger.output;
  EXPECT_TRUE(LogHolds(std::string("the session's 3 seconds are over, the peer ") + kStranger + ":"));
  EXPECT_EQ(answered(From(kPrintPeer, steps).output), 7u);
}

// Strangers of one network (four addresses of 10.77.0.0/24) take every place they are given on each
// listener and hold it: a service-protocol call, an HTTP request never ended, a raw job of one byte.
// Root, a local account and a listed host are served on each all the same.
TEST_F(RemotePeerPolicyServiceTest, StrangersOfOneNetworkKeepNoOneElseOut) {
  const std::vector<std::string> holders{"10.77.0.10", "10.77.0.11", "10.77.0.12", "10.77.0.13"};
  AddPeerAddresses(holders);
  int http = 0, raw = 0;
  SetModuleInstalled("TrovanelMobileInstalled");
  SetServiceSetting("TrovanelSvcHTTPDMaxConnections", 40u);
  ASSERT_NO_FATAL_FAILURE(StartEveryListener(http, raw));
  const std::string arrival = "a connection's just arrived on";
  auto arrivals = [&] {
    std::string log = ServiceLog();
    size_t count = 0;
    for (size_t at = 0; (at = log.find(arrival, at)) != std::string::npos; ++at) ++count;
    return count;
  };
  size_t before = arrivals();
  struct Holder {
    int port;
    const char* first;
    std::string marker;
    ProgramRun run;
  } held[] = {{m_ports.svc, "010000000100000000000000000000000000000009000000", {}, {}},
              {http, "474554202f20485454502f312e300d0a", {}, {}},
              {raw, "78", {}, {}}};
  std::string sources;
  for (const std::string& address : holders) sources += (sources.empty() ? "" : ",") + address;
  std::vector<std::thread> holding;
  for (Holder& holder : held) {
    holder.marker = std::filesystem::temp_directory_path() /
                    ("strangers-held-" + std::to_string(getpid()) + "-" + std::to_string(holder.port));
    std::filesystem::remove(holder.marker);
    holding.emplace_back([&, sources] {
      holder.run = InPeerNamespace({"/usr/bin/python3", SourcePath("service/program/tests/peer/idle_peers.py"), "hold",
                                    kService, std::to_string(holder.port), "256", "40", holder.marker},
                                   {"IDLE_PEERS_SOURCES=" + sources, std::string("IDLE_PEERS_SEND=") + holder.first});
    });
  }
  for (const Holder& holder : held) {
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(holder.marker); }, std::chrono::minutes(2)));
  }
  // Every held connection has been accepted (and given its place or refused).
  EXPECT_TRUE(WaitUntil([&] { return arrivals() >= before + 3 * 256; }, std::chrono::minutes(2))) << arrivals();

  struct Peer {
    const char* name;
    std::string host;
    std::string source;
    std::function<ProgramRun(std::vector<std::string>)> run;
  } peers[] = {
      {"root", "127.0.0.1", "127.0.0.1", [](std::vector<std::string> argv) { return RunProgram(argv); }},
      {"nobody", "127.0.0.1", "127.0.0.1",
       [](std::vector<std::string> argv) {
         argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
         return RunProgram(argv);
       }},
      {"print peer", kService, kPrintPeer,
       [this](std::vector<std::string> argv) {
         return InPeerNamespace(argv, {std::string("IDLE_PEERS_SOURCES=") + kPrintPeer});
       }},
  };
  auto idlePeers = [](const std::string& mode, const std::string& host, int port) {
    return std::vector<std::string>{"/usr/bin/python3", SourcePath("service/program/tests/peer/idle_peers.py"), mode,
                                    host, std::to_string(port)};
  };
  // The HTTP requests first: the held ones end at the daemon's 30 s request deadline.
  for (const Peer& peer : peers) {
    ProgramRun page = peer.run({"curl", "-s", "-o", "/dev/null", "-m", "20", "-w", "%{http_code}", "--interface",
                                peer.source, "http://" + peer.host + ":" + std::to_string(http) + "/"});
    EXPECT_NE(page.output, "000") << peer.name;
  }
  for (const Peer& peer : peers) EXPECT_EQ(peer.run(idlePeers("probe", peer.host, m_ports.svc)).output, "answered\n") << peer.name;
  for (const Peer& peer : peers) {
    std::string job = std::string("the job of ") + peer.name;
    std::vector<std::string> send = idlePeers("send", peer.host, raw);
    send.push_back(job);
    EXPECT_EQ(peer.run(send).output, "sent\n") << peer.name;
    EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(Printed()) == job; })) << peer.name;
  }
  for (std::thread& thread : holding) thread.join();
  for (const Holder& holder : held) {
    EXPECT_EQ(holder.run.output.rfind("held 256 ", 0), 0u) << holder.run.output;
    std::filesystem::remove(holder.marker);
  }
  EXPECT_NE(ServiceLog().find("10.77.0.0/24 has "), std::string::npos);
}


// A discovery datagram that came over IPv6 is an IPv6 sender whatever its source: one whose source is
// IPv4-mapped (a raw packet) gets no answer, none goes to the IPv4 host it names, and that host's own
// request right after it is answered (the forged one took the host's answer of the second, and the host
// got the answer it never asked for): the network's console from the remote peers' namespace, the host's
// own console forged over its loopback.
TEST_F(RemotePeerPolicyServiceTest, ADiscoveryDatagramOverIPv6IsNeverAnIPv4Sender) {
  ASSERT_EQ(RunProgram({"ip", "-6", "addr", "add", "fd77::1/64", "dev", "svc0", "nodad"}).status, 0);
  ASSERT_EQ(InPeerNamespace({"ip", "-6", "addr", "add", "fd77::3/64", "dev", "peer0", "nodad"}).status, 0);
  StartService("0.0.0.0");
  std::string script = SourcePath("service/program/tests/peer/mapped_datagram.py");
  std::string port = std::to_string(m_ports.discovery);
  ProgramRun network = InPeerNamespace({"/usr/bin/python3", script, "named", "fd77::1", kService, port, kStranger});
  EXPECT_EQ(network.output, "named 0 real 1\n") << network.output;
  ProgramRun host = RunProgram({"/usr/bin/python3", script, "named", "fd77::1", "127.0.0.1", port, "127.0.0.1"});
  EXPECT_EQ(host.output, "named 0 real 1\n") << host.output;
}

// A link-local peer carries its link: the same fe80:: address on two links (a second veth pair to a second
// namespace of peers) is two peers, so one link's peer keeps no place of the other's; and the host's own
// link-local address on the second link, seen from the first, is a stranger (as a peer on this host without
// account, it held 40 places of the service protocol; a stranger's address holds a few).
TEST_F(RemotePeerPolicyServiceTest, ALinkLocalPeerIsKnownWithItsLink) {
  int service = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(unshare(CLONE_NEWNET), 0) << strerror(errno);
  int second = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(setns(service, CLONE_NEWNET), 0) << strerror(errno);
  close(service);
  std::string secondPath = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(second);
  auto inSecond = [&](std::vector<std::string> argv, const std::vector<std::string>& env) {
    argv.insert(argv.begin(), {"nsenter", "--net=" + secondPath});
    return RunProgram(argv, env);
  };
  ASSERT_EQ(RunProgram({"ip", "link", "add", "svc1", "type", "veth", "peer", "name", "peer1", "netns", secondPath}).status, 0);
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"ip", "link", "set", "svc1", "up"},
        {"ip", "-6", "addr", "add", "fe80::1/64", "dev", "svc0", "nodad"},
        {"ip", "-6", "addr", "add", "fe80::2/64", "dev", "svc1", "nodad"}}) {
    ASSERT_EQ(RunProgram(command).status, 0) << command[4];
  }
  for (const char* address : {"fe80::9/64", "fe80::2/64"}) {
    ASSERT_EQ(InPeerNamespace({"ip", "-6", "addr", "add", address, "dev", "peer0", "nodad"}).status, 0) << address;
  }
  ASSERT_EQ(inSecond({"ip", "link", "set", "peer1", "up"}, {}).status, 0);
  ASSERT_EQ(inSecond({"ip", "-6", "addr", "add", "fe80::9/64", "dev", "peer1", "nodad"}, {}).status, 0);
  StartService("0.0.0.0");
  std::string idle = SourcePath("service/program/tests/peer/idle_peers.py"), svc = std::to_string(m_ports.svc);
  std::string begun = "IDLE_PEERS_SEND=010000000100000000000000000000000000000009000000";
  std::string marker = m_root / "link-local-held";

  ProgramRun own = InPeerNamespace({"/usr/bin/python3", idle, "hold", "fe80::1%peer0", svc, "40", "3", marker},
                                   {"IDLE_PEERS_SOURCES=fe80::2%peer0", begun});
  int held = 0, closed = 0;
  ASSERT_EQ(sscanf(own.output.c_str(), "held %d closed %d", &held, &closed), 2) << own.output;
  EXPECT_EQ(held, 40);
  EXPECT_LE(held - closed, 8) << own.output;
  EXPECT_NE(ServiceLog().find("fe80::2%svc0"), std::string::npos);

  std::filesystem::remove(marker);
  ProgramRun holder;
  std::thread holding([&] {
    holder = InPeerNamespace({"/usr/bin/python3", idle, "hold", "fe80::1%peer0", svc, "8", "15", marker},
                             {"IDLE_PEERS_SOURCES=fe80::9%peer0", begun});
  });
  EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(marker); }));
  EXPECT_EQ(inSecond({"/usr/bin/python3", idle, "probe", "fe80::2%peer1", svc}, {"IDLE_PEERS_SOURCES=fe80::9%peer1"}).output,
            "answered\n");
  holding.join();
  EXPECT_EQ(holder.output.rfind("held 8 ", 0), 0u) << holder.output;
  close(second);
}

// The HTTP daemon's connection budget under strangers' attacks, from the remote peers' namespace: 100
// connections, of which 25 for strangers, 6 a /24 and 3 an address. Holders keep their connections
// open (a request begun, or a TLS connection with nothing sent) and open again each one the service
// ends; the others' requests are served meanwhile.
class HTTPDaemonStrangersTest : public RemotePeerPolicyServiceTest {
 protected:
  struct Kept {
    std::string marker;
    std::string stop;
    std::thread thread;
    ProgramRun run;
  };

  void SetUp() override {
    RemotePeerPolicyServiceTest::SetUp();
    SetModuleInstalled("TrovanelMobileInstalled");
    SetServiceSetting("TrovanelSvcHTTPDMaxConnections", 100u);
    // Strangers' addresses of other /24s in the peers' namespace.
    AddPeerAddresses(Fillers());
    AddPeerAddresses({"10.79.0.2"});
    ASSERT_EQ(RunProgram({"ip", "route", "add", "10.78.0.0/15", "dev", "svc0"}).status, 0);
  }
  void TearDown() override {
    for (auto& kept : m_kept) Release(*kept);
    RemotePeerPolicyServiceTest::TearDown();
  }
  // One address in each of nine /24s: 27 connections within their addresses' parts, more than the 25.
  static std::vector<std::string> Fillers() {
    std::vector<std::string> addresses;
    for (int network = 1; network <= 9; ++network) addresses.push_back("10.78." + std::to_string(network) + ".2");
    return addresses;
  }
  // Connections the service accepted so far.
  size_t Arrivals() const {
    std::string log = ServiceLog();
    size_t count = 0;
    for (size_t at = 0; (at = log.find("a connection's just arrived on", at)) != std::string::npos; ++at) ++count;
    return count;
  }
  // count connections from the sources in turn to the host, kept until Release; returns once each was
  // opened and the service accepted as many.
  Kept& Keep(const std::vector<std::string>& sources, int port, int count, const std::vector<std::string>& env,
             const std::string& host = kService) {
    size_t before = Arrivals();
    auto kept = std::make_unique<Kept>();
    std::string base = std::filesystem::temp_directory_path() / ("kept-" + std::to_string(getpid()) + "-" +
                                                                 std::to_string(m_kept.size()));
    kept->marker = base + ".opened";
    kept->stop = base + ".stop";
    std::filesystem::remove(kept->marker);
    std::filesystem::remove(kept->stop);
    std::string list;
    for (const std::string& source : sources) list += (list.empty() ? "" : ",") + source;
    std::vector<std::string> environment = env;
    environment.push_back("IDLE_PEERS_SOURCES=" + list);
    Kept* held = kept.get();
    kept->thread = std::thread([this, held, port, count, environment, host] {
      held->run = InPeerNamespace({"/usr/bin/python3", SourcePath("service/program/tests/peer/idle_peers.py"), "keep",
                                   host, std::to_string(port), std::to_string(count), held->marker, held->stop},
                                  environment);
    });
    m_kept.push_back(std::move(kept));
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(held->marker); }, std::chrono::minutes(2)));
    EXPECT_TRUE(WaitUntil([&] { return Arrivals() >= before + static_cast<size_t>(count); }, std::chrono::minutes(2)))
        << Arrivals();
    return *held;
  }
  static void Release(Kept& kept) {
    if (!kept.thread.joinable()) return;
    std::ofstream{kept.stop};
    kept.thread.join();
    std::filesystem::remove(kept.marker);
    std::filesystem::remove(kept.stop);
  }
  // The HTTP status of a page asked from a remote source ("000" when nothing came back).
  std::string PageFrom(const std::string& source, const std::string& url) const {
    return InPeerNamespace({"curl", "-sk", "-o", "/dev/null", "-m", "20", "-w", "%{http_code}", "--interface", source,
                            url}).output;
  }
  // How many of eight requests got the status.
  static int Served(const std::function<std::string()>& request, const std::string& status = "200") {
    int served = 0;
    for (int i = 0; i < 8; ++i) served += request() == status ? 1 : 0;
    return served;
  }
  std::string Url(const char* scheme, const std::string& host, int port) const {
    return std::string(scheme) + "://" + host + ":" + std::to_string(port) + "/version";
  }
  // The status line of a request from the source (the version's unless given) sent over the seconds, a
  // byte at a time or in that many parts.
  std::string Dripped(const std::string& source, const std::string& host, int port,
                      const std::string& request = "GET /version HTTP/1.0\r\n\r\n", const char* seconds = "2",
                      const char* parts = "0") const {
    std::string reply = InPeerNamespace({"/usr/bin/python3", SourcePath("service/program/tests/peer/idle_peers.py"),
                                         "drip", host, std::to_string(port), request, seconds, parts},
                                        {"IDLE_PEERS_SOURCES=" + source}).output;
    return reply.substr(0, reply.find("\r\n"));
  }

  std::vector<std::unique_ptr<Kept>> m_kept;
};

// TLS connections by the hundred from one remote address through the tunnel: each takes its place as
// that address (3 of them), so another remote client, a local account and root are served, over the
// tunnel and, for root, straight to the daemon.
TEST_F(HTTPDaemonStrangersTest, TunnelConnectionsOfOneAddressKeepNoOneOut) {
  std::string cert = m_root / "tunnel.pem";
  ASSERT_EQ(RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", cert, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1"})
                .status,
            0);
  int https = FreePort(), http = FreePort();
  RegSetHKLMTrovanelSvcMobileServerSSLEnabled(TRUE);
  RegSetHKLMTrovanelSvcMobileServerSSLCertificate(cert.c_str());
  RegSetHKLMTrovanelSvcMobileServerHTTPSListenAddr(("0.0.0.0:" + std::to_string(https)).c_str());
  RegSetHKLMTrovanelSvcMobileServerHTTPDListenAddr(("127.0.0.1:" + std::to_string(http)).c_str());
  StartService("0.0.0.0");
  ASSERT_TRUE(m_service.WaitForPort(https)) << m_service.Output();
  ASSERT_TRUE(m_service.WaitForPort(http)) << m_service.Output();
  AddPeerAddresses({"10.77.0.10"});
  Keep({"10.77.0.10"}, https, 150, {"IDLE_PEERS_TLS=1"});

  EXPECT_EQ(Served([&] { return PageFrom(kStranger, Url("https", kService, https)); }), 8);
  auto local = [&](std::vector<std::string> before, const std::string& url) {
    before.insert(before.end(), {"curl", "-sk", "-o", "/dev/null", "-m", "20", "-w", "%{http_code}", url});
    return RunProgram(before).output;
  };
  EXPECT_EQ(Served([&] {
              return local({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
                           Url("https", "127.0.0.1", https));
            }), 8);
  EXPECT_EQ(Served([&] { return local({}, Url("https", "127.0.0.1", https)); }), 8);
  EXPECT_EQ(Served([&] { return local({}, Url("http", "127.0.0.1", http)); }), 8);
  EXPECT_NE(ServiceLog().find("HTTP client through the tunnel: 10.77.0.10:"), std::string::npos);
  EXPECT_NE(ServiceLog().find("10.77.0.10 has 3 connections already"), std::string::npos);
}

// Without the tunnel: one address holding all it can of its /24 leaves room for the rest of the /24,
// and strangers of nine /24s filling their part with requests begun leave room for a tenth once those
// requests have stopped arriving.
TEST_F(HTTPDaemonStrangersTest, StrangersKeepNoOtherStrangerOut) {
  int http = FreePort();
  SetServiceSetting("TrovanelMobileServerHTTPDListenAddr", "0.0.0.0:" + std::to_string(http));
  AddPeerAddresses({"10.77.0.10", "10.77.0.11"});
  StartService("0.0.0.0");
  ASSERT_TRUE(m_service.WaitForPort(http)) << m_service.Output();
  const std::string begun = "IDLE_PEERS_SEND=474554202f20485454502f312e300d0a";
  struct Case {
    const char* name;
    std::vector<std::string> holders;
    int count;
    std::vector<std::string> env;
    const char* newcomer;
  } cases[] = {
      {"one address of the /24", {"10.77.0.10"}, 20, {begun}, "10.77.0.11"},
      // Not opened again: a stranger whose new connections keep sending holds its places.
      {"strangers of nine /24s", Fillers(), 60, {begun, "IDLE_PEERS_ONCE=1"}, "10.79.0.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kept& kept = Keep(c.holders, http, c.count, c.env);
    auto page = [&] { return PageFrom(c.newcomer, Url("http", kService, http)); };
    EXPECT_TRUE(WaitUntil([&] { return page() == "200"; }));
    EXPECT_EQ(Served(page), 8);
    Release(kept);
  }
  EXPECT_NE(ServiceLog().find("10.77.0.10 has 3 connections already"), std::string::npos);
  EXPECT_NE(ServiceLog().find("its place went to a newer connection before a whole request came"), std::string::npos);
}

// A stranger churning from two addresses of a /24 (connections that send nothing, each one the service
// ends opened again at once) holds the /24's share: another address of it takes the churner's idle places
// for its requests, each arriving a byte at a time, and keeps them until they came whole.
TEST_F(HTTPDaemonStrangersTest, AChurningStrangerTakesNoPlaceOfARequestArriving) {
  int http = FreePort();
  SetServiceSetting("TrovanelMobileServerHTTPDListenAddr", "0.0.0.0:" + std::to_string(http));
  AddPeerAddresses({"10.77.0.10", "10.77.0.11"});
  StartService("0.0.0.0");
  ASSERT_TRUE(m_service.WaitForPort(http)) << m_service.Output();
  Keep({"10.77.0.10", "10.77.0.11"}, http, 12, {});
  EXPECT_EQ(Served([&] { return Dripped(kStranger, kService, http); }, "HTTP/1.0 200 OK"), 8);
  EXPECT_NE(ServiceLog().find("its place went to a newer connection before a whole request came"), std::string::npos);
}

// The same churner, each of its connections sending the start of a request ("GET /vers") and nothing
// more, each one the service ends opened again at once: its places arrive, and it holds the /24's share.
// Another address of the /24, holding none, is served beside it all the same, each request a log-on in
// six parts 0.25 s apart, in one piece or a byte at a time: it takes one of the churner's places (an
// idle one, else the oldest of the busiest address, two more than its own), and the churner's
// connections opened again take none of its places.
TEST_F(HTTPDaemonStrangersTest, AChurnersPartialRequestsKeepNoNeighbourOut) {
  AddPeerAddresses({"10.77.0.10", "10.77.0.11"});
  int http = StartMobileService(" nodelay");
  Keep({"10.77.0.10", "10.77.0.11"}, http, 12, {"IDLE_PEERS_SEND=474554202f76657273"});
  std::string logon = LogonRequest("made-up", "guessed");
  logon = "POST /tvmobile/login HTTP/1.0\r\nContent-Type: application/json\r\nContent-Length: " +
          std::to_string(logon.size()) + "\r\n\r\n" + logon;
  const struct {
    const char* name;
    std::function<std::string()> request;
    const char* served;
  } cases[] = {
      {"a log-on in six parts", [&] { return Dripped(kStranger, kService, http, logon, "1.25", "6"); },
       "HTTP/1.0 200 OK"},
      {"in one piece", [&] { return PageFrom(kStranger, Url("http", kService, http)); }, "200"},
      {"a byte at a time", [&] { return Dripped(kStranger, kService, http); }, "HTTP/1.0 200 OK"},
  };
  for (const auto& c : cases) EXPECT_EQ(Served(c.request, c.served), 8) << c.name;
}

// A source that signed an account in, and one that a valid session's request came from, count beyond
// the strangers' part: their requests begun are never given to newcomers, and while strangers fill
// their part their new connections are served.
TEST_F(HTTPDaemonStrangersTest, ASignedInSourceAndAValidSessionKeepTheirPlaces) {
  TestAccount owner("k", "kept-owners-pw");
  ASSERT_TRUE(owner.Created());
  const char* signedIn = "10.77.0.5";
  const char* roaming = "10.77.0.6";
  AddPeerAddresses({signedIn, roaming});
  int http = StartMobileService();
  std::string api = std::string("http://") + kService + ":" + std::to_string(http) + "/tvmobile/";
  auto post = [&](const char* source, const std::string& request, const std::string& body) {
    return InPeerNamespace({"curl", "-s", "-m", "60", "--interface", source, "-H", "Content-Type: application/json",
                            "--data-binary", body, api + request}).output;
  };
  std::string login = post(signedIn, "login", LogonRequest(owner.Name(), "kept-owners-pw"));
  size_t idAt = login.find("\"sessionId\":\t\"");
  ASSERT_NE(idAt, std::string::npos) << login;
  idAt += 14;
  std::string version = "{\"sessionId\":\"" + login.substr(idAt, login.find('"', idAt) - idAt) + "\"}";
  ASSERT_NE(post(roaming, "version", version).find("\"successToken\":\t1"), std::string::npos);

  // A request of each begun before the strangers come, finished once they fill their part.
  std::string go = std::filesystem::temp_directory_path() / ("kept-go-" + std::to_string(getpid()));
  std::filesystem::remove(go);
  std::string request = "POST /tvmobile/version HTTP/1.0\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(version.size()) + "\r\n\r\n" + version;
  ProgramRun slow[2];
  std::vector<std::thread> begun;
  const char* sources[] = {signedIn, roaming};
  for (int i = 0; i < 2; ++i) {
    begun.emplace_back([&, i] {
      slow[i] = InPeerNamespace({"/usr/bin/python3", SourcePath("service/program/tests/peer/idle_peers.py"), "slow",
                                 kService, std::to_string(http), request, go},
                                {std::string("IDLE_PEERS_SOURCES=") + sources[i]});
    });
  }
  for (const char* source : sources) {
    EXPECT_TRUE(LogHolds(std::string("starting a new HTTPD thread ") + kService + ":" + std::to_string(http) + " from " +
                         source + ":"));
  }
  Keep(Fillers(), http, 60, {"IDLE_PEERS_SEND=474554202f20485454502f312e300d0a"});
  for (const char* source : sources) EXPECT_EQ(Served([&] { return PageFrom(source, Url("http", kService, http)); }), 8);
  std::ofstream{go};
  for (std::thread& thread : begun) thread.join();
  std::filesystem::remove(go);
  for (const ProgramRun& run : slow) EXPECT_NE(run.output.find("\"successToken\":\t1"), std::string::npos) << run.output;
}

// Strangers on IPv6, from the remote peers' namespace, to the service's fd77::1 (beside 10.77.0.1): one
// peer's /56 (two addresses in each of its 32 /64s, and ten addresses of another /64 of its /48), and a
// stranger of another /48.
class IPv6StrangersTest : public HTTPDaemonStrangersTest {
 protected:
  void SetUp() override {
    HTTPDaemonStrangersTest::SetUp();
    ASSERT_EQ(RunProgram({"ip", "addr", "add", std::string(kService6) + "/16", "dev", "svc0", "nodad"}).status, 0);
    std::string batch = m_root / "peers6.batch";
    std::ofstream lines(batch);
    for (const std::vector<std::string>& addresses : {OnePeersNetwork(), OnePeersAddresses()}) {
      for (const std::string& address : addresses) lines << "addr add " << address << "/16 dev peer0 nodad\n";
    }
    lines << "addr add " << kOtherNetwork << "/16 dev peer0 nodad\n";
    lines.close();
    ASSERT_EQ(InPeerNamespace({"ip", "-batch", batch}).status, 0);
  }
  static std::vector<std::string> OnePeersNetwork() {
    std::vector<std::string> addresses;
    for (int network = 0; network < 32; ++network) {
      for (int host = 1; host <= 2; ++host) addresses.push_back(FormatString("fd77:0:0:1%02x::%d", network, host).GetString());
    }
    return addresses;
  }
  static std::vector<std::string> OnePeersAddresses() {
    std::vector<std::string> addresses;
    for (int host = 1; host <= 10; ++host) addresses.push_back(FormatString("fd77:0:0:200::%d", host).GetString());
    return addresses;
  }

  static constexpr const char* kService6 = "fd77::1";
  static constexpr const char* kOtherNetwork = "fd77:1::3";
};

// The peer guesses an account's password from ten addresses of one /64, three tries each, the 30th its
// password: the /64 is held as one address is, and the peer never signs in.
TEST_F(IPv6StrangersTest, APeerGuessingFromManyAddressesOfItsNetworkIsHeldAsOne) {
  TestAccount owner("s", "sixth-owners-pw");
  ASSERT_TRUE(owner.Created());
  int http = StartMobileService(" nodelay");
  std::string passwords, sources;
  for (int i = 1; i < 30; ++i) passwords += "wrong" + std::to_string(i) + ",";
  passwords += "sixth-owners-pw";
  for (const std::string& address : OnePeersAddresses()) sources += (sources.empty() ? "" : ",") + address;
  ProgramRun guesses = InPeerNamespace({"/usr/bin/python3", SourcePath("service/program/tests/peer/logon_peer.py"),
                                        std::to_string(http), "rounds", owner.Name(), passwords, "3", "10"},
                                       {std::string("LOGON_PEER_HOST=") + kService6, "LOGON_PEER_SOURCES=" + sources});
  ASSERT_EQ(guesses.status, 0) << guesses.output;
  EXPECT_EQ(("\n" + guesses.output).find("\n1 "), std::string::npos) << guesses.output;
  EXPECT_TRUE(LogHolds("Log-on of '" + owner.Name() + "' from fd77:0:0:200::"));
  EXPECT_NE(ServiceLog().find(" not tried: too many failures"), std::string::npos);
}

// A stranger failing with a made-up name from one /64, five times a second, is refused and told so; an
// owner of another /64 of its /56, and one of another /56 of its /48, sign in meanwhile (the stranger's
// /56 and /48 refused them, with the answer of a wrong password).
TEST_F(IPv6StrangersTest, AStrangerKeepsNoOwnerOfItsNetworksOut) {
  TestAccount owner("n", "network-owners-pw");
  ASSERT_TRUE(owner.Created());
  int http = StartMobileService(" nodelay");
  const std::string strangerAddress = "fd77:0:0:100::1";
  std::string stop = std::filesystem::temp_directory_path() / ("ipv6-stranger-stop-" + std::to_string(getpid()));
  std::filesystem::remove(stop);
  ProgramRun stranger;
  std::thread guessing([&] {
    stranger = InPeerNamespace({"/usr/bin/python3", SourcePath("service/program/tests/peer/logon_peer.py"),
                                std::to_string(http), "repeat", "made-up", "guessed", stop},
                               {std::string("LOGON_PEER_HOST=") + kService6, "LOGON_PEER_SOURCE=" + strangerAddress});
  });
  bool held = LogHolds("Log-on of 'made-up' from " + strangerAddress + " not tried");
  std::vector<std::string> signIns;
  for (const char* address : {"fd77:0:0:101::1", "fd77:0:0:200::1"}) {
    signIns.push_back(InPeerNamespace({"curl", "-s", "--max-time", "120", "--interface", address, "-H",
                                       "Content-Type: application/json", "--data-binary",
                                       LogonRequest(owner.Name(), "network-owners-pw"),
                                       "http://[" + std::string(kService6) + "]:" + std::to_string(http) +
                                           "/tvmobile/login"}).output);
  }
  std::ofstream{stop};
  guessing.join();
  std::filesystem::remove(stop);
  ASSERT_TRUE(held) << stranger.output;
  for (const std::string& reply : signIns) EXPECT_NE(reply.find("\"successToken\":\t1"), std::string::npos) << reply;
  // Every answer to the stranger keeps the failure's token: a wrong password, or a refusal that says so.
  std::istringstream lines(stranger.output);
  int refused = 0;
  for (std::string line; std::getline(lines, line);) {
    std::string answer = LogonAnswer(line, "made-up");
    EXPECT_NE(answer, "other") << line;
    refused += answer == "refused" ? 1 : 0;
  }
  EXPECT_GE(refused, 1) << stranger.output;
}

// The peer's /56 holds every place it gets on each listener (requests begun that go on arriving, a byte
// a second, on the mobile API; a call on the service protocol; a job begun on the raw port): it holds
// what one IPv4 /24 does, so a stranger of another /48 and one of IPv4 are served beside it.
TEST_F(IPv6StrangersTest, OnePeersNetworkKeepsNoOtherStrangerOut) {
  int http = 0, raw = 0;
  ASSERT_NO_FATAL_FAILURE(StartEveryListener(http, raw));
  auto idlePeers = [this](const std::string& mode, const std::string& source, const std::string& host, int port,
                          const std::vector<std::string>& more) {
    std::vector<std::string> argv{"/usr/bin/python3", SourcePath("service/program/tests/peer/idle_peers.py"), mode, host,
                                  std::to_string(port)};
    argv.insert(argv.end(), more.begin(), more.end());
    return InPeerNamespace(argv, {"IDLE_PEERS_SOURCES=" + source}).output;
  };
  const struct {
    const char* name;
    int port;
    std::vector<std::string> env;
    std::function<std::string(const std::string& source, const std::string& host)> request;
    const char* served;
  } cases[] = {
      {"the mobile API",
       http,
       {"IDLE_PEERS_SEND=474554202f20485454502f312e300d0a", "IDLE_PEERS_DRIP=58"},
       [&](const std::string& source, const std::string& host) {
         return PageFrom(source, Url("http", host.find(':') == std::string::npos ? host : "[" + host + "]", http));
       },
       "200"},
      {"the service protocol",
       m_ports.svc,
       {"IDLE_PEERS_SEND=010000000100000000000000000000000000000009000000"},
       [&](const std::string& source, const std::string& host) { return idlePeers("probe", source, host, m_ports.svc, {}); },
       "answered\n"},
      {"the raw port",
       raw,
       {"IDLE_PEERS_SEND=78"},
       [&](const std::string& source, const std::string& host) {
         return idlePeers("send", source, host, raw, {"a job beside the network"});
       },
       "sent\n"},
  };
  const std::pair<const char*, const char*> newcomers[] = {{kStranger, kService}, {kOtherNetwork, kService6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = c.env;
    env.push_back("IDLE_PEERS_ONCE=1");
    Kept& kept = Keep(OnePeersNetwork(), c.port, 128, env, kService6);
    for (const auto& [source, host] : newcomers) {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(c.request(source, host), c.served) << source;
    }
    Release(kept);
  }
  EXPECT_TRUE(LogHolds("fd77:0:0:100::/56 has "));
}

}  // namespace
