#include "platform/ServiceControl.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/Handle.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/ServiceInstanceLock.h"
#include "platform/SocketUnits.h"
#include "platform/Systemctl.h"
#include "platform/WinError.h"
#include "platform/WinSock.h"

namespace {

#define SERVICES_KEY "SYSTEM\\CurrentControlSet\\Services\\"

struct ServiceHandle {
  bool manager = false;
  CString name;
};

ServiceHandle* AsService(SC_HANDLE handle) {
  auto* service = static_cast<ServiceHandle*>(handle);
  if (!service || service->manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return service;
}

CString ServiceKey(const CString& name) { return CString(SERVICES_KEY) + name; }

CString RunFolder() { return TrovanelRootPath("run/trovanel"); }

CString RunFile(const CString& name, const char* suffix) { return RunFolder() + "/" + name + suffix; }

CString UnitFile(const CString& name) { return SystemdUnitFolder() + "/" + name + ".service"; }

// An open key of the service, or the Win32 error of the open (ERROR_SERVICE_DOES_NOT_EXIST when absent).
LONG OpenServiceKey(const CString& name, REGSAM access, HKEY* key) {
  LONG status = RegOpenKeyEx(HKEY_LOCAL_MACHINE, ServiceKey(name), 0, access, key);
  return status == ERROR_FILE_NOT_FOUND ? ERROR_SERVICE_DOES_NOT_EXIST : status;
}

BOOL Fail(LONG status) {
  SetLastError(static_cast<DWORD>(status));
  return FALSE;
}

CString ReadString(HKEY key, const char* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0) return "";
  std::vector<char> bytes(size + 2, '\0');
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) != ERROR_SUCCESS) {
    return "";
  }
  return CString(bytes.data());
}

// A REG_MULTI_SZ as its texts, each ended by a NUL, and the final NUL.
std::string ReadMultiString(HKEY key, const char* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0) return std::string(1, '\0');
  std::string bytes(size, '\0');
  RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
  if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, std::string(2, '\0')) != 0) bytes.append(2, '\0');
  return bytes;
}

DWORD ReadDword(HKEY key, const char* name) {
  DWORD value = 0, type = 0, size = sizeof(value);
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS) return 0;
  return value;
}

LONG WriteString(HKEY key, const char* name, DWORD type, const char* text) {
  return RegSetValueEx(key, name, 0, type, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text) + 1));
}

