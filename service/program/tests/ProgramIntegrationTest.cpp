// TrovanelSvc as a program: its command line, the console run, the service frame over the service
// control stand-in, systemd's notify socket and unit.
#include <gtest/gtest.h>
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "commonlibcpp/base/ErrorText.h"
#include "platform/Registry.h"
#include "platform/WinError.h"
#include "platform/WinSock.h"
#include "platform/ServiceControl.h"
#include "platform/SocketUnits.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/OtherAccount.h"
#include "platform/tests/WaitUntil.h"
#include "productcommon/settings/Settings.h"
#include "service/program/tests/support/ServiceProcess.h"

namespace {

// The established usage text whole and in its order, then the options added since.
const char kUsage[] =
    "valid options are: -install    : install service\n"
    "                   -uninstall  : uninstall service\n"
    "                   -debug      : debug mode activated\n"
    "                   -portsvc <port>: SVC listening port for console mode\n"
    "                   -portmob <port>: Mobile listening port for console mode\n"
    "                   -start      : start service\n"
    "                   -stop       : stop service\n"
    "                   -c          : start in console mode\n"
    "                   -ch         : start in console mode (hidden window)\n"
    "                   -v          : display version\n"
    "                   -restart    : restart service (outside systemd in place, keeping its ports)\n"
    "                   -waitrun <pid>: wait until the run <pid> that holds the root has ended\n";

bool ServiceKeyExists() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\TrovanelSvc", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// TrovanelSvc's standard error alone (its standard output dropped), and its exit status.
ProgramRun RunServiceErrors(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"sh", "-c", "exec \"$0\" \"$@\" 2>&1 >/dev/null", ServiceProgram()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgram(argv);
}

// The service's standard error with its output (ServiceProcess keeps the output alone).
const std::vector<std::string> kWithErrors{"sh", "-c", "exec \"$0\" \"$@\" 2>&1"};

class ProgramTest : public ::testing::Test {
 protected:
  TempRoot m_root;
};

TEST_F(ProgramTest, VersionAndUsageTexts) {
  EXPECT_EQ(RunService({"-v"}).output, "TrovanelSvc version 4.7.0220");
  EXPECT_EQ(RunService({"/V"}).output, "TrovanelSvc version 4.7.0220");
  for (const char* help : {"--help", "-h", "/HELP"}) {
    ProgramRun run = RunService({help});
    EXPECT_EQ(run.status, 0) << help;
    EXPECT_EQ(run.output, kUsage) << help;
  }
  // The whole line is checked before any option is carried out: nothing of a line with an unknown
  // option is done. Arguments without '-' or '/' are skipped silently.
  ProgramRun parsed = RunService({"word", "-v", "-x", "-v"});
  EXPECT_EQ(parsed.output, "");
  EXPECT_EQ(parsed.status, 2);
  EXPECT_EQ(RunService({"-install", "-portsvc", "0"}).status, 2);
  EXPECT_FALSE(ServiceKeyExists());
  ProgramRun help = RunService({"-install", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output, kUsage);
  EXPECT_FALSE(ServiceKeyExists());
  ProgramRun hidden = RunService({"-startprogramhidden"});
  EXPECT_EQ(hidden.output, "No program provided.");
  EXPECT_EQ(hidden.status, 2);
}

// A bad option or value is said on stderr with the usage, and the exit code is 2; so is a start
// without options, which no service controller made.
TEST_F(ProgramTest, BadOptionsAndValuesExitWithTwoAndTheUsageOnStandardError) {
  struct {
    std::vector<std::string> arguments;
    const char* text;
  } cases[] = {
      {{"-bogus"}, "TrovanelSvc: unknown option '-bogus'\n"},
      {{"-portsvc", "abc", "-c"}, "TrovanelSvc: option '-portsvc' needs a port number from 1 to 65535 (got 'abc')\n"},
      {{"-portmob", "99999", "-c"}, "(got '99999')"},
      {{"-portsvc", "0", "-c"}, "(got '0')"},
      {{"-portsvc", "-1", "-c"}, "(got '-1')"},
      {{"-portmob"}, "TrovanelSvc: option '-portmob' needs a port number from 1 to 65535 (got '')\n"},
      {{}, "The service process could not connect to the service controller."},
  };
  for (const auto& c : cases) {
    ProgramRun run = RunServiceErrors(c.arguments);
    EXPECT_EQ(run.status, 2) << c.text << run.output;
    EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(kUsage), std::string::npos) << run.output;
  }
}

TEST_F(ProgramTest, StartProgramHiddenPassesTheQuotedParameters) {
  std::string marker = m_root / "args.txt";
  std::string script = m_root / "record.sh";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > " << marker << "\n";
  std::filesystem::permissions(script, std::filesystem::perms(0755));
  ProgramRun run = RunService({"-startprogramhidden", script, "my file.txt", "-v"});
  // Every argument after the option goes to the program, options included.
  EXPECT_EQ(run.output,
            "Executing '" + script + "' [\"" + script + "\" \"my file.txt\" \"-v\"] in hidden mode...\n");
  WaitUntil([&] { return !ReadFileBytes(marker).empty(); });
  EXPECT_EQ(ReadFileBytes(marker), script + "|my file.txt|-v|");
}

// Each of SIGTERM, SIGINT and SIGHUP (a hang-up of its terminal) is the console run's stop.
TEST_F(ProgramTest, ConsoleRunStopsOnSigtermSigintOrSighupAndReleasesItsPorts) {
  ServicePorts ports = ConfigureServicePorts();
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    ServiceProcess service;
    int svc = FreePort();
    service.Start({"-portsvc", std::to_string(svc), "-c"});
    ASSERT_TRUE(service.WaitForPort(svc)) << service.Output();
    // The override replaced the port of the setting only.
    EXPECT_FALSE(Connects(ports.svc));
    double seconds = service.Stop(signal);
    EXPECT_EQ(service.ExitStatus(), 0);
    // About 2 s (the worker's pause); a stop that hangs gives -1.
    EXPECT_GT(seconds, 1.5);
    std::string output = service.Output();
    EXPECT_NE(output.find("Starting 'TrovanelSvc' in foreground mode, hit <ESC> to exit...\n"), std::string::npos);
    EXPECT_NE(output.find("'TrovanelD socket' now listening on tcp:127.0.0.1:" + std::to_string(svc) + ".\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Foreground mode for 'TrovanelSvc' stopped.\n"), std::string::npos) << output;
    // A second run binds the same ports at once.
    ServiceProcess again;
    again.Start({"-portsvc", std::to_string(svc), "-c"});
    EXPECT_TRUE(again.WaitForPort(svc)) << again.Output();
  }
}

