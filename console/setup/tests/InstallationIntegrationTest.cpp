// TrovanelAdm's setup mode with the real support folder on a fresh root: every module installed and
// uninstalled again, the print service registered and started through its own -install and -start,
// and the failures a user meets shown on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sched.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <thread>

#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/base/StoredValue.h"
#include "console/setup/tests/SetupFixture.h"
#include "platform/Environment.h"
#include "platform/ServiceInstanceLock.h"
#include "platform/Spooler.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/WaitUntil.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"
#include "service/program/tests/support/ServiceProcess.h"

namespace {

namespace fs = std::filesystem;

const char kDriver[] = "Lexmark C524 PS3(Trovanel-FR)";
// The previous release wrote the server's menu entries below /usr/local, whatever its programs' prefix.
const char kPreviousMenu[] = "usr/local/share/applications/Brevok";
const char* const kPreviousEntries[] = {"Trovanel Administrator.desktop", "Uninstall Trovanel.desktop"};
const char kPreviousEntry[] = "[Desktop Entry]\nType=Application\nExec=TrovanelAdm -uninstall /usr/bin /usr/bin\n";

class InstallationTest : public SetupFixture {
 protected:
  void SetUp() override {
    m_install = Folder("opt/trovanel/bin");
    fs::create_symlink(TROVANEL_SVC_PROGRAM, m_install + "/TrovanelSvc");
    m_support = Folder("opt/trovanel/share/support");
    fs::copy(TROVANEL_SUPPORT_SOURCE, m_support, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    m_ports = ConfigureServicePorts();
    m_http = FreePort();
  }
  void TearDown() override {
    // A service the setup started and a failed test left running.
    pid_t pid = static_cast<pid_t>(std::atoi(ReadFileBytes(m_root / "run/trovanel/TrovanelSvc.pid").c_str()));
    if (pid > 0) kill(pid, SIGTERM);
  }

  int Adm(std::vector<std::string> arguments, std::string* output = nullptr) {
    arguments.insert(arguments.begin(), TROVANEL_ADM_PROGRAM);
    return Run(arguments, output);
  }
  std::vector<std::string> EveryModule() const {
    return {"-install", m_install, m_support, "-registerTrovanelArchive", "1", "-registerTrovanelD", "1",
            "-registerTrovanelS", "1", "-registerTrovanelThin", "1", "-registerTrovanelMobile", "1",
            "-mobileAPIListenAddress", "127.0.0.1", "-mobileAPIListenPort", std::to_string(m_http),
            "-addPrinter", "1", m_install, m_support, kDriver, "Trovanel Thin", "Thin"};
  }
  std::string AdmLog() { return ReadFileBytes(m_root / "var/log/trovanel/TrovanelAdmLogDir/TrovanelAdm.log"); }
  static bool PrinterExists(const char* name) {
    HANDLE printer = nullptr;
    if (!OpenPrinter(name, &printer, nullptr)) return false;
    ClosePrinter(printer);
    return true;
  }

  std::string m_install, m_support;
  ServicePorts m_ports;
  int m_http = 0;
};

TEST_F(InstallationTest, EveryModuleInstallsFromTheSupportFolderAndUninstallsWithoutTrace) {
  std::string output;
  ASSERT_EQ(Adm(EveryModule(), &output), 0) << output << AdmLog();
  EXPECT_EQ(output.find("Error"), std::string::npos) << output;
  // The service runs, registered through its own -install and started by -start.
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\TrovanelSvc"));
  // The started service opens its listeners a moment after -start returns.
  std::string status;
  EXPECT_TRUE(WaitUntil([&] {
    status = RunProgram({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}",
                         "http://127.0.0.1:" + std::to_string(m_http) + "/version"}).output;
    return status == "200";
  })) << "the mobile server answers on loopback, not " << status;
  EXPECT_TRUE(fs::exists(m_install + "/TrovanelServer.sh"));
  EXPECT_TRUE(fs::exists(m_install + "/TrovanelMobileServer.sh"));
  // The monitor's folders are those its settings show, the machine's, not beside the programs.
  std::string monitorFolders[] = {RegGetHKLMTrovanelMonLogDir().GetString(),
                                  RegGetHKLMTrovanelMonWorkDir().GetString()};
  EXPECT_EQ(monitorFolders[0], m_root / "var/log/trovanel/TrovanelMonLogDir");
  EXPECT_EQ(monitorFolders[1], m_root / "var/lib/trovanel/TrovanelMonWorkDir");
  for (const std::string& folder : monitorFolders) EXPECT_TRUE(fs::is_directory(folder)) << folder;
  EXPECT_FALSE(fs::exists(m_install + "/TrovanelMonLogDir"));
  EXPECT_TRUE(fs::exists(m_root / "usr/local/share/applications/Brevok/Trovanel D/Trovanel Administrator.desktop"));
  EXPECT_TRUE(fs::exists(m_root / "etc/xdg/autostart/TrovanelServer.desktop"));
  EXPECT_TRUE(PrinterExists("Trovanel Thin")) << AdmLog();
  EXPECT_TRUE(RegistryValueContains(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                                    "AppSetup", (m_install + "/TrovanelServer.sh").c_str()))
      << "where the print service looks for the logon command";
  // The embedded archive's data source, in the root's system file.
  std::string odbc = ReadFileBytes(m_root / "etc/odbc.ini");
  EXPECT_NE(odbc.find("[TrovanelArchive]"), std::string::npos) << odbc;
  EXPECT_NE(odbc.find("Database=" + m_root / "var/lib/trovanel/TrovanelArchive.sqlite\n"), std::string::npos) << odbc;
  EXPECT_NE(odbc.find("Driver=/usr/lib/" TROVANEL_ARCH "/odbc/libsqlite3odbc.so\n"), std::string::npos) << odbc;
  struct stat key {};
  ASSERT_EQ(stat((m_root / "etc/trovanel/stored-value.key").c_str(), &key), 0);
  EXPECT_EQ(key.st_mode & 07777, 0600u);
  EXPECT_EQ(key.st_size, 32);