LONG WriteDword(HKEY key, const char* name, DWORD value) {
  return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// A dependency list: texts each ended by a NUL, then one more NUL (an empty list is one NUL).
size_t MultiStringLength(const char* texts) {
  size_t length = 0;
  while (texts[length]) length += strlen(texts + length) + 1;
  return length + 1;
}

LONG WriteConfig(HKEY key, DWORD serviceType, DWORD startType, DWORD errorControl, LPCTSTR binaryPathName,
                 LPCTSTR loadOrderGroup, LPCTSTR dependencies, LPCTSTR displayName) {
  LONG status = ERROR_SUCCESS;
  auto keep = [&status](LONG next) {
    if (status == ERROR_SUCCESS) status = next;
  };
  if (serviceType != SERVICE_NO_CHANGE) keep(WriteDword(key, "Type", serviceType));
  if (startType != SERVICE_NO_CHANGE) keep(WriteDword(key, "Start", startType));
  if (errorControl != SERVICE_NO_CHANGE) keep(WriteDword(key, "ErrorControl", errorControl));
  if (binaryPathName) keep(WriteString(key, "ImagePath", REG_EXPAND_SZ, binaryPathName));
  if (loadOrderGroup) keep(WriteString(key, "Group", REG_SZ, loadOrderGroup));
  if (dependencies) {
    keep(RegSetValueEx(key, "DependOnService", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(dependencies),
                       static_cast<DWORD>(MultiStringLength(dependencies))));
  }
  if (displayName) keep(WriteString(key, "DisplayName", REG_SZ, displayName));
  return status;
}

// The re-execution asked for and not yet served (SERVICE_CONTROL_REEXECUTE).
bool ReexecuteAsked(const CString& name) { return access(RunFile(name, ".restart"), F_OK) == 0; }

pid_t ReadPid(const CString& name) {
  std::ifstream in(RunFile(name, ".pid").GetString());
  long pid = 0;
  return (in >> pid) && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// What tells a process from every other that has had its number: "<pid> <start> <boot>", its start in
// clock ticks after the boot (/proc/<pid>/stat, kept over an execve) and the boot's id; "" when the
// process has gone.
CString ProcessIdentity(pid_t pid) {
  std::string stat = ReadTextFile(FormatString("/proc/%ld/stat", static_cast<long>(pid))).GetString();
  size_t name = stat.rfind(')');
  std::istringstream fields(name == std::string::npos ? std::string() : stat.substr(name + 1));
  std::string field, start;
  // The start is the 22nd field, the 20th after the name.
  for (int index = 3; index <= 22 && fields >> field; ++index) start = index == 22 ? field : start;
  CString boot = ReadTextFile("/proc/sys/kernel/random/boot_id").SpanExcluding("\n");
  if (start.empty() || boot.IsEmpty()) return "";
  return FormatString("%ld %s %s", static_cast<long>(pid), start.c_str(), boot.GetString());
}

// The process at pid (of that identity) is the service's run: the one its start recorded in
// <name>.process beside the pid file; with no record of that number (a run that an earlier build
// started), the holder of the root's run lock. Never by the number alone: after the service died, the
// number may be any process's.
bool IsServiceRun(const CString& name, pid_t pid, const CString& identity) {
  CString recorded = ReadTextFile(RunFile(name, ".process")).SpanExcluding("\n");
  if (atol(recorded) == pid) return !identity.IsEmpty() && recorded == identity;
  ServiceInstance holder = QueryServiceInstance(name);
  return holder.pid == pid && !holder.foreground;
}

// A pidfd of the service's run, opened before the process at the pid file's number is found to be the
// run, and found alive after: a signal sent through it reaches that run or none. -1 with the error set
// (ERROR_SERVICE_NOT_ACTIVE when no run is there); identity gets the run's.
int OpenServiceRun(const CString& name, CString& identity) {
  pid_t pid = ReadPid(name);
  int run = pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1;
  if (run < 0) {
    SetLastError(ERROR_SERVICE_NOT_ACTIVE);
    return -1;
  }
  identity = ProcessIdentity(pid);
  bool service = IsServiceRun(name, pid, identity);
  if (!service || syscall(SYS_pidfd_send_signal, run, 0, nullptr, 0) != 0) {
    int error = service ? errno : ESRCH;
    close(run);
    SetLastError(error == ESRCH ? ERROR_SERVICE_NOT_ACTIVE : Win32ErrorFromErrno(error));
    return -1;
  }
  return run;
}

// Sends the signal through the run's pidfd, which it closes.
BOOL SignalRun(int run, int signal) {
  int sent = static_cast<int>(syscall(SYS_pidfd_send_signal, run, signal, nullptr, 0));
  int error = errno;
  close(run);
  return sent == 0 ? TRUE : Fail(static_cast<LONG>(Win32ErrorFromErrno(error)));
}

// The last report of the service: "state exit-code check-point wait-hint controls ready" (ready: 1 once
// the service serves).
SERVICE_STATUS ReadReportedStatus(const CString& name, bool& ready) {
  SERVICE_STATUS status;
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  std::ifstream in(RunFile(name, ".status").GetString());
  int readyField = 1;
  if (!(in >> status.dwCurrentState >> status.dwWin32ExitCode >> status.dwCheckPoint >> status.dwWaitHint >>
        status.dwControlsAccepted)) {
    status = SERVICE_STATUS{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = SERVICE_START_PENDING;
  } else if (!(in >> readyField)) {
    readyField = 1;  // a report of a program that did not say when it serves
  }
  ready = readyField != 0;
  return status;
}

// The exit text of a stopped service, or the status text of a running one, follows the report's line.
BOOL WriteReportedStatus(const CString& name, const SERVICE_STATUS& status, bool ready, const CString& stateText = "") {
  CString text = FormatString("%u %u %u %u %u %d\n", status.dwCurrentState, status.dwWin32ExitCode, status.dwCheckPoint,
                              status.dwWaitHint, status.dwControlsAccepted, ready ? 1 : 0);
  if (status.dwCurrentState == SERVICE_STOPPED || status.dwCurrentState == SERVICE_RUNNING) text += stateText;
  return WriteTextFile(RunFile(name, ".status"), text);
}

CString ReadExitText(const CString& name) {
  std::ifstream in(RunFile(name, ".status").GetString());
  std::string line, text;
  std::getline(in, line);
  while (std::getline(in, line)) text += line + "\n";
  return CString(text.c_str());
}

// A run in the foreground serves the root too: running, but the control manager cannot stop it.
void ApplyForegroundRun(const CString& name, SERVICE_STATUS& status) {
  if (status.dwCurrentState != SERVICE_STOPPED) return;
  ServiceInstance holder = QueryServiceInstance(name);
  if (!holder.pid) return;
  status.dwWin32ExitCode = 0;
  status.dwControlsAccepted = 0;
  // A service that has reported its stop holds the lock until its process ends.
  status.dwCurrentState = holder.foreground ? SERVICE_RUNNING : SERVICE_STOP_PENDING;
}

SERVICE_STATUS StandInStatus(const CString& name) {
  bool ready = true;
  SERVICE_STATUS status = ReadReportedStatus(name, ready);
  pid_t pid = ReadPid(name);
  if (pid <= 0 || !IsServiceRun(name, pid, ProcessIdentity(pid))) {
    // The process has gone: stopped, with the exit code it reported last (0 when it reported none).
    if (status.dwCurrentState != SERVICE_STOPPED) status.dwWin32ExitCode = 0;
    status.dwCurrentState = SERVICE_STOPPED;
    status.dwCheckPoint = status.dwWaitHint = status.dwControlsAccepted = 0;
    ApplyForegroundRun(name, status);
  } else if (status.dwCurrentState == SERVICE_STOPPED) {
    status.dwCurrentState = SERVICE_STOP_PENDING;
  } else if (status.dwCurrentState == SERVICE_RUNNING && (!ready || ReexecuteAsked(name))) {
    // As systemd's activating state: running only once the service (its new run, after a re-execution)
    // serves.
    status.dwCurrentState = SERVICE_START_PENDING;
  }
  return status;
}

// systemd's activating and deactivating states (a restart under way among them) are pending states that
// a stop ends, never a stopped service that a start would find running a moment later.
SERVICE_STATUS SystemdStatus(const CString& name) {
  SERVICE_STATUS status;
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  CString state = SystemctlOutput({"is-active", name + ".service"}).SpanExcluding("\n");
  if (state == "active") {
    status.dwCurrentState = SERVICE_RUNNING;
  } else if (state == "activating" || state == "reloading") {
    status.dwCurrentState = SERVICE_START_PENDING;
  } else if (state == "deactivating") {
    status.dwCurrentState = SERVICE_STOP_PENDING;
  } else {
    status.dwCurrentState = SERVICE_STOPPED;
  }
  status.dwControlsAccepted = status.dwCurrentState == SERVICE_STOPPED ? 0 : SERVICE_ACCEPT_STOP;
  if (status.dwCurrentState == SERVICE_STOPPED) ApplyForegroundRun(name, status);
  return status;
}

// Starts argv detached: a session of its own, standard streams on /dev/null, not our child (so it is
// never left a zombie of ours). The started process's id, or 0 with the last error set; identity gets
// the process's, read while the middle process keeps it from being reaped (its number is still its own
// even if it has ended).
pid_t StartDetached(const std::vector<CString>& argv, const CString& name, CString& identity) {
  std::vector<char*> args;
  for (const CString& arg : argv) args.push_back(const_cast<char*>(arg.GetString()));
  args.push_back(nullptr);
  std::string marker = "TROVANEL_SERVICE_NAME=" + std::string(name.GetString());
  // Not the starter's temporary folder (the setup's is its log folder): the service takes its own.
  std::vector<char*> env = EnvironmentWithout({"TROVANEL_SERVICE_NAME", "NOTIFY_SOCKET", "TEMP", "TMP"});
  env.back() = marker.data();
  env.push_back(nullptr);
  int report[2], release[2];
  if (pipe2(report, O_CLOEXEC) != 0) return 0;
  if (pipe2(release, O_CLOEXEC) != 0) {
    close(report[0]);
    close(report[1]);
    return 0;
  }
  pid_t middle = fork();
  if (middle == 0) {
    close(release[1]);
    setsid();
    pid_t child = fork();
    if (child == 0) {
      // A daemon holds no folder of its starter's (the setup runs its scripts in the support folder).
      if (chdir("/") != 0) _exit(127);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execve(args[0], args.data(), env.data());
      _exit(127);
    }
    (void)!write(report[1], &child, sizeof(child));
    char released = 0;
    (void)!read(release[0], &released, 1);  // until the starter has read the child's identity
    _exit(0);
  }
  close(report[1]);
  close(release[0]);
  pid_t started = 0;
  if (middle > 0) {
    if (read(report[0], &started, sizeof(started)) != sizeof(started)) started = 0;
    if (started > 0) identity = ProcessIdentity(started);
    close(release[1]);
    waitpid(middle, nullptr, 0);
  } else {
    close(release[1]);
  }
  close(report[0]);
  if (started <= 0) SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
  return started > 0 ? started : 0;
}

// Marks the re-execution and asks the service's process for it (SIGHUP): only its own account may.
BOOL Reexecute(const CString& name, const SERVICE_STATUS& current, LPSERVICE_STATUS status) {
  if (current.dwCurrentState != SERVICE_RUNNING) return Fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
  CString identity;
  int run = OpenServiceRun(name, identity);
  if (run < 0) return FALSE;
  // Recorded for a run that an earlier build started: it lets the lock go over the re-execution.
  if (!WriteTextFile(RunFile(name, ".process"), identity + "\n") || !WriteTextFile(RunFile(name, ".restart"), "")) {
    close(run);
    return FALSE;
  }
  if (!SignalRun(run, SIGHUP)) {
    DWORD error = GetLastError();
    RemoveTextFile(RunFile(name, ".restart"));
    return Fail(static_cast<LONG>(error));
  }
  if (status) status->dwCurrentState = SERVICE_START_PENDING;
  return TRUE;
}

// ---- the running service's side

struct DispatcherState {
  std::mutex lock;
  CString name;
  LPHANDLER_FUNCTION handler = nullptr;
  bool standIn = false;
  SERVICE_STATUS last;  // the last report, written again with the ready mark
  bool ready = false;
  CString exitText;  // why the service stops, kept with its SERVICE_STOPPED report
  CString statusText;  // what a running service says of itself ("" for "Running")
};
DispatcherState g_dispatcher;

// The text that goes with the report: why it stopped, or what the running service says.
CString StateText(const SERVICE_STATUS& status) {
  if (status.dwCurrentState == SERVICE_STOPPED) return g_dispatcher.exitText;
  return g_dispatcher.statusText.IsEmpty() ? CString() : g_dispatcher.statusText + "\n";
}

// The errno that a Win32 or Winsock error number stands for (0 when none maps onto it).
int ErrnoOf(DWORD code) {
  for (int err = 1; err < 256; ++err) {
    if (static_cast<DWORD>(WSAErrorFromErrno(err)) == code || Win32ErrorFromErrno(err) == code) return err;
  }
  return 0;
}

const char* StatusText(DWORD state) {
  switch (state) {
    case SERVICE_START_PENDING: return "Starting";
    case SERVICE_RUNNING: return "Running";
    case SERVICE_STOP_PENDING: return "Stopping";
    case SERVICE_STOPPED: return "Stopped";
    default: return "Pending";
  }
}

void NotifySystemd(const SERVICE_STATUS& status, const CString& exitText, const CString& statusText) {
  if (status.dwCurrentState == SERVICE_STOPPED && status.dwWin32ExitCode != 0) {
    // A failed run: systemd shows the error with the unit's state (its first line of exit text).
    // No ERRNO= for an error that no errno stands for (a held root is no "Input/output error"). The
    // barrier: systemd has the text before the process ends (it drops a message it reads after).
    CString why = exitText.IsEmpty() ? FormatString("error %u", status.dwWin32ExitCode) : exitText.SpanExcluding("\n");
    int error = ErrnoOf(status.dwWin32ExitCode);
    CString errnoLine = error ? FormatString("\nERRNO=%d", error) : CString();
    sd_notifyf(0, "STATUS=Failed (%s)%s", why.GetString(), errnoLine.GetString());
    sd_notify_barrier(0, 5 * 1000 * 1000);
    return;
  }
  bool running = status.dwCurrentState == SERVICE_RUNNING && !statusText.IsEmpty();
  sd_notifyf(0, "STATUS=%s", running ? statusText.GetString() : StatusText(status.dwCurrentState));
  if (status.dwCurrentState == SERVICE_STOP_PENDING) sd_notify(0, "STOPPING=1");
  if (status.dwCurrentState != SERVICE_RUNNING && status.dwCurrentState != SERVICE_STOPPED && status.dwWaitHint) {
    sd_notifyf(0, "EXTEND_TIMEOUT_USEC=%llu", static_cast<unsigned long long>(status.dwWaitHint) * 1000u);
  }
}

// The signals that carry controls: SIGTERM the stop, and for the stand-in SIGHUP the re-execution.
sigset_t ControlSignals(bool standIn) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  if (standIn) sigaddset(&set, SIGHUP);
  return set;
}

// Hands the control signals to the control handler until done is set.
void WatchStopSignal(const std::atomic<bool>& done, bool standIn) {
  sigset_t set = ControlSignals(standIn);
  timespec slice{0, 100 * 1000 * 1000};
  while (!done) {
    int signal = sigtimedwait(&set, nullptr, &slice);
    if (signal != SIGTERM && signal != SIGHUP) continue;
    LPHANDLER_FUNCTION handler;
    {
      std::lock_guard<std::mutex> guard(g_dispatcher.lock);
      handler = g_dispatcher.handler;
    }
    if (handler) handler(signal == SIGTERM ? SERVICE_CONTROL_STOP : SERVICE_CONTROL_REEXECUTE);
  }
}

}  // namespace

SC_HANDLE OpenSCManager(LPCTSTR machineName, LPCTSTR, DWORD) {
  if (machineName && *machineName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* manager = new ServiceHandle;
  manager->manager = true;
  return manager;
}

SC_HANDLE OpenService(SC_HANDLE manager, LPCTSTR serviceName, DWORD) {
  if (!manager || !static_cast<ServiceHandle*>(manager)->manager || !serviceName || !*serviceName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HKEY key = nullptr;
  LONG status = OpenServiceKey(serviceName, KEY_READ, &key);
  if (status != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(status));
    return nullptr;
  }
  RegCloseKey(key);
  auto* service = new ServiceHandle;
  service->name = serviceName;
  return service;
}

SC_HANDLE CreateService(SC_HANDLE manager, LPCTSTR serviceName, LPCTSTR displayName, DWORD access, DWORD serviceType,
                        DWORD startType, DWORD errorControl, LPCTSTR binaryPathName, LPCTSTR loadOrderGroup,
                        LPDWORD, LPCTSTR dependencies, LPCTSTR, LPCTSTR) {
  if (SC_HANDLE existing = OpenService(manager, serviceName, access)) {
    CloseServiceHandle(existing);
    SetLastError(ERROR_SERVICE_EXISTS);
    return nullptr;
  }
  if (GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) return nullptr;
  HKEY key = nullptr;
  LONG status = RegCreateKeyEx(HKEY_LOCAL_MACHINE, ServiceKey(serviceName), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                               &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = WriteConfig(key, serviceType, startType, errorControl, binaryPathName ? binaryPathName : "",
                         loadOrderGroup ? loadOrderGroup : "", dependencies ? dependencies : "",
                         displayName ? displayName : serviceName);
    RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(status));
    return nullptr;
  }
  if (IsSystemdRunning()) {
    WriteTextFile(UnitFile(serviceName), BuildServiceUnitText(displayName, binaryPathName, SocketUnitsOnDisk(serviceName)));
    Systemctl({"daemon-reload"});
    if (startType == SERVICE_AUTO_START) Systemctl({"enable", CString(serviceName) + ".service"});
  }
  return OpenService(manager, serviceName, access);
}

BOOL ChangeServiceConfig(SC_HANDLE handle, DWORD serviceType, DWORD startType, DWORD errorControl,
                         LPCTSTR binaryPathName, LPCTSTR loadOrderGroup, LPDWORD, LPCTSTR dependencies, LPCTSTR,
                         LPCTSTR, LPCTSTR displayName) {
  ServiceHandle* service = AsService(handle);
  if (!service) return FALSE;
  HKEY key = nullptr;
  LONG status = OpenServiceKey(service->name, KEY_ALL_ACCESS, &key);
  if (status != ERROR_SUCCESS) return Fail(status);
  status = WriteConfig(key, serviceType, startType, errorControl, binaryPathName, loadOrderGroup, dependencies,
                       displayName);
  CString display = ReadString(key, "DisplayName"), path = ReadString(key, "ImagePath");
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return Fail(status);
  if (IsSystemdRunning()) {
    WriteTextFile(UnitFile(service->name), BuildServiceUnitText(display, path, SocketUnitsOnDisk(service->name)));
    Systemctl({"daemon-reload"});
  }
  return TRUE;
}

BOOL ChangeServiceConfig2(SC_HANDLE handle, DWORD infoLevel, LPVOID info) {
  ServiceHandle* service = AsService(handle);
  if (!service) return FALSE;
  if (infoLevel != SERVICE_CONFIG_DESCRIPTION || !info) return Fail(ERROR_INVALID_PARAMETER);
  HKEY key = nullptr;
  LONG status = OpenServiceKey(service->name, KEY_ALL_ACCESS, &key);
  if (status != ERROR_SUCCESS) return Fail(status);
  LPCTSTR text = static_cast<SERVICE_DESCRIPTION*>(info)->lpDescription;
  status = WriteString(key, "Description", REG_SZ, text ? text : "");
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? TRUE : Fail(status);
}

BOOL QueryServiceConfig(SC_HANDLE handle, LPQUERY_SERVICE_CONFIG config, DWORD size, LPDWORD needed) {
  ServiceHandle* service = AsService(handle);
  if (!service) return FALSE;
  HKEY key = nullptr;
  LONG status = OpenServiceKey(service->name, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return Fail(status);
  CString path = ReadString(key, "ImagePath"), group = ReadString(key, "Group"), display = ReadString(key, "DisplayName");
  std::string dependencies = ReadMultiString(key, "DependOnService");
  QUERY_SERVICE_CONFIG record{ReadDword(key, "Type"), ReadDword(key, "Start"), ReadDword(key, "ErrorControl"),
                              nullptr, nullptr, 0, nullptr, nullptr, nullptr};
  RegCloseKey(key);
  std::string texts;
  size_t offsets[5];
  for (size_t i = 0; const std::string& text : {std::string(path.GetString()) + '\0',
                                                std::string(group.GetString()) + '\0', dependencies,
                                                std::string("LocalSystem") + '\0',
                                                std::string(display.GetString()) + '\0'}) {
    offsets[i++] = texts.size();
    texts += text;
  }
  DWORD total = static_cast<DWORD>(sizeof(QUERY_SERVICE_CONFIG) + texts.size());
  if (needed) *needed = total;
  if (!config || size < total) return Fail(ERROR_INSUFFICIENT_BUFFER);
  char* base = reinterpret_cast<char*>(config) + sizeof(QUERY_SERVICE_CONFIG);
  memcpy(base, texts.data(), texts.size());
  record.lpBinaryPathName = base + offsets[0];
  record.lpLoadOrderGroup = base + offsets[1];
  record.lpDependencies = base + offsets[2];
  record.lpServiceStartName = base + offsets[3];
  record.lpDisplayName = base + offsets[4];
  *config = record;
  return TRUE;
}

BOOL DeleteService(SC_HANDLE handle) {
  ServiceHandle* service = AsService(handle);
  if (!service) return FALSE;
  LONG status = RegDeleteKey(HKEY_LOCAL_MACHINE, ServiceKey(service->name));
  if (status != ERROR_SUCCESS) return Fail(status == ERROR_FILE_NOT_FOUND ? ERROR_SERVICE_MARKED_FOR_DELETE : status);
  if (IsSystemdRunning()) {
    Systemctl({"disable", service->name + ".service"});
    std::vector<CString> units = SocketUnitsOnDisk(service->name);
    for (const CString& unit : units) RemoveSocketUnit(unit);
    RemoveTextFile(UnitFile(service->name));
    Systemctl({"daemon-reload"});
    // None of them stays listed as failed in systemd's memory.
    units.push_back(service->name + ".service");
    ResetFailedUnits(units);
  }
  for (const char* suffix : {".pid", ".process", ".status", ".restart"}) RemoveTextFile(RunFile(service->name, suffix));
  return TRUE;
}

BOOL StartService(SC_HANDLE handle, DWORD, LPCTSTR*) {
  ServiceHandle* service = AsService(handle);
  if (!service) return FALSE;
  if (IsSystemdRunning()) {
    // A stop under way is waited for by systemctl, which then starts the service.
    DWORD state = SystemdStatus(service->name).dwCurrentState;
    if (state != SERVICE_STOPPED && state != SERVICE_STOP_PENDING) return Fail(ERROR_SERVICE_ALREADY_RUNNING);
    // Waits for READY=1 of the notify unit, or for its failure.
    return Systemctl({"start", service->name + ".service"}) == 0 ? TRUE : Fail(ERROR_SERVICE_REQUEST_TIMEOUT);
  }
  if (StandInStatus(service->name).dwCurrentState != SERVICE_STOPPED) return Fail(ERROR_SERVICE_ALREADY_RUNNING);
  HKEY key = nullptr;
  LONG status = OpenServiceKey(service->name, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return Fail(status);
  std::vector<CString> argv = CommandLineToArgv(ReadString(key, "ImagePath"));
  RegCloseKey(key);
  if (argv.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  RemoveTextFile(RunFile(service->name, ".restart"));  // of a run that ended before it re-executed
  SERVICE_STATUS pending;
  pending.dwCurrentState = SERVICE_START_PENDING;
  if (!WriteReportedStatus(service->name, pending, false)) return FALSE;
  CString identity;
  pid_t pid = StartDetached(argv, service->name, identity);
  if (!pid) return FALSE;
  // The record first: a reader that finds the new number finds its record too.
  if (!WriteTextFile(RunFile(service->name, ".process"), identity + "\n")) return FALSE;
  return WriteTextFile(RunFile(service->name, ".pid"), FormatString("%ld\n", static_cast<long>(pid)));
}

BOOL ControlService(SC_HANDLE handle, DWORD control, LPSERVICE_STATUS status) {
  ServiceHandle* service = AsService(handle);
  if (!service) return FALSE;
  bool systemd = IsSystemdRunning();
  SERVICE_STATUS current = systemd ? SystemdStatus(service->name) : StandInStatus(service->name);
  if (status) *status = current;
  if (control == SERVICE_CONTROL_INTERROGATE) return TRUE;
  if (control != SERVICE_CONTROL_STOP && (control != SERVICE_CONTROL_REEXECUTE || systemd)) {
    return Fail(ERROR_INVALID_SERVICE_CONTROL);
  }
  if (current.dwCurrentState == SERVICE_STOPPED) return Fail(ERROR_SERVICE_NOT_ACTIVE);
  if (!(current.dwControlsAccepted & SERVICE_ACCEPT_STOP)) return Fail(ERROR_INVALID_SERVICE_CONTROL);
  if (control == SERVICE_CONTROL_REEXECUTE) return Reexecute(service->name, current, status);
  if (systemd) {
    if (Systemctl({"stop", "--no-block", service->name + ".service"}) != 0) return Fail(ERROR_SERVICE_REQUEST_TIMEOUT);
  } else {
    CString identity;
    int run = OpenServiceRun(service->name, identity);
    if (run < 0 || !SignalRun(run, SIGTERM)) return FALSE;
  }
  if (status) status->dwCurrentState = SERVICE_STOP_PENDING;
  return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE handle, LPSERVICE_STATUS status) {
  ServiceHandle* service = AsService(handle);
  if (!service) return FALSE;
  if (!status) return Fail(ERROR_INVALID_PARAMETER);
  *status = IsSystemdRunning() ? SystemdStatus(service->name) : StandInStatus(service->name);
  return TRUE;
}

CString QueryServiceName(SC_HANDLE handle) {
  ServiceHandle* service = AsService(handle);
  return service ? service->name : CString();
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  if (!handle) return Fail(ERROR_INVALID_HANDLE);
  delete static_cast<ServiceHandle*>(handle);
  return TRUE;
}

BOOL StartServiceCtrlDispatcher(const SERVICE_TABLE_ENTRY* table) {
  if (!table || !table[0].lpServiceName || !table[0].lpServiceProc) return Fail(ERROR_INVALID_PARAMETER);
  const char* started = getenv("TROVANEL_SERVICE_NAME");
  bool standIn = started && strcmp(started, table[0].lpServiceName) == 0;
  bool systemd = getenv("NOTIFY_SOCKET") || getenv("INVOCATION_ID");
  if (!standIn && !systemd) return Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
  {
    std::lock_guard<std::mutex> guard(g_dispatcher.lock);
    g_dispatcher.name = table[0].lpServiceName;
    g_dispatcher.standIn = standIn;
  }
  // A service that re-executed itself to restart is still the one its pid file names.
  if (standIn) WriteTextFile(RunFile(table[0].lpServiceName, ".pid"), FormatString("%ld\n", static_cast<long>(getpid())));
  // The control signals: blocked before any thread of the service starts, taken by the watcher.
  sigset_t set = ControlSignals(standIn);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::atomic<bool> done{false};
  std::thread watcher(WatchStopSignal, std::cref(done), standIn);
  std::thread main([table] {
    LPTSTR argv[] = {table[0].lpServiceName, nullptr};
    table[0].lpServiceProc(1, argv);
  });
  main.join();
  done = true;
  watcher.join();
  return TRUE;
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandler(LPCTSTR serviceName, LPHANDLER_FUNCTION handler) {
  std::lock_guard<std::mutex> guard(g_dispatcher.lock);
  if (!serviceName || g_dispatcher.name.CompareNoCase(serviceName) != 0) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  g_dispatcher.handler = handler;
  return &g_dispatcher;
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status) {
  if (handle != &g_dispatcher || !status) return Fail(ERROR_INVALID_HANDLE);
  std::lock_guard<std::mutex> guard(g_dispatcher.lock);
  NotifySystemd(*status, g_dispatcher.exitText, g_dispatcher.statusText);
  g_dispatcher.last = *status;
  if (!g_dispatcher.standIn) return TRUE;
  const CString& name = g_dispatcher.name;
  if (!WriteReportedStatus(name, *status, g_dispatcher.ready, StateText(*status))) return FALSE;
  // A run that re-executes keeps its pid and pid file.
  if (status->dwCurrentState == SERVICE_STOPPED && ReadPid(name) == getpid() && !ReexecuteAsked(name)) {
    RemoveTextFile(RunFile(name, ".pid"));
  }
  return TRUE;
}

void SetServiceExitText(SERVICE_STATUS_HANDLE handle, LPCTSTR text) {
  if (handle != &g_dispatcher) return;
  std::lock_guard<std::mutex> guard(g_dispatcher.lock);
  g_dispatcher.exitText = text ? text : "";
  if (!g_dispatcher.exitText.IsEmpty() && g_dispatcher.exitText.Right(1) != "\n") g_dispatcher.exitText += "\n";
}

CString QueryServiceExitText(SC_HANDLE handle) {
  ServiceHandle* service = AsService(handle);
  if (!service || IsSystemdRunning()) return "";
  // The stop's own report holds the text, also while its process is still ending (stop pending).
  bool ready = false;
  SERVICE_STATUS status = ReadReportedStatus(service->name, ready);
  return status.dwCurrentState == SERVICE_STOPPED ? ReadExitText(service->name) : CString();
}

void NotifyServiceReady() {
  sd_notify(0, "READY=1");
  std::lock_guard<std::mutex> guard(g_dispatcher.lock);
  g_dispatcher.ready = true;
  if (!g_dispatcher.standIn) return;
  WriteReportedStatus(g_dispatcher.name, g_dispatcher.last, true, StateText(g_dispatcher.last));
  RemoveTextFile(RunFile(g_dispatcher.name, ".restart"));  // a re-execution asked for is served
}

void SetServiceStatusText(SERVICE_STATUS_HANDLE handle, LPCTSTR text) {
  if (handle != &g_dispatcher) return;
  std::lock_guard<std::mutex> guard(g_dispatcher.lock);
  g_dispatcher.statusText = text ? text : "";
  if (g_dispatcher.last.dwCurrentState != SERVICE_RUNNING) return;
  NotifySystemd(g_dispatcher.last, g_dispatcher.exitText, g_dispatcher.statusText);
  if (g_dispatcher.standIn) {
    WriteReportedStatus(g_dispatcher.name, g_dispatcher.last, g_dispatcher.ready, StateText(g_dispatcher.last));
  }
}

CString QueryServiceStatusText(SC_HANDLE handle) {
  ServiceHandle* service = AsService(handle);
  if (!service) return "";
  if (IsSystemdRunning()) {
    CString text = SystemctlOutput({"show", "-p", "StatusText", "--value", service->name + ".service"});
    return text.SpanExcluding("\n");
  }
  bool ready = false;
  SERVICE_STATUS status = ReadReportedStatus(service->name, ready);
  return status.dwCurrentState == SERVICE_RUNNING ? ReadExitText(service->name).SpanExcluding("\n") : CString();
}

CString BuildServiceUnitText(LPCTSTR displayName, LPCTSTR binaryPathName, const std::vector<CString>& sockets) {
  std::ostringstream text;
  text << "[Unit]\nDescription=" << (displayName ? displayName : "") << "\n"
       // At a boot the service holds its datagram port (which has no socket unit) before any account's
       // program can start: a session, a lingering user manager, a cron or at job at the boot.
       << "Before=systemd-user-sessions.service cron.service atd.service\n";
  // Wanted, not required: a socket that cannot bind keeps the service from none of the others.
  for (const char* dependency : {"Wants=", "After="}) {
    if (sockets.empty()) break;
    text << dependency;
    for (size_t i = 0; i < sockets.size(); ++i) text << (i ? " " : "") << sockets[i].GetString();
    text << "\n";
  }
  text << "\n[Service]\nType=notify\n"
       << "ExecStart=" << (binaryPathName ? binaryPathName : "") << "\nRestart=on-failure\n"
       // A refused configuration or a run lock held by another run: a restart mends neither.
       << "RestartPreventExitStatus=3\n"
       // Where a listener that opened late waits over the service's restart (platform/ListenerSockets.h).
       << "FileDescriptorStoreMax=8\n"
       // systemd's soft limit of 1,024 open files cannot hold a service's thousands of connections.
       << "LimitNOFILE=65536\n\n"
       << "[Install]\nWantedBy=multi-user.target\n";
  return CString(text.str().c_str());
}

CString GetServiceFilesRefusalText() {
  return GetTextFileFolderRefusal(IsSystemdRunning() ? SystemdUnitFolder() : RunFolder());
}

BOOL IsSystemdRunning() { return access("/run/systemd/system", F_OK) == 0 ? TRUE : FALSE; }