TEST_F(ProgramTest, InstallStartStopUninstallThroughTheServiceControl) {
  ServicePorts ports = ConfigureServicePorts();
  ProgramRun install = RunService({"-install"});
  EXPECT_EQ(install.output,
            "Service 'TrovanelSvc - Trovanel printing redirection' not installed --> installation...\n"
            "Service 'TrovanelSvc - Trovanel printing redirection' installed.\n");
  EXPECT_NE(RunService({"-install"}).output.find("already installed --> modification...\n"), std::string::npos);

  ProgramRun start = RunService({"-start"});
  EXPECT_EQ(start.output.rfind("Starting service 'TrovanelSvc'.", 0), 0u) << start.output;
  EXPECT_NE(start.output.find("\nService 'TrovanelSvc - Trovanel printing redirection' started.\n"), std::string::npos)
      << start.output;
  std::string pidFile = m_root / "run/trovanel/TrovanelSvc.pid";
  pid_t pid = static_cast<pid_t>(std::stol(ReadFileBytes(pidFile)));
  EXPECT_EQ(kill(pid, 0), 0);
  ServiceProcess waiter;
  ASSERT_TRUE(waiter.WaitForPort(ports.svc));
  // A second start is refused naming the service's run (exit 3: a retry would not mend it).
  ProgramRun again = RunServiceErrors({"-start"});
  EXPECT_EQ(again.status, 3);
  EXPECT_EQ(again.output, "Unable to start service 'TrovanelSvc - Trovanel printing redirection' (TrovanelSvc already "
                          "runs as a service (pid " + std::to_string(pid) + ")).\n");

  auto begin = std::chrono::steady_clock::now();
  ProgramRun stop = RunService({"-stop"});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_NE(stop.output.find("Service 'TrovanelSvc - Trovanel printing redirection' stopped.\n"), std::string::npos)
      << stop.output;
  // About 2.2 s; the bound only catches a stop that hangs.
  EXPECT_LT(seconds, std::chrono::duration<double>(kHangBound).count());
  // Stopped is reported before the process has ended.
  EXPECT_TRUE(WaitUntil([pid] { return kill(pid, 0) != 0; }));
  EXPECT_FALSE(Connects(ports.svc));

  ProgramRun uninstall = RunService({"-uninstall"});
  EXPECT_EQ(uninstall.output,
            "Removing service 'TrovanelSvc - Trovanel printing redirection'...\n"
            "Service 'TrovanelSvc - Trovanel printing redirection' removed.\n");
  EXPECT_FALSE(ServiceKeyExists());
  EXPECT_FALSE(std::filesystem::exists(m_root / "run/trovanel/TrovanelSvc.pid"));
  EXPECT_FALSE(std::filesystem::exists(m_root / "run/trovanel/TrovanelSvc.status"));
  EXPECT_FALSE(std::filesystem::exists(m_root / "etc/systemd/system/TrovanelSvc.service"));
  for (const char* option : {"-stop", "-start", "-uninstall"}) {
    ProgramRun missing = RunServiceErrors({option});
    EXPECT_EQ(missing.status, 1) << option;
    EXPECT_NE(missing.output.find("Service 'TrovanelSvc - Trovanel printing redirection' does not exist.\n"),
              std::string::npos)
        << option << missing.output;
  }
}

// With a port taken by another program, -start's service serves the other listeners: -start exits 4
// naming the listener, its address and why, and the console run says it on stderr (tried again, never
// "Every listener serves."); no accepting thread of a listener that never opened writes a line.
TEST_F(ProgramTest, StartWithoutAListenerNamesItWithItsAddressAndExitsFour) {
  struct {
    const char* setting;
    const char* listener;
  } cases[] = {
      {"TrovanelMobileServerHTTPDListenAddr", "'HTTPD socket' (the mobile API) did not open: "},
      {"TrovanelSvcListenAddr", "'TrovanelD socket' (the service protocol) did not open: "},
  };
  ServicePorts ports = ConfigureServicePorts();
  SetModuleInstalled("TrovanelMobileInstalled");
  ASSERT_EQ(RunService({"-install"}).status, 0);
  std::string log = m_root / "var/log/trovanel/TrovanelSvcLogDir/TrovanelSvc.log";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    ClosedPort taken;
    std::string address = "127.0.0.1:" + std::to_string(taken.Port());
    SetServiceSetting("TrovanelMobileServerHTTPDListenAddr", "127.0.0.1:" + std::to_string(FreePort()));
    SetServiceSetting("TrovanelSvcListenAddr", "127.0.0.1:" + std::to_string(ports.svc));
    SetServiceSetting(c.setting, address);
    ProgramRun start = RunProgram({"sh", "-c", "exec \"$0\" \"$@\" 2>&1", ServiceProgram(), "-start"});
    EXPECT_EQ(start.status, 4) << start.output;
    EXPECT_NE(start.output.find("started."), std::string::npos) << start.output;
    EXPECT_NE(start.output.find("\nError:" + std::string(c.listener) + address + " is already in use by another program"),
              std::string::npos)
        << start.output;
    EXPECT_EQ(RunService({"-stop"}).status, 0);
    ServiceProcess console;
    console.Start({"-c"}, {}, kWithErrors);
    std::string said = std::string(c.listener) + address + " is already in use by another program; served without it";
    EXPECT_TRUE(WaitUntil([&] { return console.Output().find(said) != std::string::npos; })) << console.Output();
    EXPECT_TRUE(WaitUntil([&] { return console.Output().find("Starting main loop") != std::string::npos ||
                                       ReadFileBytes(log).find("Starting main loop") != std::string::npos; }));
    console.Stop();
    EXPECT_EQ(console.Output().find("Every listener serves."), std::string::npos) << console.Output();
    EXPECT_EQ(ReadFileBytes(log).find("An accepting thread cannot wait"), std::string::npos) << ReadFileBytes(log);
  }
  EXPECT_EQ(RunService({"-uninstall"}).status, 0);
}

