// TrovanelSvc as the tests run it: a child process in the test's root, its output in a file, stopped
// with SIGTERM; and the Python client of the framed protocol.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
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
  // SIGTERM, then the seconds until the process ended (-1 after two minutes: it hangs, and is killed).
  double Stop();
  // How the stopped process ended: its exit code, or 128 + the signal (an aborting sanitizer: 134).
  int ExitStatus() const { return m_status; }
  std::string Output() const;
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  int m_status = -1;
  std::string m_output;
};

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

// The MD5 digest of the bytes in lower-case hexadecimal.
std::string Md5Hex(const std::string& bytes);

// The program and the test folder of the sources.
std::string ServiceProgram();
std::string SourcePath(const std::string& relative);