  // An earlier installation's other shortcut folder goes too.
  ASSERT_EQ(Adm({"-registerShortcuts"}), 0) << AdmLog();
  ASSERT_EQ(Adm({"-uninstall", m_install, m_support}, &output), 0) << output << AdmLog();
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\TrovanelSvc"));
  EXPECT_FALSE(fs::exists(m_root / "run/trovanel/TrovanelSvc.pid"));
  EXPECT_FALSE(fs::exists(m_root / "usr/local/share/applications/Brevok"));
  EXPECT_FALSE(fs::exists(m_root / "etc/xdg/autostart/TrovanelServer.desktop"));
  EXPECT_FALSE(fs::exists(m_install + "/TrovanelServer.sh"));
  for (const std::string& folder : monitorFolders) EXPECT_FALSE(fs::exists(folder)) << folder;
  EXPECT_FALSE(PrinterExists("Trovanel Thin"));
  EXPECT_FALSE(RegistryValueContains(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                                     "AppSetup", (m_install + "/TrovanelServer.sh").c_str()));
  EXPECT_FALSE(CTrovanelCommon::IsWinlogonServerSet());
  EXPECT_EQ(ReadFileBytes(m_root / "etc/odbc.ini").find("[TrovanelArchive]"), std::string::npos);
  EXPECT_NE(AdmLog().find("Kept on purpose: the mobile module's flag TrovanelMobileInstalled"), std::string::npos);
  // Nothing was written outside the root.
  EXPECT_FALSE(fs::exists("/usr/local/share/applications/Brevok/Trovanel D"));
}

TEST_F(InstallationTest, EachModuleAloneInstallsAndUninstalls) {
  for (const char* module : {"-registerTrovanelArchive", "-registerTrovanelD", "-registerTrovanelS",
                             "-registerTrovanelThin", "-registerTrovanelMobile"}) {
    std::string output;
    EXPECT_EQ(Adm({"-install", m_install, m_support, module, "1", "-mobileAPIListenAddress", "127.0.0.1",
                   "-mobileAPIListenPort", std::to_string(m_http)},
                  &output),
              0)
        << module << "\n" << output;
    EXPECT_EQ(Adm({"-uninstall", m_install, m_support}, &output), 0) << module << "\n" << output;
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\TrovanelSvc")) << module;
    EXPECT_FALSE(fs::exists(m_root / "usr/local/share/applications/Brevok")) << module;
  }
}

TEST_F(InstallationTest, FailedStepsAreShownOnStandardErrorAndTheExitCodeSaysSo) {
  fs::create_directories(m_install + "/$HOME");
  struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string shown;
  } cases[] = {
      {"a missing script", {"-install", m_install, m_root / "opt", "-registerTrovanelS", "1"},
       "TrovanelAdm: Unable to execute '/bin/sh"},
      {"a folder a shell would read", {"-install", m_install + "/$HOME", m_support, "-registerTrovanelArchive", "1"},
       "ended with exit code 1"},
      {"-addPrinter without the Thin module",
       {"-addPrinter", "1", m_install, m_support, kDriver, "P", "Thin"},
       "TrovanelAdm: -addPrinter is carried out only by -install with -registerTrovanelThin 1"},
      {"a driver folder without Driver.ini",
       {"-install", m_install, m_support, "-registerTrovanelThin", "1", "-addPrinter", "1", m_install, m_support,
        "No Such Driver", "P", "Thin"},
       "TrovanelAdm: Driver 'No Such Driver' is not installed and '" + m_support +
           "/No Such Driver-Linux x86-64/Driver.ini' does not exist"},
      {"an unknown printer type",
       {"-install", m_install, m_support, "-registerTrovanelThin", "1", "-addPrinter", "1", m_install, m_support,
        kDriver, "P", "Bogus"},
       "TrovanelAdm: Unknown printer type 'Bogus' (the known types: Thin, PDF, Archive, ThinDirect, ThinMappingDirect)"},
  };
  for (const auto& c : cases) {
    std::string output;
    EXPECT_EQ(Adm(c.arguments, &output), 1) << c.what;
    EXPECT_NE(output.find(c.shown), std::string::npos) << c.what << "\n" << output;
  }
  EXPECT_NE(AdmLog().find("ERROR"), std::string::npos);
}

// A port of the service that another program holds is named by the installation, which succeeds: the
// service serves with its other listeners and tries the port again.
TEST_F(InstallationTest, AServicePortTakenByAnotherProgramIsNamedWithoutFailingTheInstallation) {
  ClosedPort taken;
  std::string takenAddress = "127.0.0.1:" + std::to_string(taken.Port());
  RegSetHKLMTrovanelSvcTVDListenAddr(takenAddress.c_str());
  std::string output;
  EXPECT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelS", "1"}, &output), 0) << output << AdmLog();
  EXPECT_NE(output.find("'TrovanelD socket' (the service protocol) did not open: " + takenAddress +
                        " is already in use by another program"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("TrovanelSvc serves without a listener that did not open (named above) and tries it again"),
            std::string::npos)
      << output;
  ASSERT_EQ(Adm({"-uninstall", m_install, m_support}, &output), 0) << output << AdmLog();
}

// The setup runs again on a machine whose service runs: a started service is restarted, a run in the
// foreground (./run.sh's) is left running and the service starts once it ends; every run exits 0 and
// says which.
TEST_F(InstallationTest, InstallingTwiceWhileTheServiceRunsSucceedsBothTimes) {
  std::vector<std::string> install{"-install", m_install, m_support, "-registerTrovanelS", "1"};
  std::string output;
  ASSERT_EQ(Adm(install, &output), 0) << output << AdmLog();
  EXPECT_NE(output.find("TrovanelSvc started"), std::string::npos) << output;
  ASSERT_EQ(Adm(install, &output), 0) << output << AdmLog();
  EXPECT_NE(output.find("TrovanelSvc restarted"), std::string::npos) << output;
  ServiceProcess waiter;
  EXPECT_TRUE(waiter.WaitForPort(m_ports.svc));
  ASSERT_EQ(Adm({"-uninstall", m_install, m_support}, &output), 0) << output << AdmLog();

  ServiceProcess foreground;
  foreground.Start({"-c"});
  ASSERT_TRUE(foreground.WaitForPort(m_ports.svc)) << foreground.Output();
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(Adm(install, &output), 0) << output << AdmLog();
    EXPECT_NE(output.find("runs in the foreground (pid " + std::to_string(foreground.Pid()) + ")"), std::string::npos)
        << output;
    EXPECT_NE(output.find("left running"), std::string::npos) << output;
    // No error for the start it did not need.
    EXPECT_EQ(output.find("Unable to start service"), std::string::npos) << output;
  }
  EXPECT_TRUE(Connects(m_ports.svc));
  foreground.Stop();
  EXPECT_EQ(foreground.ExitStatus(), 0) << foreground.Output();
  // The service starts once the run has ended.
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(m_root / "run/trovanel/TrovanelSvc.pid") && Connects(m_ports.svc); }));
  ASSERT_EQ(Adm({"-uninstall", m_install, m_support}, &output), 0) << output << AdmLog();
}