// One run of the service per root: a second one, in the console or as the service, is refused before
// it opens a socket (exit status 3: a restart would not mend it), naming the run that serves and what stops it; the control manager counts a foreground run as
// running and cannot stop it.
TEST_F(ProgramTest, ASecondRunInTheSameRootIsRefusedAtOnceNamingTheRunningOne) {
  ConfigureServicePorts();
  ServiceProcess first;
  int port = FreePort();
  first.Start({"-portsvc", std::to_string(port), "-c"});
  ASSERT_TRUE(first.WaitForPort(port)) << first.Output();
  std::string held = std::to_string(first.Pid());
  int other = FreePort();
  ProgramRun second = RunProgram({"timeout", "120", "sh", "-c", "exec \"$0\" \"$@\" 2>&1", ServiceProgram(),
                                  "-portsvc", std::to_string(other), "-c"});
  EXPECT_EQ(second.status, 3) << second.output;
  EXPECT_EQ(second.output, "Service 'TrovanelSvc' already runs in this root (pid " + held + "): not started; TrovanelSvc "
                           "runs in the foreground (pid " + held + "): it stops with ESC or Ctrl-C in its terminal\n");
  EXPECT_EQ(second.output.find("Unable to create socket"), std::string::npos) << second.output;
  EXPECT_EQ(second.output.find("foreground mode"), std::string::npos) << second.output;
  EXPECT_FALSE(Connects(other));

  ASSERT_EQ(RunService({"-install"}).status, 0);
  SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service = OpenService(manager, "TrovanelSvc", SERVICE_ALL_ACCESS);
  SERVICE_STATUS status;
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
  EXPECT_EQ(status.dwControlsAccepted, 0u);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  // The start and the stop name the foreground run and say how it stops; the refused start exits 3.
  std::string foreground = "(TrovanelSvc runs in the foreground (pid " + std::to_string(first.Pid()) +
                           "): it stops with ESC or Ctrl-C in its terminal).\n";
  ProgramRun start = RunServiceErrors({"-start"});
  EXPECT_EQ(start.status, 3);
  EXPECT_EQ(start.output, "Unable to start service 'TrovanelSvc - Trovanel printing redirection' " + foreground);
  ProgramRun stop = RunServiceErrors({"-stop"});
  EXPECT_EQ(stop.status, 1);
  EXPECT_EQ(stop.output, "Unable to stop service 'TrovanelSvc - Trovanel printing redirection' " + foreground);
  EXPECT_TRUE(Connects(port)) << "the foreground run goes on";
  first.Stop();

  // The other way round: a started service holds the root against a console run.
  ASSERT_EQ(RunService({"-start"}).status, 0);
  pid_t pid = static_cast<pid_t>(std::stol(ReadFileBytes(m_root / "run/trovanel/TrovanelSvc.pid")));
  ProgramRun console = RunProgram({"timeout", "120", "sh", "-c", "exec \"$0\" \"$@\" 2>&1", ServiceProgram(), "-c"});
  EXPECT_EQ(console.status, 3);
  EXPECT_EQ(console.output, "Service 'TrovanelSvc' already runs in this root (pid " + std::to_string(pid) +
                                "): not started; `TrovanelSvc -stop` stops it\n");
  EXPECT_EQ(RunService({"-uninstall"}).status, 0);
}

// Under systemd a run in the foreground is refused (exit 3, before any port) while socket units of the
// service are active, naming them and what to type: a connection accepted on a unit's socket would
// start the service, which the run's lock refuses, and the job would be lost. With none of this root's
// (systemd still listing those of a service of the same name elsewhere) it serves. systemd is the test's own: /run/systemd/system in a mount namespace, and a systemctl on PATH
// that lists the units the case gives.
TEST_F(ProgramTest, UnderSystemdAForegroundRunBesideActiveSocketUnitsIsRefusedNamingThem) {
  if (geteuid() != 0) GTEST_SKIP() << "a mount namespace of the test's own needs root";
  ServicePorts ports = ConfigureServicePorts();
  std::filesystem::create_directories(m_root / "bin");
  std::ofstream(m_root / "bin/systemctl") << "#!/bin/sh\n[ \"$1\" = list-units ] && cat \"$TROVANEL_ROOT/units\"\nexit 0\n";
  ASSERT_EQ(chmod((m_root / "bin/systemctl").c_str(), 0755), 0);
  std::vector<std::string> systemd{"env", "PATH=" + m_root / "bin" + ":" + getenv("PATH"), "unshare", "-m", "sh", "-c",
                                   "mount -t tmpfs tmpfs /run && mkdir -p /run/systemd/system && exec \"$0\" \"$@\" 2>&1"};
  std::ofstream(m_root / "units") << "TrovanelSvc-raw.socket loaded active listening TrovanelSvc listener raw\n"
                                     "TrovanelSvc-svc.socket loaded active listening TrovanelSvc listener svc\n";
  // This root's units: a service of the same name in another root counts for nothing.
  std::filesystem::create_directories(m_root / "etc/systemd/system");
  for (const char* unit : {"TrovanelSvc-raw.socket", "TrovanelSvc-svc.socket"}) {
    std::ofstream(m_root / "etc/systemd/system/" + unit) << "[Socket]\n";
  }
  std::vector<std::string> refused{"timeout", "120"};
  refused.insert(refused.end(), systemd.begin(), systemd.end());
  refused.insert(refused.end(), {ServiceProgram(), "-c"});
  ProgramRun run = RunProgram(refused);
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_EQ(run.output,
            "Service 'TrovanelSvc' not started in the foreground: its socket units hold its ports "
            "(TrovanelSvc-raw.socket, TrovanelSvc-svc.socket), and systemd would start the service for a connection "
            "there, which this run would refuse. `systemctl start TrovanelSvc` runs it under systemd (`journalctl -fu "
            "TrovanelSvc` follows it); or `systemctl stop TrovanelSvc.service 'TrovanelSvc-*.socket'` first (its ports "
            "are then free until this run binds them)\n");
  EXPECT_FALSE(Connects(ports.svc));

  for (const char* unit : {"TrovanelSvc-raw.socket", "TrovanelSvc-svc.socket"}) {
    std::filesystem::remove(m_root / "etc/systemd/system/" + unit);
  }
  ServiceProcess console;
  console.Start({"-c"}, {}, systemd);
  EXPECT_TRUE(console.WaitForPort(ports.svc)) << console.Output();
  console.Stop();
  EXPECT_EQ(console.ExitStatus(), 0) << console.Output();

  // A service that holds the root is named by the lock's refusal with what stops it under systemd: its
  // socket units too where it has them, as they would keep the run out next.
  ASSERT_EQ(RunService({"-install"}).status, 0);
  ASSERT_EQ(RunService({"-start"}).status, 0);
  std::string pid = std::to_string(std::stol(ReadFileBytes(m_root / "run/trovanel/TrovanelSvc.pid")));
  for (const char* stop : {"`systemctl stop TrovanelSvc` stops it",
                           "`systemctl stop TrovanelSvc.service 'TrovanelSvc-*.socket'` stops it and its socket units"}) {
    run = RunProgram(refused);
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_EQ(run.output, "Service 'TrovanelSvc' already runs in this root (pid " + pid + "): not started; " + stop + "\n");
    std::ofstream(m_root / "etc/systemd/system/TrovanelSvc-raw.socket") << "[Socket]\n";
  }
  EXPECT_EQ(RunService({"-uninstall"}).status, 0);
}

