// TrovanelSvc as the tests run it: a child process in the test's root, its output in a file, stopped
// with SIGTERM; and the Python client of the framed protocol.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/TempRoot.h"
#include "platform/tests/WaitUntil.h"

struct ProgramRun {
  int status = -1;
  std::string output;
};

// Runs a program to its end with the extra variables ("NAME=value") and returns its standard output.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
// TrovanelSvc with these arguments, to its end.
ProgramRun RunService(const std::vector<std::string>& arguments, const std::vector<std::string>& env = {});
// The Python client of the framed protocol (sockz_client.py) with its steps; "--" separates steps.
ProgramRun RunClient(int port, const std::vector<std::string>& steps, const std::vector<std::string>& env = {},
                     const std::string& host = "127.0.0.1");
// Waits until the archive of the service at the protocol port answers root: its thread connects once the
// run has started, maybe after the listeners opened, and a log-on (which registers the device there) is
// refused before. Whether it answered within the hang bound.
bool WaitForArchive(int port, const std::string& host = "127.0.0.1");

// Listen addresses of the service in the test's machine settings: service protocol and discovery on
// 127.0.0.1 at free ports.
struct ServicePorts {
  int svc = 0;
  int discovery = 0;
};
ServicePorts ConfigureServicePorts(const std::string& host = "127.0.0.1");
// A DWORD or text setting of HKLM\Software\Brevok\Trovanel\TrovanelSvc.
void SetServiceSetting(const char* name, unsigned value);
void SetServiceSetting(const char* name, const std::string& value);
// An installed-module value of HKLM\Software\Brevok\Trovanel ("TrovanelMobileInstalled"...) set to 1.
void SetModuleInstalled(const char* name);

// The embedded archive's data source in the root's odbc.ini, as the archive module's installation
// registers it (the SQLite file <root>/var/lib/trovanel/TrovanelArchive.sqlite).
void RegisterEmbeddedArchive();

class ServiceProcess {
 public:
  ServiceProcess() = default;
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;
  ~ServiceProcess();

  // Starts TrovanelSvc with the arguments; its output goes to <root>/service-<n>.out.
  void Start(const std::vector<std::string>& arguments, const std::vector<std::string>& env = {},
             const std::vector<std::string>& wrapper = {});
  // TRUE once the port accepts on the host (at most the seconds; by default the hang bound).
  bool WaitForPort(int port, double seconds = std::chrono::duration<double>(kHangBound).count(),
                   const std::string& host = "127.0.0.1") const;
  // The signal, then the seconds until the process ended (-1 after two minutes: it hangs, and is killed).
  double Stop(int signal = SIGTERM);
  // How the stopped process ended: its exit code, or 128 + the signal (an aborting sanitizer: 134).
  int ExitStatus() const { return m_status; }
  std::string Output() const;
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  int m_status = -1;
  std::string m_output;
};

// A run of the previous release in the test's root (previous_release_run.py): the run lock file, made
// with the mode when missing, held by flock alone, and the ports of 127.0.0.1 listened on, until End.
class PreviousReleaseRun {
 public:
  PreviousReleaseRun(mode_t mode, const std::vector<int>& ports);
  ~PreviousReleaseRun() { End(); }
  PreviousReleaseRun(const PreviousReleaseRun&) = delete;
  PreviousReleaseRun& operator=(const PreviousReleaseRun&) = delete;
  // Its process once it holds all (-1 when it could not).
  pid_t Pid() const { return m_pid; }
  void End();

 private:
  pid_t m_pid = -1;
};

// Connections that send nothing (idle_peers.py), held in the background for the seconds by the account
// (uid; 0 is root), COUNT of them to the port of 127.0.0.1.
class IdlePeers {
 public:
  IdlePeers(int port, int count, double seconds, unsigned uid = 0);
  ~IdlePeers();
  IdlePeers(const IdlePeers&) = delete;
  IdlePeers& operator=(const IdlePeers&) = delete;
  // TRUE once every connection is made (two minutes at most).
  bool WaitHeld() const;
  // At the end of the seconds: "held <opened> closed <closed by the service>".
  std::string Result();

 private:
  std::string m_marker;
  ProgramRun m_run;
  std::thread m_thread;
};
// Another account (nobody) binding the ports on IPv6 (squat_peer.py binds: [::] and ::1, with and
// without SO_REUSEADDR and SO_REUSEPORT); ports as "<port>:tcp" or "<port>:udp". The lines of the binds
// the system let through ("bound <address> <port> <type> <options>"), "" when it let none.
std::string OtherAccountIPv6Binds(const std::vector<std::string>& ports);

// Another account (nobody) listening on the address and port in the background (squat_peer.py capture),
// as a program that takes a port beside the service would.
class OtherAccountCapture {
 public:
  OtherAccountCapture(const std::string& address, int port);
  ~OtherAccountCapture();
  OtherAccountCapture(const OtherAccountCapture&) = delete;
  OtherAccountCapture& operator=(const OtherAccountCapture&) = delete;
  // "listening" or "refused" once it tried (two minutes at most).
  std::string Bind() const;
  // What the first connection sent it ("" for none, always once refused); waits for its end.
  std::string Captured();

 private:
  std::string m_marker;
  ProgramRun m_run;
  std::thread m_thread;
};

// The wrapper of ServiceProcess::Start that runs the service with that soft limit of open files and the
// hard limit the test has ("prlimit --nofile=<soft>:<hard> --").
std::vector<std::string> SoftDescriptorLimit(unsigned soft);
// One version request to the port of 127.0.0.1: "answered", "refused" (closed without a reply) or
// "silent" (nothing within 60 s).
std::string ProbeService(int port);

// A local account with a password ("tvm<pid><suffix>"), removed again at the end.
class TestAccount {
 public:
  TestAccount(const std::string& suffix, const std::string& password);
  ~TestAccount();
  TestAccount(const TestAccount&) = delete;
  TestAccount& operator=(const TestAccount&) = delete;
  const std::string& Name() const { return m_name; }
  bool Created() const { return m_created; }

 private:
  std::string m_name;
  bool m_created = false;
};

// What a reply line of the test's log-on peer (tests/peer/logon_peer.py) for the user says: "failed"
// (successToken 2 and the wrong password's message), "refused" (successToken 2 and the throttle's refusal
// for too many failures), or "other".
std::string LogonAnswer(const std::string& line, const std::string& user);

// The MD5 digest of the bytes in lower-case hexadecimal.
std::string Md5Hex(const std::string& bytes);

// The program and the test folder of the sources.
std::string ServiceProgram();
std::string SourcePath(const std::string& relative);