// A run of the previous release (its console run, or its service, which left the lock file 0644) holds
// the root's lock and the ports while the package's setup runs, twice: the service is registered, the
// run named and left running, the setup succeeds, and the service starts once that run ends.
TEST_F(InstallationTest, ARunOfThePreviousReleaseIsLeftRunningAndTheServiceStartsOnceItEnds) {
  std::vector<std::string> install{"-install", m_install, m_support, "-registerTrovanelS", "1"};
  std::string pidFile = m_root / "run/trovanel/TrovanelSvc.pid", output;
  for (mode_t mode : {0600, 0644}) {
    SCOPED_TRACE(mode);
    PreviousReleaseRun previous(mode, {m_ports.svc});
    ASSERT_GT(previous.Pid(), 0);
    for (int run = 0; run < 2; ++run) {
      ASSERT_EQ(Adm(install, &output), 0) << output << AdmLog();
      EXPECT_NE(output.find("installed"), std::string::npos) << output;
      EXPECT_NE(output.find("runs in the foreground (pid " + std::to_string(previous.Pid()) + ")"), std::string::npos)
          << output;
      EXPECT_NE(output.find("left running; the service starts once that run ends"), std::string::npos) << output;
      EXPECT_EQ(output.find("already in use"), std::string::npos) << output;
    }
    EXPECT_FALSE(fs::exists(pidFile));
    previous.End();
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(pidFile) && Connects(m_ports.svc); })) << AdmLog();
    ASSERT_EQ(Adm({"-uninstall", m_install, m_support}, &output), 0) << output << AdmLog();
    EXPECT_FALSE(Connects(m_ports.svc));
  }
}

// A process of the test's own at that pid number (clone3's set_tid: root may choose a free one), which
// waits until it is ended; of another account when uid is given (set by system calls: the child of a
// clone3 has one thread, which glibc's own calls would not know).
class PidNumberHolder {
 public:
  explicit PidNumberHolder(pid_t pid, uid_t uid = 0) {
    clone_args args{};
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<uintptr_t>(&pid);
    args.set_tid_size = 1;
    long child = syscall(SYS_clone3, &args, sizeof(args));
    if (child == 0) {
      if (uid && (syscall(SYS_setgroups, 0, nullptr) != 0 || syscall(SYS_setresgid, uid, uid, uid) != 0 ||
                  syscall(SYS_setresuid, uid, uid, uid) != 0)) {
        _exit(1);
      }
      for (;;) pause();
    }
    m_pid = child > 0 ? static_cast<pid_t>(child) : -1;
  }
  ~PidNumberHolder() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  PidNumberHolder(const PidNumberHolder&) = delete;
  PidNumberHolder& operator=(const PidNumberHolder&) = delete;
  pid_t Pid() const { return m_pid; }
  // Neither ended nor stopped by a signal since it started.
  bool Untouched() const {
    int status = 0;
    return m_pid > 0 && waitpid(m_pid, &status, WNOHANG | WUNTRACED) == 0;
  }

 private:
  pid_t m_pid = -1;
};

// The setup's waiter waits for the foreground run itself: another process that holds the run's pid
// number the moment the run ends keeps the service from starting no longer than that moment.
TEST_F(InstallationTest, TheWaiterStartsTheServiceWhenAnotherProcessTakesTheRunsPidAtItsEnd) {
  std::vector<std::string> install{"-install", m_install, m_support, "-registerTrovanelS", "1"};
  std::string output;
  ServiceProcess foreground;
  foreground.Start({"-c"});
  ASSERT_TRUE(foreground.WaitForPort(m_ports.svc)) << foreground.Output();
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(Adm(install, &output), 0) << output << AdmLog();
    EXPECT_NE(output.find("left running; the service starts once that run ends"), std::string::npos) << output;
  }
  pid_t pid = foreground.Pid();
  foreground.Stop();
  PidNumberHolder impostor(pid);
  ASSERT_EQ(impostor.Pid(), pid) << "the run's pid number is taken again";
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(m_root / "run/trovanel/TrovanelSvc.pid") && Connects(m_ports.svc); }))
      << AdmLog();
  EXPECT_FALSE(fs::exists(m_root / "run/trovanel/TrovanelSvc.waiting"));
  ASSERT_EQ(Adm({"-uninstall", m_install, m_support}, &output), 0) << output << AdmLog();
}

// The service killed (SIGKILL) leaves its pid file behind; another account's process that then takes
// its number is not the service: -stop and -restart signal nothing of it, and the setup and -start
// start the service.
TEST_F(InstallationTest, AnotherAccountsProcessAtADeadServicesPidIsNeitherSignalledNorTakenForTheService) {
  // The killed service is reaped here, so that its number is free at once.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  std::vector<std::string> install{TROVANEL_ADM_PROGRAM, "-install", m_install, m_support, "-registerTrovanelS", "1"};
  std::string service = m_install + "/TrovanelSvc", output;
  auto servicePid = [&] {
    return static_cast<pid_t>(std::atoi(ReadFileBytes(m_root / "run/trovanel/TrovanelSvc.pid").c_str()));
  };
  ASSERT_EQ(Run(install, &output), 0) << output << AdmLog();
  for (const std::vector<std::string>& start : {install, {service, "-start"}}) {
    SCOPED_TRACE(start[1]);
    pid_t pid = servicePid();
    ASSERT_TRUE(WaitUntil([&] { return Connects(m_ports.svc); })) << AdmLog();
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
    PidNumberHolder impostor(pid, 4801);
    ASSERT_EQ(impostor.Pid(), pid) << "the service's pid number is taken again";
    for (const char* control : {"-stop", "-restart"}) {
      Run({service, control}, &output);
      EXPECT_TRUE(impostor.Untouched()) << control << " signalled the account's process\n" << output;
    }
    EXPECT_EQ(Run(start, &output), 0) << output << AdmLog();
    EXPECT_TRUE(WaitUntil([&] { return servicePid() != pid && Connects(m_ports.svc); })) << output << AdmLog();
    EXPECT_TRUE(impostor.Untouched());
  }
  ASSERT_EQ(Adm({"-uninstall", m_install, m_support}, &output), 0) << output << AdmLog();
}

// Another account (nobody) loops on binding every listener of the service (bind_loop.py) from the
// moment it is up until it is ended; End gives what it took or received.
class ListenerSquatter {
 public:
  explicit ListenerSquatter(const std::vector<std::string>& listeners)
      : m_marker("/tmp/trovanel-squat-" + std::to_string(getpid())) {
    std::vector<std::string> argv{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3",
                                  SourcePath("service/program/tests/peer/bind_loop.py"), m_marker + ".looping",
                                  m_marker + ".stop"};
    argv.insert(argv.end(), listeners.begin(), listeners.end());
    for (const char* suffix : {".looping", ".stop"}) unlink((m_marker + suffix).c_str());
    m_thread = std::thread([this, argv] { m_run = RunProgram(argv); });
  }
  ~ListenerSquatter() { End(); }
  ListenerSquatter(const ListenerSquatter&) = delete;
  ListenerSquatter& operator=(const ListenerSquatter&) = delete;
  bool WaitLooping() const { return WaitUntil([&] { return fs::exists(m_marker + ".looping"); }); }
  std::string End() {
    if (m_thread.joinable()) {
      std::ofstream(m_marker + ".stop").flush();
      m_thread.join();
      for (const char* suffix : {".looping", ".stop"}) unlink((m_marker + suffix).c_str());
    }
    return m_run.output;
  }