// The previous release locked the root by flock alone, and its service left the lock file 0644: while
// such a run holds the lock and the ports, a console run or a start of this release is refused as a
// second run, naming it, before any port; the lock file stays the one it holds.
TEST_F(ProgramTest, ARunOfThePreviousReleaseKeepsThisReleasesRunsOut) {
  ServicePorts ports = ConfigureServicePorts();
  ASSERT_EQ(RunService({"-install"}).status, 0);
  std::string lock = m_root / "run/trovanel/TrovanelSvc.lock";
  for (mode_t mode : {0600, 0644}) {
    SCOPED_TRACE(mode);
    PreviousReleaseRun previous(mode, {ports.svc});
    ASSERT_GT(previous.Pid(), 0);
    struct stat before{}, after{};
    ASSERT_EQ(stat(lock.c_str(), &before), 0);
    ProgramRun console = RunProgram({"timeout", "120", "sh", "-c", "exec \"$0\" \"$@\" 2>&1", ServiceProgram(), "-c"});
    EXPECT_NE(console.status, 0) << console.output;
    EXPECT_NE(console.output.find("Service 'TrovanelSvc' already runs in this root (pid " +
                                  std::to_string(previous.Pid()) + "): not started"),
              std::string::npos)
        << console.output;
    ProgramRun start = RunServiceErrors({"-start"});
    EXPECT_EQ(start.status, 3);
    EXPECT_NE(start.output.find("(TrovanelSvc runs in the foreground (pid " + std::to_string(previous.Pid()) + ")"),
              std::string::npos)
        << start.output;
    for (const std::string& output : {console.output, start.output}) {
      EXPECT_EQ(output.find("already in use"), std::string::npos) << output;
    }
    ASSERT_EQ(stat(lock.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the held lock file was replaced";
    EXPECT_EQ(RunProgram({"flock", "-n", lock, "true"}).status, 1) << "the previous release's lock was dropped";
  }
  EXPECT_EQ(RunService({"-start"}).status, 0);
  EXPECT_TRUE(Connects(ports.svc));
  EXPECT_EQ(RunService({"-uninstall"}).status, 0);
}

// The attacks of another account on root's service (nobody through setpriv; the root is open to others,
// as "/" is): it opens the lock file that an earlier version left readable and waits in flock and in a lock
// for reading, and it runs the world-executable TrovanelSvc -c on root's root. Root's service still starts
// and serves, and the account's run is refused, saying why, before it opens a port.
TEST_F(ProgramTest, AnotherAccountNeitherKeepsTheServiceOutNorRunsOnTheRootsSettings) {
  ServicePorts ports = ConfigureServicePorts();
  ASSERT_EQ(chmod(m_root.Path().c_str(), 0755), 0);
  ASSERT_EQ(RunService({"-install"}).status, 0);
  std::filesystem::create_directories(m_root / "run/trovanel");
  std::string lock = m_root / "run/trovanel/TrovanelSvc.lock";
  std::ofstream(lock) << "1 service\n";
  ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
  std::string marks = m_root / "marks";
  std::filesystem::create_directories(marks);
  std::filesystem::permissions(marks, std::filesystem::perms::all);
  std::thread stranger([&] {
    RunProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c",
                "import fcntl, os, sys, time\n"
                "lock, marks = sys.argv[1], sys.argv[2]\n"
                "fd = os.open(lock, os.O_RDONLY)\n"
                "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                "fcntl.lockf(fd, fcntl.LOCK_SH)\n"
                "open(marks + '/held', 'w').close()\n"
                "while not os.path.exists(marks + '/done'): time.sleep(0.1)\n",
                lock, marks});
  });
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(marks + "/held"); }));
  for (int run = 0; run < 2; ++run) {
    ProgramRun start = RunProgram({"sh", "-c", "exec \"$0\" \"$@\" 2>&1", ServiceProgram(), "-start"});
    EXPECT_EQ(start.status, 0) << run << start.output;
    EXPECT_TRUE(Connects(ports.svc)) << run;
    EXPECT_EQ(RunService({"-stop"}).status, 0) << run;
  }
  std::ofstream(marks + "/done").close();
  stranger.join();
  struct stat file{};
  ASSERT_EQ(stat(lock.c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 07777, 0600u);

  ProgramRun console = RunProgram({"timeout", "120", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sh",
                                   "-c", "exec \"$0\" \"$@\" 2>&1", ServiceProgram(), "-c"});
  EXPECT_EQ(console.status, 3) << console.output;
  EXPECT_NE(console.output.find("Service 'TrovanelSvc' runs only as the owner of its root '" + m_root.Path() +
                                "' (uid 0), not as uid 65534: not started"),
            std::string::npos)
      << console.output;
  EXPECT_EQ(console.output.find("foreground mode"), std::string::npos) << console.output;
  EXPECT_EQ(RunService({"-start"}).status, 0);
  EXPECT_TRUE(Connects(ports.svc));
  EXPECT_EQ(RunService({"-uninstall"}).status, 0);
}

TEST_F(ProgramTest, UninstallStopsARunningService) {
  ServicePorts ports = ConfigureServicePorts();
  RunService({"-install", "-start"});
  ServiceProcess waiter;
  ASSERT_TRUE(waiter.WaitForPort(ports.svc));
  ProgramRun uninstall = RunService({"-uninstall"});
  EXPECT_NE(uninstall.output.find("Stopping service 'TrovanelSvc - Trovanel printing redirection'...\n"),
            std::string::npos);
  EXPECT_NE(uninstall.output.find("\nService 'TrovanelSvc - Trovanel printing redirection' stopped.\n"),
            std::string::npos)
      << uninstall.output;
  EXPECT_FALSE(Connects(ports.svc));
  EXPECT_FALSE(ServiceKeyExists());
}

// The datagrams systemd would get, read from a notify socket of the test's own.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) : m_path(path) {
    m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    timeval wait{std::chrono::seconds(kHangBound).count(), 0};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  }
  ~NotifySocket() { close(m_fd); }
  // The datagrams until one holds the text; "" when none came in time.
  std::string WaitFor(const std::string& text) {
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = recv(m_fd, buffer, sizeof(buffer), 0)) > 0;) {
      all.append(buffer, static_cast<size_t>(n)).append("\n");
      if (all.find(text) != std::string::npos) return all;
    }
    return "";
  }

 private:
  std::string m_path;
  int m_fd = -1;
};

TEST_F(ProgramTest, NotifiesSystemdWhenReadyAndWhenStopping) {
  ServicePorts ports = ConfigureServicePorts();
  NotifySocket notify(m_root / "notify.sock");
  ServiceProcess service;
  service.Start({}, {"NOTIFY_SOCKET=" + (m_root / "notify.sock")});
  std::string ready = notify.WaitFor("READY=1");
  ASSERT_NE(ready, "") << service.Output();
  // READY=1 comes once the listener is up: the port accepts at that moment.
  EXPECT_TRUE(Connects(ports.svc));
  EXPECT_NE(ready.find("STATUS=Running"), std::string::npos) << ready;
  kill(service.Pid(), SIGTERM);
  EXPECT_NE(notify.WaitFor("STOPPING=1"), "");
  EXPECT_GT(service.Stop(), -1.0);
}

// As a service and in a console run alike the log goes where the setting TrovanelSvcLogDir says, its
// default included: the folder the administration shows is the one written, below the root's
// var/log/trovanel (never beside the program, never in the caller's configuration folder), and no other
// account enters it. A stored folder is kept.
TEST_F(ProgramTest, AsAServiceAndInTheConsoleTheLogIsInTheFolderTheSettingShows) {
  ServicePorts ports = ConfigureServicePorts();
  ASSERT_TRUE(RegSetHKLMTrovanelInstallDir((m_root / "opt").c_str()));
  EXPECT_EQ(RegGetHKLMTrovanelSvcLogDir().GetString(), m_root / "var/log/trovanel/TrovanelSvcLogDir");
  EXPECT_EQ(RegGetHKLMTrovanelSvcWorkDir().GetString(), m_root / "var/lib/trovanel/TrovanelSvcWorkDir");
  struct Run {
    const char* name;
    std::vector<std::string> arguments;
    std::string stored;  // TrovanelSvcLogDir, "" for none
  };
  for (const Run& run :
       {Run{"service", {}, ""}, Run{"console", {"-c"}, ""}, Run{"stored", {"-c"}, m_root / "kept"}}) {
    SCOPED_TRACE(run.name);
    if (!run.stored.empty()) {
      ASSERT_TRUE(RegSetHKLMTrovanelSvcLogDir(run.stored.c_str()));
    }
    std::string shown = RegGetHKLMTrovanelSvcLogDir().GetString();
    // A service manager's socket, which the service needs.
    std::string socket = m_root / (std::string(run.name) + ".sock");
    NotifySocket notify(socket);
    ServiceProcess service;
    service.Start(run.arguments, {"XDG_CONFIG_HOME=" + (m_root / "config"), "NOTIFY_SOCKET=" + socket});
    ASSERT_TRUE(service.WaitForPort(ports.svc, 120)) << service.Output();
    EXPECT_NE(service.Output().find("Log dir is '" + shown + "'"), std::string::npos) << service.Output();
    service.Stop();
    EXPECT_NE(ReadFileBytes(shown + "/TrovanelSvc.log").find("Starting main loop"), std::string::npos);
    struct stat folder{};
    ASSERT_EQ(stat(shown.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
  }
  EXPECT_FALSE(std::filesystem::exists(m_root / "opt")) << "written beside the program";
  EXPECT_FALSE(std::filesystem::exists(m_root / "config")) << "written in the caller's configuration folder";
}

// A run whose protocol listener does not open serves the others: the console says which on stderr, a
// service run is ready (READY=1) with a status that names what is missing.
TEST_F(ProgramTest, ARunWithoutAListenerIsReadyAndItsStatusNamesIt) {
  ConfigureServicePorts();
  // The protocol's port stays taken while the test runs.
  ClosedPort taken;
  RegSetHKLMTrovanelSvcTVDListenAddr(("127.0.0.1:" + std::to_string(taken.Port())).c_str());
  std::string line = "'TrovanelD socket' (the service protocol) did not open: 127.0.0.1:" +
                     std::to_string(taken.Port()) + " is already in use by another program";
  NotifySocket notify(m_root / "notify.sock");
  ServiceProcess service;
  service.Start({}, {"NOTIFY_SOCKET=" + (m_root / "notify.sock")}, kWithErrors);
  // The status comes before READY=1: whoever waits for readiness reads what is missing.
  std::string said = notify.WaitFor("READY=1");
  EXPECT_NE(said.find("READY=1"), std::string::npos) << said << service.Output();
  EXPECT_LT(said.find("STATUS=Running without " + line), said.find("READY=1")) << said;
  EXPECT_NE(service.Output().find(line + "; served without it, tried again\n"), std::string::npos) << service.Output();
  service.Stop();
  EXPECT_EQ(service.ExitStatus(), 0) << service.Output();
}

// One datagram to the discovery port and what comes back within the time-out ("" for nothing).
std::string Discover(int port, const std::string& request,
                     int seconds = static_cast<int>(std::chrono::seconds(kHangBound).count())) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  timeval wait{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  char buffer[65536];
  ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
  close(fd);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

TEST_F(ProgramTest, DiscoveryAnswersOnceASecondAndOnlyDiscoveryRequests) {
  ServicePorts ports = ConfigureServicePorts();
  ServiceProcess service;
  service.Start({"-c"});
  ASSERT_TRUE(service.WaitForPort(ports.svc)) << service.Output();
  auto first = std::chrono::steady_clock::now();
  std::string reply = Discover(ports.discovery, "{\"request\":\"whoareyou\",\"version\":1}");
  EXPECT_NE(reply.find("\"reply\""), std::string::npos) << reply;
  EXPECT_NE(reply.find("whoareyou"), std::string::npos) << reply;
  EXPECT_NE(reply.find("\"serverConfig\""), std::string::npos) << reply;
  EXPECT_NE(reply.find("\"serverVersion\""), std::string::npos) << reply;
  // A second request from the same address within the second gets no answer (a busy machine may
  // bring it later: then the answer is due).
  std::string repeat = Discover(ports.discovery, "{\"request\":\"whoareyou\",\"version\":1}", 1);
  if (!repeat.empty()) {
    EXPECT_GE(std::chrono::steady_clock::now() - first, std::chrono::seconds(1)) << repeat;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // Neither an unknown request (its text is never echoed) nor a datagram that is no JSON is answered.
  EXPECT_EQ(Discover(ports.discovery, "{\"request\":\"<script>\",\"version\":1}", 1), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(Discover(ports.discovery, "hello", 1), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_NE(Discover(ports.discovery, "{\"request\":\"whoareyou\",\"version\":1}"), "");
  // A repeat from the host itself is refused without a warning.
  std::string log = ReadFileBytes(m_root / "var/log/trovanel/TrovanelSvcLogDir/TrovanelSvc.log");
  EXPECT_NE(log.find("bytes read from 127.0.0.1"), std::string::npos) << log;
  EXPECT_EQ(log.find("not answered"), std::string::npos) << log;
}

// Another account (nobody) binding the address (127.0.0.1, or ::1) and port in a child of its own, as any
// local program may: once (Hold), or in a loop until it is ended (Squat: every bind it gets is noted,
// SO_REUSEADDR and SO_REUSEPORT set to share the port where the kernel lets it).
class OtherAccountPort {
 public:
  OtherAccountPort(int type, int port, bool loop, const char* host = "127.0.0.1") {
    int ready[2];
    if (pipe(ready) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      close(ready[0]);
      if (!BecomeNobody()) _exit(1);
      char said = 'r';
      do {
        sockaddr_in6 address{};
        bool ipv6 = inet_pton(AF_INET6, host, &address.sin6_addr) == 1;
        int fd = socket(ipv6 ? AF_INET6 : AF_INET, type, 0);
        int on = 1;
        if (loop) {
          setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
          setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on));
        }
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        sockaddr_in ipv4{};
        ipv4.sin_family = AF_INET;
        ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ipv4.sin_port = address.sin6_port;
        bool bound = (ipv6 ? bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address))
                           : bind(fd, reinterpret_cast<sockaddr*>(&ipv4), sizeof(ipv4))) == 0 &&
                     (type != SOCK_STREAM || listen(fd, 5) == 0);
        if (bound || said == 'r') {
          char what = bound ? 't' : 'l';
          if (write(ready[1], &what, 1) != 1) _exit(2);
          said = what;
        }
        if (bound && !loop) pause();
        close(fd);
      } while (loop);
      _exit(0);
    }
    close(ready[1]);
    m_reader = ready[0];
    char first = 0;
    m_held = read(m_reader, &first, 1) == 1 && first == 't';
  }
  ~OtherAccountPort() { End(); }
  OtherAccountPort(const OtherAccountPort&) = delete;
  OtherAccountPort& operator=(const OtherAccountPort&) = delete;
  bool Held() const { return m_held; }
  pid_t Pid() const { return m_pid; }
  // Ends the child; TRUE when it bound the port (again) since it started looping.
  bool End() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
      m_pid = 0;
      char what = 0;
      while (read(m_reader, &what, 1) == 1) m_took = m_took || what == 't';
      close(m_reader);
    }
    return m_took;
  }

 private:
  pid_t m_pid = 0;
  int m_reader = -1;
  bool m_held = false;
  bool m_took = false;
};