 private:
  std::string m_marker;
  ProgramRun m_run;
  std::thread m_thread;
};

// Outside systemd a re-installation restarts the running service in place, its listeners kept: an
// account that loops on binding every port meanwhile gets none, and a mobile log-on sent after it
// reaches root's service.
TEST_F(InstallationTest, AReinstallationLeavesEveryPortWithRootWhileAnAccountLoopsOnBindingThem) {
  int raw = FreePort();
  RegSetHKLMTrovanelSvcLPDActivated(TRUE);
  RegSetHKLMTrovanelSvcLPDListenAddr(("127.0.0.1:" + std::to_string(raw)).c_str());
  std::vector<std::string> install{"-install", m_install, m_support, "-registerTrovanelS", "1",
                                   "-registerTrovanelArchive", "1", "-registerTrovanelMobile", "1",
                                   "-mobileAPIListenAddress", "127.0.0.1", "-mobileAPIListenPort", std::to_string(m_http)};
  std::string output;
  ASSERT_EQ(Adm(install, &output), 0) << output << AdmLog();
  auto serves = [&] {
    return RunProgram({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}",
                       "http://127.0.0.1:" + std::to_string(m_http) + "/version"})
               .output == "200" &&
           Connects(m_ports.svc) && Connects(raw);
  };
  ASSERT_TRUE(WaitUntil(serves)) << AdmLog();
  pid_t pid = static_cast<pid_t>(std::atoi(ReadFileBytes(m_root / "run/trovanel/TrovanelSvc.pid").c_str()));
  std::string host = "127.0.0.1:";
  ListenerSquatter squatter({"tcp:" + host + std::to_string(m_ports.svc), "udp:" + host + std::to_string(m_ports.discovery),
                             "tcp:" + host + std::to_string(m_http), "tcp:" + host + std::to_string(raw)});
  ASSERT_TRUE(squatter.WaitLooping());
  ASSERT_EQ(Adm(install, &output), 0) << output << AdmLog();
  EXPECT_NE(output.find("TrovanelSvc restarted"), std::string::npos) << output;
  EXPECT_EQ(output.find("did not open"), std::string::npos) << output;
  std::string logon = "{\"username\":\"alice\",\"password\":\"Alice-Mobile-Pw\",\"deviceId\":\"d\",\"lang\":\"en\"}";
  ProgramRun reply = RunProgram({"curl", "-s", "-H", "Content-Type: application/json", "--data-binary", logon,
                                 "http://127.0.0.1:" + std::to_string(m_http) + "/tvmobile/login"});
  EXPECT_NE(reply.output.find("\"successToken\""), std::string::npos) << reply.output;
  EXPECT_EQ(squatter.End(), "") << "the account took a port or received a peer's bytes";
  EXPECT_TRUE(serves());
  EXPECT_EQ(ReadFileBytes(m_root / "run/trovanel/TrovanelSvc.pid"), std::to_string(pid) + "\n")
      << "the service re-executed in place";
  ASSERT_EQ(Adm({"-uninstall", m_install, m_support}, &output), 0) << output << AdmLog();
}

TEST_F(InstallationTest, MobileWithoutArchiveIsWarnedAndStoredValuesWorkOnAFreshRoot) {
  std::string output;
  ASSERT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelMobile", "1", "-mobileAPIListenAddress",
                 "127.0.0.1"},
                &output),
            0)
      << output << AdmLog();
  EXPECT_NE(output.find("TrovanelAdm: The mobile module needs the archive module (-registerTrovanelArchive 1)"),
            std::string::npos)
      << output;
  EXPECT_EQ(RegGetHKLMTrovanelSvcMobileServerHTTPDListenAddr(), "127.0.0.1:2880");

  fs::remove(m_root / "etc/trovanel/stored-value.key");
  ASSERT_EQ(Adm({"-dbUser", "archivist", "-dbPassword", "s3cret"}, &output), 0) << output << AdmLog();
  CString user, password;
  ASSERT_TRUE(DecryptValue(RegGetHKLMTrovanelArcDBUserCrypted(), user));
  ASSERT_TRUE(DecryptValue(RegGetHKLMTrovanelArcDBPwdCrypted(), password));
  EXPECT_EQ(user, "archivist");
  EXPECT_EQ(password, "s3cret");
}

// An address and a port given together: each line shows the address the service will listen on.
TEST_F(InstallationTest, MobileAddressAndPortLinesShowTheValueKept) {
  std::string output;
  ASSERT_EQ(Adm({"-install", m_install, m_support, "-registerTrovanelMobile", "1", "-mobileAPIListenAddress",
                 "127.0.0.1", "-mobileAPIListenPort", "2881", "-mobileHTTPSListenAddress", "10.0.0.1",
                 "-mobileHTTPSListenPort", "8443"},
                &output),
            0)
      << output << AdmLog();
  EXPECT_EQ(RegGetHKLMTrovanelSvcMobileServerHTTPDListenAddr(), "127.0.0.1:2881");
  std::string log = AdmLog();
  for (const char* line : {"Overridding Mobile API address with '127.0.0.1:2881'...",
                           "Overridding Mobile API port with '127.0.0.1:2881'...",
                           "Overridding HTTPS Mobile API address with '10.0.0.1:8443'...",
                           "Overridding HTTPS Mobile API port with '10.0.0.1:8443'..."}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("127.0.0.1:2880"), std::string::npos) << log;
}

}  // namespace

namespace {

// The build tree installed with `cmake --install` into a prefix of the test's root.
class InstallLayoutTest : public InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    ProgramRun installed = RunProgram({TROVANEL_CMAKE, "--install", TROVANEL_BINARY_DIR, "--prefix", m_prefix});
    ASSERT_EQ(installed.status, 0) << installed.output;
  }
  std::string m_prefix = m_root / "opt/prefix";
};