// A port that another account holds at the start, on either family, does not keep the service down: it
// serves the other listeners, names the address held and its holder, and takes the port once it is
// free. Each family's socket stands alone: one held on IPv6 only leaves the listener's IPv4 side serving.
TEST_F(ProgramTest, APortHeldByAnotherAccountAtTheStartIsNamedAndTakenOnceFree) {
  struct {
    const char* name;
    int type;
    const char* holderAddress;
    const char* line;
  } cases[] = {
      {"discovery", SOCK_DGRAM, "127.0.0.1", "'DiscoverD socket' (discovery, UDP) did not open: 127.0.0.1:"},
      {"protocol", SOCK_STREAM, "127.0.0.1", "'TrovanelD socket' (the service protocol) did not open: 127.0.0.1:"},
      {"discovery on ::1", SOCK_DGRAM, "::1", "'DiscoverD socket' (discovery, UDP) did not open: [::1]:"},
      {"protocol on ::1", SOCK_STREAM, "::1", "'TrovanelD socket' (the service protocol) did not open: [::1]:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServicePorts ports = ConfigureServicePorts();
    int port = c.type == SOCK_DGRAM ? ports.discovery : ports.svc;
    OtherAccountPort holder(c.type, port, false, c.holderAddress);
    ASSERT_TRUE(holder.Held());
    ServiceProcess service;
    service.Start({"-c"}, {}, kWithErrors);
    std::string named = c.line + std::to_string(port) + " is already in use by another program (pid " +
                        std::to_string(holder.Pid()) + ", uid 65534); served without it, tried again\n";
    ASSERT_TRUE(WaitUntil([&] { return service.Output().find(named) != std::string::npos; })) << service.Output();
    // The others serve meanwhile, and so does the listener's IPv4 side where only its IPv6 side is held.
    bool ipv6 = strchr(c.holderAddress, ':') != nullptr;
    if (c.type == SOCK_DGRAM || ipv6) {
      EXPECT_TRUE(service.WaitForPort(ports.svc)) << service.Output();
    }
    if (c.type == SOCK_STREAM || ipv6) {
      EXPECT_NE(Discover(ports.discovery, "{\"request\":\"whoareyou\",\"version\":1}").find("\"reply\""),
                std::string::npos);
    }
    EXPECT_EQ(service.Output().find("Every listener serves."), std::string::npos) << service.Output();
    holder.End();
    EXPECT_TRUE(WaitUntil([&] { return service.Output().find("Every listener serves.\n") != std::string::npos; }))
        << service.Output();
    if (c.type == SOCK_DGRAM) {
      // Asked again until a second has passed since the last answer (one a second to a host).
      EXPECT_TRUE(WaitUntil([&] {
        return Discover(ports.discovery, "{\"request\":\"whoareyou\",\"version\":1}", 1).find("\"reply\"") !=
               std::string::npos;
      }));
    } else {
      EXPECT_TRUE(service.WaitForPort(ports.svc)) << service.Output();
    }
    service.Stop();
  }
}

// The service's own restart passes its listeners on to the next run: another account that loops on
// binding them meanwhile gets none, and the new run serves them.
TEST_F(ProgramTest, ARestartLeavesNoWindowForAnotherAccountOnItsPorts) {
  ServicePorts ports = ConfigureServicePorts();
  ServiceProcess service;
  service.Start({"-c"});
  ASSERT_TRUE(WaitUntil([&] { return service.Output().find("Every listener serves.\n") != std::string::npos; }))
      << service.Output();
  OtherAccountPort protocol(SOCK_STREAM, ports.svc, true), discovery(SOCK_DGRAM, ports.discovery, true);
  OtherAccountPort protocolIPv6(SOCK_STREAM, ports.svc, true, "::1"), discoveryIPv6(SOCK_DGRAM, ports.discovery, true, "::1");
  EXPECT_FALSE(protocol.Held() || discovery.Held() || protocolIPv6.Held() || discoveryIPv6.Held());
  EXPECT_EQ(RunClient(ports.svc, {"call", "8", "2|0"}).output, "call 1 OK\n");
  auto runs = [&] {
    std::string output = service.Output();
    size_t count = 0;
    for (size_t at = output.find("Every listener serves."); at != std::string::npos;
         at = output.find("Every listener serves.", at + 1)) {
      ++count;
    }
    return count;
  };
  EXPECT_TRUE(WaitUntil([&] { return runs() == 2; })) << service.Output();
  EXPECT_FALSE(protocol.End()) << "the account bound the protocol's port";
  EXPECT_FALSE(discovery.End()) << "the account bound the discovery port";
  EXPECT_FALSE(protocolIPv6.End()) << "the account bound the protocol's port on ::1";
  EXPECT_FALSE(discoveryIPv6.End()) << "the account bound the discovery port on ::1";
  EXPECT_EQ(RunClient(ports.svc, {"call", "9"}).output.rfind("call 1 4.7.0220|", 0), 0u);
  EXPECT_NE(Discover(ports.discovery, "{\"request\":\"whoareyou\",\"version\":1}").find("\"reply\""),
            std::string::npos);
  service.Stop();
}

// -restart outside systemd: the service re-executes in place (same pid, its ports kept) on the program
// now at the registered path, also when the running one's file was replaced as a package upgrade
// replaces it (the running program is then a deleted file); another account may not ask for it.
TEST_F(ProgramTest, ARestartInPlaceRunsTheProgramNowRegisteredAndOnlyTheOwnerAsksForIt) {
  ServicePorts ports = ConfigureServicePorts();
  std::string program = m_root / "opt/TrovanelSvc";
  std::filesystem::create_directories(m_root / "opt");
  std::filesystem::copy_file(ServiceProgram(), program);
  ASSERT_EQ(RunProgram({program, "-install"}).status, 0);
  ASSERT_EQ(RunProgram({program, "-start"}).status, 0);
  pid_t pid = static_cast<pid_t>(std::stol(ReadFileBytes(m_root / "run/trovanel/TrovanelSvc.pid")));
  ASSERT_TRUE(WaitUntil([&] { return Connects(ports.svc); }));
  // The upgrade: a new file put in the old one's place.
  std::filesystem::copy_file(ServiceProgram(), program + ".new");
  std::filesystem::rename(program + ".new", program);
  auto running = [pid] {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
  };
  EXPECT_NE(running().find("(deleted)"), std::string::npos) << running();

  ASSERT_EQ(chmod(m_root.Path().c_str(), 0755), 0);
  ProgramRun other = RunProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c",
                                 "exec \"$0\" -restart 2>&1", program});
  EXPECT_NE(other.status, 0) << other.output;
  EXPECT_NE(running().find("(deleted)"), std::string::npos) << "another account restarted it";

  OtherAccountPort protocol(SOCK_STREAM, ports.svc, true), discovery(SOCK_DGRAM, ports.discovery, true);
  ProgramRun restart = RunProgram({"sh", "-c", "exec \"$0\" -restart 2>&1", program});
  EXPECT_EQ(restart.status, 0) << restart.output;
  EXPECT_EQ(restart.output.rfind("Restarting service 'TrovanelSvc'.", 0), 0u) << restart.output;
  EXPECT_NE(restart.output.find("\nService 'TrovanelSvc - Trovanel printing redirection' started.\n"), std::string::npos)
      << restart.output;
  EXPECT_EQ(running(), program);
  EXPECT_EQ(ReadFileBytes(m_root / "run/trovanel/TrovanelSvc.pid"), std::to_string(pid) + "\n");
  EXPECT_FALSE(protocol.End()) << "the account bound the protocol's port";
  EXPECT_FALSE(discovery.End()) << "the account bound the discovery port";
  EXPECT_EQ(RunClient(ports.svc, {"call", "9"}).output.rfind("call 1 4.7.0220|", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(m_root / "run/trovanel/TrovanelSvc.restart"));

  EXPECT_EQ(RunProgram({program, "-stop"}).status, 0);
  ProgramRun stopped = RunProgram({"sh", "-c", "exec \"$0\" -restart 2>&1", program});
  EXPECT_EQ(stopped.status, 1) << stopped.output;
  EXPECT_NE(stopped.output.find("(The service has not been started."), std::string::npos) << stopped.output;
  EXPECT_EQ(RunProgram({program, "-uninstall"}).status, 0);
}

// Every port of the service is held on IPv6 too, whatever address the settings narrow it to: another
// account binds none of them on [::] or ::1, with or without SO_REUSEADDR and SO_REUSEPORT (it took
// [::]:4558, [::1]:9100 and [::1]:2880 beside the service and received a dual-stack client's log-on).
TEST_F(ProgramTest, AnotherAccountTakesNoPortOfTheServiceOnIPv6) {
  int own = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  // A network of the test's own: loopback with ::1, and an address of the host that is not loopback.
  ASSERT_EQ(unshare(CLONE_NEWNET), 0) << strerror(errno);
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"ip", "link", "set", "lo", "up"},
        {"ip", "link", "add", "tv0", "type", "veth", "peer", "name", "tv1"},
        {"ip", "addr", "add", "10.78.0.1/24", "dev", "tv0"}, {"ip", "link", "set", "tv0", "up"},
        {"ip", "link", "set", "tv1", "up"}}) {
    EXPECT_EQ(RunProgram(command).status, 0) << command[3];
  }
  SetModuleInstalled("TrovanelDInstalled");
  SetModuleInstalled("TrovanelMobileInstalled");
  SetServiceSetting("TrovanelSvcLPDActivated", 1u);
  // The service's ports on the host ("<port>:tcp" and "<port>:udp") once every listener serves.
  auto serve = [](ServiceProcess& service, const std::string& host) {
    ServicePorts ports = ConfigureServicePorts(host);
    int raw = FreePort(), http = FreePort();
    SetServiceSetting("TrovanelSvcLPDListenAddr", host + ":" + std::to_string(raw));
    SetServiceSetting("TrovanelMobileServerHTTPDListenAddr", host + ":" + std::to_string(http));
    service.Start({"-c"});
    EXPECT_TRUE(WaitUntil([&] { return service.Output().find("Every listener serves.\n") != std::string::npos; }))
        << service.Output();
    return std::vector<std::string>{std::to_string(ports.svc) + ":tcp", std::to_string(ports.discovery) + ":udp",
                                    std::to_string(raw) + ":tcp", std::to_string(http) + ":tcp"};
  };
  for (const char* host : {"127.0.0.1", "0.0.0.0", "10.78.0.1"}) {
    SCOPED_TRACE(host);
    ServiceProcess service;
    EXPECT_EQ(OtherAccountIPv6Binds(serve(service, host)), "");
    service.Stop();
    EXPECT_EQ(service.ExitStatus(), 0) << service.Output();
  }
  // Where IPv6 is disabled, every listener serves as before (::1 is held all the same).
  EXPECT_EQ(RunProgram({"sysctl", "-w", "net.ipv6.conf.all.disable_ipv6=1", "net.ipv6.conf.lo.disable_ipv6=1"}).status, 0);
  for (const char* host : {"127.0.0.1", "0.0.0.0"}) {
    SCOPED_TRACE(std::string(host) + " without IPv6");
    ServiceProcess service;
    std::vector<std::string> ports = serve(service, host);
    EXPECT_EQ(ProbeService(std::stoi(ports[0])), "answered");
    service.Stop();
    EXPECT_EQ(service.ExitStatus(), 0) << service.Output();
  }
  setns(own, CLONE_NEWNET);
  close(own);
}