TEST_F(InstallLayoutTest, ProgramsModulesAndSupportFolderAreWhereTheyAreLookedFor) {
  for (const char* file :
       {"bin/TrovanelSvc", "bin/TrovanelAdm", "bin/TrovanelTray", "bin/TrovanelClientPackageForICA",
        "lib/" TROVANEL_ARCH "/freerdp2/libtrovnl-client.so", "lib/trovanel/ica/vdTrvnlN.so",
        "share/trovanel/support/TrovanelSvc_Install.sh",
        "share/trovanel/support/Lexmark C524 PS3(Trovanel-FR)-Linux x86-64/Driver.ini"}) {
    EXPECT_TRUE(fs::exists(m_prefix + "/" + file)) << file;
  }
  ProgramRun version = RunProgram({m_prefix + "/bin/TrovanelSvc", "-v"});
  EXPECT_EQ(version.output.rfind("TrovanelSvc version 4.7", 0), 0u) << version.output;

  // The previous release's entries go by name (an unrelated file beside them stays), so that the menu
  // shows each entry once, and the uninstallation leaves none.
  std::string previous = Folder(std::string(kPreviousMenu) + "/Trovanel Server");
  for (const char* entry : kPreviousEntries) WriteText(previous + "/" + entry, kPreviousEntry);
  WriteText(previous + "/notes.txt", "not the product's\n");
  std::string bin = m_prefix + "/bin", support = m_prefix + "/share/trovanel/support", output;
  ASSERT_EQ(Run({bin + "/TrovanelAdm", "-install", bin, support, "-registerTrovanelS", "1", "-registerTrovanelThin",
                 "1", "-addPrinter", "1", bin, support, kDriver, "Trovanel Thin", "Thin"},
                &output),
            0)
      << output << AdmLog();
  std::vector<std::string> kept{"Trovanel Server", "Trovanel Server/notes.txt"};
  EXPECT_EQ(PathsBelow(m_root / kPreviousMenu), kept) << output;
  for (const char* entry : kPreviousEntries) {
    EXPECT_TRUE(fs::exists(m_prefix + "/share/applications/Brevok/Trovanel Server/" + entry)) << entry;
  }
  EXPECT_TRUE(PrinterExists("Trovanel Thin")) << "the driver folder of the installed support folder";
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\TrovanelSvc"));
  // The service started from the prefix finds the logon command the setup registered.
  ProgramRun config = RunClient(m_ports.svc, {"json", "{\"command\": \"getServerConfig\"}"});
  size_t registered = config.output.find("\"IsRegistered\"");
  ASSERT_NE(registered, std::string::npos) << config.output;
  EXPECT_NE(config.output.substr(registered, 20).find("true"), std::string::npos) << config.output;
  fs::remove(previous + "/notes.txt");
  for (const char* entry : kPreviousEntries) WriteText(previous + "/" + entry, kPreviousEntry);
  ASSERT_EQ(Run({bin + "/TrovanelAdm", "-uninstall", bin, support}, &output), 0) << output << AdmLog();
  EXPECT_FALSE(fs::exists(m_root / kPreviousMenu)) << output;
  EXPECT_TRUE(fs::is_directory(m_root / "usr/local/share/applications")) << "the menu folder itself stays";

  // The client package installer's installer mode copies itself into the programs' folder of its prefix;
  // the copy's run finds no ICA client there, so the installation fails.
  EXPECT_EQ(Run({bin + "/TrovanelClientPackageForICA"}, &output), 1) << output;
  EXPECT_TRUE(fs::exists(m_prefix + "/lib/trovanel/Brevok/TrovanelClientICA/TrovanelClientICA")) << output;
}

// Every program of the installation refuses what it does not take naming it, with exit 2, on standard
// error only. (TrovanelSvc skips a word that is no option: ProgramTest.VersionAndUsageTexts.)
TEST_F(InstallLayoutTest, EveryProgramNamesTheOptionOrArgumentItRefuses) {
  struct {
    const char* program;
    std::vector<std::string> arguments;
    const char* text;
  } cases[] = {
      {"bin/TrovanelSvc", {"--bogus"}, "TrovanelSvc: unknown option '--bogus'\n"},
      {"bin/TrovanelAdm", {"--bogus"}, "TrovanelAdm: bad option '--bogus'\n"},
      {"bin/TrovanelAdm", {"-v", "extra"}, "TrovanelAdm: '-v' takes no other argument\n"},
      {"lib/trovanel/TrovanelFirstRun", {"--bogus"}, "TrovanelFirstRun: unknown option '--bogus'\n"},
      {"lib/trovanel/TrovanelFirstRun", {"-h", "extra"}, "TrovanelFirstRun: '-h' takes no other argument\n"},
      {"lib/trovanel/TrovanelFirstRun", {"/s", "p", "/p.prn", "9100", "extra"},
       "TrovanelFirstRun: unexpected argument 'extra'\n"},
      {"lib/trovanel/TrovanelFirstRun", {"/s", "p", "/p.prn"},
       "TrovanelFirstRun: missing argument <raw port number>\n"},
      {"lib/trovanel/TrovanelFirstRun", {"/s", "p", "p.prn", "9100"},
       "TrovanelFirstRun: the port file 'p.prn' is not an absolute path\n"},
      {"lib/trovanel/TrovanelFirstRun", {"/s", "p", "/p.prn", "65536"},
       "TrovanelFirstRun: the raw port '65536' is not a number from 1 to 65535\n"},
      {"bin/TrovanelTray", {"--bogus"}, "TrovanelTray: unknown option 'bogus'\n"},
      {"bin/TrovanelTray", {"extra"}, "TrovanelTray: too many arguments 'extra'\n"},
      {"bin/TrovanelTrayForPlugIn", {"--bogus"}, "TrovanelTrayForPlugIn: unknown option 'bogus'\n"},
      {"bin/TrovanelTrayForPlugIn", {"extra"}, "TrovanelTrayForPlugIn: too many arguments 'extra'\n"},
      {"bin/TrovanelGatewayICA", {"--bogus"}, "TrovanelGatewayICA: unknown option 'bogus'\n"},
      {"bin/TrovanelGatewayICA", {"-uninstall", "extra"}, "TrovanelGatewayICA: too many arguments 'extra'\n"},
      {"bin/TrovanelClientPackageForICA", {"--bogus"}, "TrovanelClientPackageForICA: unknown option 'bogus'\n"},
      {"bin/TrovanelClientPackageForICA", {"-uninstall", "extra"},
       "TrovanelClientPackageForICA: too many arguments 'extra'\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{m_prefix + "/" + c.program};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    CapturedRun run = RunCapturing(argv);
    EXPECT_EQ(run.status, 2) << c.text << run.err;
    EXPECT_EQ(run.err.rfind(c.text, 0), 0u) << run.err;
    EXPECT_EQ(run.out, "") << c.text;
  }
}

// Under systemd the first-run helper says the raw port listens at once where its socket unit listens at
// that address: an added port's units are written and started (a running service restarted once for
// them), a moved one's unit keeps the former address until the service's next start. systemd is the
// test's own: /run/systemd/system in a mount namespace, and a systemctl on PATH that says the service
// is active and lists every socket unit on disk as listening.
TEST_F(InstallLayoutTest, UnderSystemdTheFirstRunHelperSaysWhetherTheRawPortsUnitListensThere) {
  if (geteuid() != 0) GTEST_SKIP() << "a mount namespace of the test's own needs root";
  fs::create_directories(m_root / "bin");
  std::ofstream(m_root / "bin/systemctl")
      << "#!/bin/sh\ncase \"$1\" in\n  is-active) echo active ;;\n"
         "  list-units) for unit; do\n    [ ! -e \"$TROVANEL_ROOT/etc/systemd/system/$unit\" ] || "
         "echo \"$unit loaded active listening\"\n  done ;;\nesac\nexit 0\n";
  ASSERT_EQ(chmod((m_root / "bin/systemctl").c_str(), 0755), 0);
  fs::create_directories(m_root / "etc/systemd/system");
  ASSERT_EQ(Run({m_prefix + "/bin/TrovanelSvc", "-install"}), 0);
  std::string out = m_root / "var/spool/trovanel/out/trovanel-file.prn";
  auto helper = [&](const std::string& port) {
    return RunCapturing({"env", "PATH=" + m_root / "bin" + ":" + getenv("PATH"), "unshare", "-m", "sh", "-c",
                         "mount -t tmpfs tmpfs /run && mkdir -p /run/systemd/system && exec \"$0\" \"$@\"",
                         m_prefix + "/lib/trovanel/TrovanelFirstRun", m_prefix + "/share/trovanel/support",
                         "Trovanel File", out, port});
  };
  struct {
    const char* port;
    const char* when;
  } cases[] = {{"9100", ""}, {"9101", " from the service's next start"}, {"9100", ""}};
  for (const auto& c : cases) {
    CapturedRun run = helper(c.port);
    EXPECT_EQ(run.status, 0) << c.port << run.err;
    EXPECT_EQ(run.out, "Printer 'Trovanel File' writes its jobs to '" + out +
                           "'; the raw port listens on 127.0.0.1:" + c.port + c.when + ".\n")
        << run.err;
  }
  EXPECT_NE(ReadFileBytes(m_root / "etc/systemd/system/TrovanelSvc-raw.socket").find("ListenStream=127.0.0.1:9100\n"),
            std::string::npos);
}

// Where the previous release's entries were, the setup follows no link and removes nothing from a folder
// that other accounts may change: each case stays as it was, and the setup says so.
TEST_F(InstallLayoutTest, ThePreviousReleasesMenuEntriesAreRemovedThroughNoLink) {
  std::string bin = m_prefix + "/bin", support = m_prefix + "/share/trovanel/support";
  std::string menu = m_root / kPreviousMenu, serverFolder = std::string(kPreviousMenu) + "/Trovanel Server";
  fs::path folder = m_root / serverFolder, outside = Folder("outside");
  for (const char* entry : kPreviousEntries) WriteText(outside / entry, kPreviousEntry);
  const struct {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"the folder a link",
       [&] {
         Folder(kPreviousMenu);
         fs::create_directory_symlink(outside, folder);
       }},
      {"each entry a link",
       [&] {
         Folder(serverFolder);
         for (const char* entry : kPreviousEntries) fs::create_symlink(outside / entry, folder / entry);
       }},
      {"a folder every account may change",
       [&] {
         chmod(Folder(serverFolder).c_str(), 0777);
         for (const char* entry : kPreviousEntries) WriteText(folder / entry, kPreviousEntry);
       }},
  };
  for (const auto& c : cases) {
    c.arrange();
    std::vector<std::string> before = PathsBelow(menu);
    std::string output;
    EXPECT_EQ(Run({bin + "/TrovanelAdm", "-uninstall", bin, support}, &output), 0) << c.what << output << AdmLog();
    EXPECT_EQ(PathsBelow(menu), before) << c.what;
    EXPECT_EQ(PathsBelow(outside), (std::vector<std::string>{kPreviousEntries[0], kPreviousEntries[1]})) << c.what;
    EXPECT_NE(output.find("TrovanelAdm: '" + (folder / kPreviousEntries[0]).string() + "' stays: "), std::string::npos)
        << c.what << output;
    fs::remove_all(menu);
  }
}

}  // namespace

namespace {

// ./run.sh's run of an installed prefix (cmake/first-run.sh) in the test's root, as a child whose
// output goes to a file, interrupted as a user would (Ctrl-C: SIGINT to the run's process group, as a
// terminal sends it). HOME lies outside the root and no variable names a folder inside it: whatever a
// program would write for its caller lands in HOME.
class FirstRunTest : public InstallLayoutTest {
 protected:
  void TearDown() override {
    Interrupt();
    // What a failed test left serving in the root (the run's group).
    if (!LeftInTheRoot().empty()) kill(-m_group, SIGKILL);
    InstallLayoutTest::TearDown();
    std::error_code ignored;
    fs::remove_all(m_home, ignored);
  }
  void Start() {
    m_pid = fork();
    if (m_pid == 0) {
      // A process group of its own, without the terminal's keyboard (its group is not the foreground one).
      setpgid(0, 0);
      dup2(open("/dev/null", O_RDONLY), 0);
      int fd = open((m_root / "first-run.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      setenv("TROVANEL_RAW_PORT", std::to_string(m_raw).c_str(), 1);
      setenv("TROVANEL_MOBILE_PORT", std::to_string(m_http).c_str(), 1);
      for (const std::string& variable : UserVariables()) putenv(strdup(variable.c_str()));
      for (const char* unset : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "ODBCINI", "ODBCSYSINI"}) {
        unsetenv(unset);
      }
      execl(TROVANEL_FIRST_RUN, TROVANEL_FIRST_RUN, m_prefix.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    m_group = m_pid;
  }
  // Ctrl-C, and the run's end: the script's, which waits for the service and its filter.
  void Interrupt() {
    if (m_pid <= 0) return;
    kill(-m_pid, SIGINT);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  // Whether the run has ended by itself; its exit status in m_status.
  bool Ended() {
    int status = 0;
    if (m_pid <= 0 || waitpid(m_pid, &status, WNOHANG) != m_pid) return m_pid <= 0;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    m_pid = -1;
    return true;
  }
  // The mobile port of the root's settings moved as docs/administration.md says: the mobile module's
  // installation again.
  testing::AssertionResult MoveMobilePort(const std::string& port) {
    std::string bin = m_prefix + "/bin", installed;
    if (Run({bin + "/TrovanelAdm", "-install", bin, m_prefix + "/share/trovanel/support", "-registerTrovanelMobile",
             "1", "-mobileAPIListenAddress", "127.0.0.1", "-mobileAPIListenPort", port},
            &installed) == 0) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << installed << AdmLog();
  }
  // The commands to try, once the filter has written them whole (up to their last line).
  std::string Commands() {
    const std::string last = "Stop the service with ESC or Ctrl-C.\n";
    std::string output;
    bool whole = WaitUntil([&] {
      output = Output();
      return output.find(last, output.find("Try it from another terminal")) != std::string::npos;
    });
    return whole ? output.substr(output.find("Try it from another terminal")) : "(none in)\n" + output;
  }
  // The caller's variables of a run by hand: HOME outside the root (the service's child environment
  // drops XDG_CONFIG_HOME).
  std::vector<std::string> UserVariables() const { return {"HOME=" + m_home}; }
  // The files below the folder, relative to it.
  static std::set<std::string> FilesBelow(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      files.insert(fs::relative(entry.path(), folder).string());
    }
    return files;
  }
  // Whether the account nobody reads the file (setpriv: no group of root's either).
  static bool NobodyReads(const std::string& file) {
    return RunProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "cat", file}).status == 0;
  }
  std::string Output() const { return ReadFileBytes(m_root / "first-run.out"); }
  // The processes of the root, the script's and the service's (their environment names it), one
  // "<pid> <command>" line each.
  std::string LeftInTheRoot() const {
    std::string variable = "TROVANEL_ROOT=" + m_root.Path(), left;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::string pid = entry.path().filename();
      if (pid.find_first_not_of("0123456789") != std::string::npos || std::stoi(pid) == getpid()) continue;
      std::string environment = ReadFileBytes(entry.path() / "environ");
      if (environment.find(variable + '\0') == std::string::npos && !environment.ends_with(variable)) continue;
      std::string command = ReadFileBytes(entry.path() / "cmdline");
      std::replace(command.begin(), command.end(), '\0', ' ');
      left += pid + " " + command + "\n";
    }
    return left;
  }
  static bool Accepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
  }
  static void SendRaw(int port, const std::string& bytes) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  std::string Mobile(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"curl", "-s", "--max-time", "300"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv).output;
  }

  pid_t m_pid = -1;
  pid_t m_group = -1;
  int m_status = -1;
  int m_raw = FreePort();
  std::string m_out = m_root / "var/spool/trovanel/out/trovanel-file.prn";
  std::string m_log = m_root / "var/log/trovanel/TrovanelSvcLogDir/TrovanelSvc.log";
  std::string m_home = MakeHome();

 private:
  static std::string MakeHome() {
    char pattern[] = "/tmp/trovanel-home-XXXXXX";
    return mkdtemp(pattern);
  }
};