// The units CreateService and WriteServiceSockets write pass systemd's check: the service wants its
// socket units (never requires them), is not restarted after exit status 3, starts before any account's
// session, cron or at job at a boot, and each socket unit holds one family of its listener with ReusePort
// and the name the service takes it by.
TEST_F(ProgramTest, TheUnitTextsPassSystemdVerify) {
  std::string folder = m_root / "units";
  std::filesystem::create_directories(folder);
  std::string unit = folder + "/TrovanelSvc.service";
  std::ofstream(unit) << BuildServiceUnitText("TrovanelSvc - Trovanel printing redirection",
                                              ("\"" + ServiceProgram() + "\"").c_str(),
                                              {"TrovanelSvc-svc.socket", "TrovanelSvc-svc-ipv6.socket"})
                             .GetString();
  std::string text = ReadFileBytes(unit);
  EXPECT_NE(text.find("Type=notify\n"), std::string::npos);
  EXPECT_NE(text.find("Restart=on-failure\nRestartPreventExitStatus=3\n"), std::string::npos);
  EXPECT_NE(text.find("LimitNOFILE=65536\n"), std::string::npos);
  EXPECT_NE(text.find("Description=TrovanelSvc - Trovanel printing redirection\n"), std::string::npos);
  EXPECT_NE(text.find("Before=systemd-user-sessions.service cron.service atd.service\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Wants=TrovanelSvc-svc.socket TrovanelSvc-svc-ipv6.socket\n"
                      "After=TrovanelSvc-svc.socket TrovanelSvc-svc-ipv6.socket\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Requires="), std::string::npos);
  // Each port on both families, a unit each: the wildcard with [::], a loopback address with ::1, another
  // with [::]; the datagram listener with none.
  struct {
    ServiceSocket socket;
    std::vector<const char*> lines;
  } units[] = {
      {{"svc", FALSE, "0.0.0.0:4558"}, {"ListenStream=0.0.0.0:4558\n", "ListenStream=[::]:4558\nBindIPv6Only=ipv6-only\n"}},
      {{"discovery", TRUE, "0.0.0.0:4558"}, {}},
      {{"raw", FALSE, "127.0.0.1:9100"}, {"ListenStream=127.0.0.1:9100\n", "ListenStream=[::1]:9100\nFreeBind=yes\n"}},
      {{"mobile", FALSE, "192.0.2.5:2880"},
       {"ListenStream=192.0.2.5:2880\n", "ListenStream=[::]:2880\nBindIPv6Only=ipv6-only\n"}},
  };
  std::vector<std::string> verify{"systemd-analyze", "verify", unit};
  for (const auto& u : units) {
    std::vector<SocketUnit> built = BuildSocketUnits("TrovanelSvc", u.socket);
    ASSERT_EQ(u.lines.size(), built.size()) << u.socket.name;
    for (size_t i = 0; i < built.size(); ++i) {
      std::string path = folder + "/" + built[i].name.GetString();
      std::ofstream(path) << built[i].text;
      EXPECT_EQ(ReadFileBytes(path), "[Unit]\nDescription=TrovanelSvc listener " + std::string(u.socket.name.GetString()) +
                                         (i ? " on IPv6" : "") + "\n\n[Socket]\n" + u.lines[i] +
                                         "ReusePort=yes\nFileDescriptorName=" + u.socket.name.GetString() +
                                         "\nService=TrovanelSvc.service\n\n[Install]\nWantedBy=sockets.target\n");
      verify.push_back(path);
    }
  }
  ProgramRun verified = RunProgram(verify, {"SYSTEMD_LOG_LEVEL=warning"});
  EXPECT_EQ(verified.status, 0) << verified.output;
}

}  // namespace