TEST_F(FirstRunTest, ARawJobAndAPdfThroughTheMobileApiReachTheFilePrinterByteForByte) {
  TestAccount account("r", "first-run-pw");
  ASSERT_TRUE(account.Created());
  SetServiceSetting("TrovanelMobileServerTrovanelServers", "127.0.0.1:" + std::to_string(m_ports.svc));
  Start();
  // The raw port is not probed by a connection: an empty connection is an empty job, which the file
  // printer could write after the real one.
  std::string rawListening = "'LPD socket' now listening on tcp:127.0.0.1:" + std::to_string(m_raw) + ".";
  ASSERT_TRUE(WaitUntil([&] { return Output().find(rawListening) != std::string::npos && Accepts(m_http); })) << Output();
  ASSERT_EQ(Commands().rfind("Try it from another terminal", 0), 0u) << Output();

  std::string raw = "Hello from the raw port\f";
  SendRaw(m_raw, raw);
  EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(m_out) == raw; })) << Output();

  std::string pdf = m_root / "document.pdf";
  ASSERT_EQ(RunProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", pdf, "-c", "showpage"}).status, 0);
  std::string base = "http://127.0.0.1:" + std::to_string(m_http) + "/tvmobile/";
  ASSERT_TRUE(WaitForArchive(m_ports.svc)) << Output();
  CJSon login;
  login.Parse(Mobile({"-H", "Content-Type: application/json", "--data-binary",
                      "{\"username\":\"" + account.Name() + "\",\"password\":\"first-run-pw\",\"listPrinters\":true}",
                      base + "login"})
                  .c_str());
  ASSERT_EQ(login.GetInt("successToken"), 1) << Output();
  std::string printer;
  CJSon printers(login, "printerList");
  for (int i = 0; i < printers.GetCount(); ++i) {
    CJSon item;
    item.ReferTo(printers, i);
    if (item.GetString("printerName") == CString("Trovanel File")) printer = std::to_string(item.GetInt("printerId"));
  }
  ASSERT_FALSE(printer.empty());
  std::string printed = Mobile({"-F", std::string("sessionId=") + login.GetString("sessionId").GetString(), "-F",
                                "printerId=" + printer, "-F", "file=@" + pdf, base + "fileprint"});
  CJSon reply;
  reply.Parse(printed.c_str());
  EXPECT_EQ(reply.GetInt("successToken"), 1) << printed;
  EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(m_out) == ReadFileBytes(pdf); })) << Output();

  // Another account reads neither the document nor the log that names it.
  EXPECT_FALSE(NobodyReads(m_out)) << "the file printer's output";
  ASSERT_NE(ReadFileBytes(m_log), "");
  EXPECT_FALSE(NobodyReads(m_log)) << "the service's log";
}

// A supervisor's TERM, INT or HUP to the script's pid alone ends the service with it, as Ctrl-C (SIGINT to
// the whole group: the service has it too) does: the service stops (the filter passes its last lines
// on), no process of the root is left, and the script ends with the service's status, that of a stop.
TEST_F(FirstRunTest, ASignalToTheScriptAloneOrCtrlCEndsTheServiceWithIt) {
  struct {
    int signal;
    bool group;
  } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGINT, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.group ? " to the group" : " to the script"));
    fs::remove(m_root / "first-run.out");
    Start();
    ASSERT_EQ(Commands().rfind("Try it from another terminal", 0), 0u) << Output();
    kill(c.group ? -m_pid : m_pid, c.signal);
    EXPECT_TRUE(WaitUntil([this] { return Ended(); })) << Output();
    EXPECT_EQ(m_status, 0) << Output();
    EXPECT_EQ(LeftInTheRoot(), "") << Output();
    EXPECT_NE(Output().find("Foreground mode for 'TrovanelSvc' stopped.\n"), std::string::npos) << Output();
    if (m_pid > 0 || !LeftInTheRoot().empty()) return;  // TearDown ends what is left
  }
}

// ./run.sh's commands to try name what the service reports in its start lines: after the mobile port was
// changed in the root (the mobile module's installation again, as docs/administration.md says), a later run
// names the new port, not the first run's variable; a second run, refused while one serves, prints none and
// says why.
TEST_F(FirstRunTest, TheCommandsToTryNameThePortsTheServiceListensOn) {
  Start();
  ASSERT_EQ(Commands().rfind("Try it from another terminal", 0), 0u) << Output();
  Interrupt();
  std::string moved = std::to_string(FreePort());
  ASSERT_TRUE(MoveMobilePort(moved));

  fs::remove(m_root / "first-run.out");
  Start();  // TROVANEL_MOBILE_PORT still names the first run's port
  std::string commands = Commands();
  EXPECT_NE(commands.find("http://127.0.0.1:" + moved + "/tvmobile/login"), std::string::npos) << commands;
  EXPECT_EQ(commands.find(":" + std::to_string(m_http) + "/"), std::string::npos) << commands;
  EXPECT_NE(commands.find("/dev/tcp/127.0.0.1/" + std::to_string(m_raw)), std::string::npos) << commands;
  EXPECT_TRUE(Accepts(std::stoi(moved)));

  ProgramRun refused = RunProgram({TROVANEL_FIRST_RUN, m_prefix});
  EXPECT_NE(refused.status, 0) << refused.output;
  EXPECT_EQ(refused.output.find("Try it"), std::string::npos) << refused.output;
  std::string pid = std::to_string(QueryServiceInstance("TrovanelSvc").pid);
  EXPECT_NE(refused.output.find("Service 'TrovanelSvc' already runs in this root (pid " + pid + "): not started; "
                                "TrovanelSvc runs in the foreground (pid " + pid +
                                "): it stops with ESC or Ctrl-C in its terminal\n"),
            std::string::npos)
      << refused.output;
}

// The first-run helper again (docs/administration.md's move of the raw port) says when the raw port listens at its
// address: at once where the run serving the root listens there, else from the service's next start
// (outside systemd nothing restarts a run for new settings; a second move to the same port finds that
// address in the registry while the run still listens at the former one), which then listens there.
TEST_F(FirstRunTest, TheFirstRunHelperSaysWhetherTheRawPortListensNowOrFromTheNextStart) {
  Start();
  ASSERT_EQ(Commands().rfind("Try it from another terminal", 0), 0u) << Output();
  std::string raw = std::to_string(m_raw), moved = std::to_string(FreePort());
  auto helper = [&](const std::string& port) {
    return RunProgram({m_prefix + "/lib/trovanel/TrovanelFirstRun", m_prefix + "/share/trovanel/support",
                       "Trovanel File", m_out, port})
        .output;
  };
  auto said = [&](const std::string& port, const char* when) {
    return "Printer 'Trovanel File' writes its jobs to '" + m_out + "'; the raw port listens on 127.0.0.1:" + port +
           when + ".\n";
  };
  const char* later = " from the service's next start";
  EXPECT_EQ(helper(raw), said(raw, "")) << "the serving run's own address";
  EXPECT_EQ(helper(moved), said(moved, later)) << "moved while the run serves";
  EXPECT_EQ(helper(moved), said(moved, later)) << "moved again, the registry's address already, the run's not";
  EXPECT_TRUE(Accepts(m_raw)) << "the run keeps its address";
  Interrupt();
  EXPECT_EQ(helper(moved), said(moved, later)) << "no run serves";

  fs::remove(m_root / "first-run.out");
  Start();
  std::string listening = "'LPD socket' now listening on tcp:127.0.0.1:" + moved + ".";
  EXPECT_TRUE(WaitUntil([&] { return Output().find(listening) != std::string::npos; })) << Output();
  EXPECT_EQ(helper(moved), said(moved, "")) << "the next start's address";
}

// A later run whose mobile port another program holds (moved there as docs/administration.md says) prints no
// commands to try, whether the service then ends or serves without that listener, and names the
// listener with its address; a run that ends says so in its exit status.
TEST_F(FirstRunTest, ALaterRunWithoutItsMobileListenerPrintsNoCommandsAndSaysWhy) {
  Start();
  ASSERT_EQ(Commands().rfind("Try it from another terminal", 0), 0u) << Output();
  Interrupt();
  ClosedPort held;
  std::string port = std::to_string(held.Port());
  ASSERT_TRUE(MoveMobilePort(port));

  fs::remove(m_root / "first-run.out");
  Start();
  std::string missing = "'HTTPD socket' (the mobile API) did not open: 127.0.0.1:" + port +
                        " is already in use by another program";
  // Either the run ends, or it serves the others: the service-protocol listener opens last.
  ASSERT_TRUE(WaitUntil([&] {
    return Ended() || (Output().find(missing) != std::string::npos &&
                       Output().find("'TrovanelD socket' now listening on tcp:") != std::string::npos);
  })) << Output();
  std::string output = Output();
  EXPECT_EQ(output.find("Try it"), std::string::npos) << output;
  EXPECT_EQ(output.find("Every listener serves."), std::string::npos) << output;
  EXPECT_NE(output.find(missing), std::string::npos) << output;
  // A run that ended says so in its exit status.
  if (m_pid <= 0) {
    EXPECT_NE(m_status, 0) << output;
  }
}

// The first run (the setup, the service it starts and stops, the foreground service) and then a console
// run by hand write below the root only, nothing in HOME and nothing beside the programs; the service's
// log lies in var/log/trovanel both times.
TEST_F(FirstRunTest, TheFirstRunAndAConsoleRunByHandWriteNothingOutsideTheRoot) {
  std::set<std::string> installed = FilesBelow(m_prefix);
  Start();
  ASSERT_EQ(Commands().rfind("Try it from another terminal", 0), 0u) << Output();
  Interrupt();
  std::string started = "Starting main loop";
  size_t firstRun = ReadFileBytes(m_log).size();
  EXPECT_NE(ReadFileBytes(m_log).find(started), std::string::npos) << Output();
  ServiceProcess byHand;
  byHand.Start({"-c"}, UserVariables());
  ASSERT_TRUE(WaitUntil([this] { return Accepts(m_http); })) << byHand.Output();
  byHand.Stop();
  EXPECT_NE(ReadFileBytes(m_log).find(started, firstRun), std::string::npos) << byHand.Output();

  EXPECT_EQ(FilesBelow(m_home), std::set<std::string>{});
  // Beside the programs only the setup's copy of the mobile server's command, a program itself,
  std::set<std::string> added;
  for (const std::string& file : FilesBelow(m_prefix)) {
    if (!installed.count(file)) added.insert(file);
  }
  // and the setup's menu entries in the prefix's own menu folder.
  std::set<std::string> expected{"bin/TrovanelMobileServer.sh", "share/applications/Brevok",
                                 "share/applications/Brevok/Trovanel Server"};
  for (const char* entry : {"Trovanel Administrator", "Uninstall Trovanel"}) {
    expected.insert(std::string("share/applications/Brevok/Trovanel Server/") + entry + ".desktop");
  }
  EXPECT_EQ(added, expected) << "written beside the programs";
  EXPECT_TRUE(fs::exists(m_root / "var/log/trovanel/TrovanelAdmLogDir/TrovanelAdm.log"));
}

}  // namespace
