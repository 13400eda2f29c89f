// The service control manager: Win32-shaped calls over a store of services and their pid files.
//
// A service is recorded under HKLM\SYSTEM\CurrentControlSet\Services\<name> ("ImagePath", "DisplayName",
// "Description", "Type", "Start", "ErrorControl", "Group", "DependOnService"). Without systemd,
// StartService starts the program of ImagePath detached (a session of its own, no arguments) and writes
// its pid to $TROVANEL_ROOT/run/trovanel/<name>.pid; the started program finds the service through
// TROVANEL_SERVICE_NAME in its environment. Its SetServiceStatus reports go to <name>.status beside the
// pid file; QueryServiceStatus reads them while the pid's process is the service's run (a dead or
// missing process is SERVICE_STOPPED); ControlService(STOP) sends SIGTERM, which the dispatcher hands to
// the service's control handler as SERVICE_CONTROL_STOP. The run is known by more than its number, which
// any process may have once the service has died: StartService records "<pid> <start> <boot id>" in
// <name>.process beside the pid file (the pid file keeps its bare number for other readers), and a run
// with no record (one an earlier build started) counts only while it holds the root's run lock
// (platform/ServiceInstanceLock.h). Controls are signalled through a pidfd opened before that check.
// The run files (and the units below) are written and removed as platform/Systemctl.h writes its files:
// root, which may start the service of a root another account owns, reaches their folder through no link
// and writes only into one of its own or of the root's owner: a write into a third account's folder, or
// past a link, is refused with ERROR_ACCESS_DENIED, and the start fails (CreateService and
// ChangeServiceConfig go on without the unit, as after any failed write of it).
//
// Where systemd runs the machine (/run/systemd/system exists), CreateService also writes the unit
// <name>.service into $TROVANEL_ROOT/etc/systemd/system, DeleteService removes it (and the socket units,
// platform/SocketUnits.h), and start, stop and status go through systemctl. A program started by
// systemd (NOTIFY_SOCKET or INVOCATION_ID set) reports its states with sd_notify: STATUS= for every
// state, EXTEND_TIMEOUT_USEC= for a pending state's wait hint, STOPPING=1 on the stop; READY=1 is the
// program's own call (NotifyServiceReady), once it serves.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

typedef void* SC_HANDLE;
typedef void* SERVICE_STATUS_HANDLE;
typedef void (*LPSERVICE_MAIN_FUNCTION)(DWORD argc, LPTSTR* argv);
typedef void (*LPHANDLER_FUNCTION)(DWORD control);

#define SC_MANAGER_ALL_ACCESS 0xF003Fu
#define SC_MANAGER_ENUMERATE_SERVICE 0x0004u
#define SERVICE_ALL_ACCESS 0xF01FFu
#define SERVICE_QUERY_STATUS 0x0004u

#define SERVICE_WIN32_OWN_PROCESS 0x10u
#define SERVICE_INTERACTIVE_PROCESS 0x100u
#define SERVICE_AUTO_START 2u
#define SERVICE_DEMAND_START 3u
#define SERVICE_ERROR_NORMAL 1u
#define SERVICE_NO_CHANGE 0xFFFFFFFFu
#define SERVICE_CONFIG_DESCRIPTION 1u

#define SERVICE_STOPPED 1u
#define SERVICE_START_PENDING 2u
#define SERVICE_STOP_PENDING 3u
#define SERVICE_RUNNING 4u
#define SERVICE_CONTINUE_PENDING 5u
#define SERVICE_PAUSE_PENDING 6u
#define SERVICE_PAUSED 7u

#define SERVICE_ACCEPT_STOP 1u
#define SERVICE_CONTROL_STOP 1u
#define SERVICE_CONTROL_INTERROGATE 4u
// A control of this system's own (the user-defined range), outside systemd only: the running service
// replaces itself with the program now registered, its listeners passed on (a re-installation leaves no
// moment in which its ports are free). The stand-in marks it (<name>.restart beside the pid file) and
// sends SIGHUP, which the dispatcher hands to the control handler; QueryServiceStatus says
// SERVICE_START_PENDING from then until the new run serves. Only the service's own account may ask.
#define SERVICE_CONTROL_REEXECUTE 128u

struct SERVICE_STATUS {
  DWORD dwServiceType = 0;
  DWORD dwCurrentState = 0;
  DWORD dwControlsAccepted = 0;
  DWORD dwWin32ExitCode = 0;
  DWORD dwServiceSpecificExitCode = 0;
  DWORD dwCheckPoint = 0;
  DWORD dwWaitHint = 0;
};
typedef SERVICE_STATUS* LPSERVICE_STATUS;

struct SERVICE_TABLE_ENTRY {
  LPTSTR lpServiceName;
  LPSERVICE_MAIN_FUNCTION lpServiceProc;
};

// The texts point into the caller's buffer, after the record.
struct QUERY_SERVICE_CONFIG {
  DWORD dwServiceType;
  DWORD dwStartType;
  DWORD dwErrorControl;
  LPTSTR lpBinaryPathName;
  LPTSTR lpLoadOrderGroup;
  DWORD dwTagId;
  LPTSTR lpDependencies;
  LPTSTR lpServiceStartName;
  LPTSTR lpDisplayName;
};
typedef QUERY_SERVICE_CONFIG* LPQUERY_SERVICE_CONFIG;

struct SERVICE_DESCRIPTION {
  LPTSTR lpDescription;
};

// Machine names other than null or empty are refused (ERROR_INVALID_PARAMETER): no remote control.
SC_HANDLE OpenSCManager(LPCTSTR machineName, LPCTSTR databaseName, DWORD access);
SC_HANDLE OpenService(SC_HANDLE manager, LPCTSTR serviceName, DWORD access);
SC_HANDLE CreateService(SC_HANDLE manager, LPCTSTR serviceName, LPCTSTR displayName, DWORD access, DWORD serviceType,
                        DWORD startType, DWORD errorControl, LPCTSTR binaryPathName, LPCTSTR loadOrderGroup,
                        LPDWORD tagId, LPCTSTR dependencies, LPCTSTR serviceStartName, LPCTSTR password);
BOOL ChangeServiceConfig(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD errorControl,
                         LPCTSTR binaryPathName, LPCTSTR loadOrderGroup, LPDWORD tagId, LPCTSTR dependencies,
                         LPCTSTR serviceStartName, LPCTSTR password, LPCTSTR displayName);
BOOL ChangeServiceConfig2(SC_HANDLE service, DWORD infoLevel, LPVOID info);
BOOL QueryServiceConfig(SC_HANDLE service, LPQUERY_SERVICE_CONFIG config, DWORD size, LPDWORD needed);
BOOL DeleteService(SC_HANDLE service);
BOOL StartService(SC_HANDLE service, DWORD argc, LPCTSTR* argv);
BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);
BOOL CloseServiceHandle(SC_HANDLE handle);
// The name the service was opened by ("" with ERROR_INVALID_HANDLE for a handle that is no service's).
CString QueryServiceName(SC_HANDLE service);

// In the started service: runs the table's first service main on a thread of its own and returns when it
// has returned. FALSE (ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) in a program that no service start
// started.
BOOL StartServiceCtrlDispatcher(const SERVICE_TABLE_ENTRY* table);
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandler(LPCTSTR serviceName, LPHANDLER_FUNCTION handler);
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status);
// Why the service stops (lines of text), kept with its SERVICE_STOPPED report for whoever started it:
// the stand-in writes it beside the report, systemd gets its first line in STATUS=.
void SetServiceExitText(SERVICE_STATUS_HANDLE handle, LPCTSTR text);
// The exit text of the stopped service's last run; "" while it runs, for none, and under systemd (its
// journal holds the service's standard error).
CString QueryServiceExitText(SC_HANDLE service);
// READY=1 to systemd's notify socket when there is one; for the stand-in, the service's RUNNING report
// counts only from here on (before it, QueryServiceStatus says SERVICE_START_PENDING).
void NotifyServiceReady();

// A run that holds the service's instance lock (platform/ServiceInstanceLock.h) counts: in the foreground
// QueryServiceStatus says SERVICE_RUNNING without accepting the stop control, and StartService is
// ERROR_SERVICE_ALREADY_RUNNING.

// What a running service says of itself beside its state ("" for plain running): systemd's STATUS=, the
// stand-in's report. QueryServiceStatusText reads it back (the unit's StatusText under systemd) while
// the service runs.
void SetServiceStatusText(SERVICE_STATUS_HANDLE handle, LPCTSTR text);
CString QueryServiceStatusText(SC_HANDLE service);

// The unit CreateService writes under systemd: Before=systemd-user-sessions.service cron.service
// atd.service (at a boot the service holds its ports before the daemons that run accounts' programs
// start; another daemon that runs them, not named here, is not ordered), Wants= and After= its socket
// units, Type=notify, ExecStart the program, Restart=on-failure but not after exit status 3
// (RestartPreventExitStatus=3), LimitNOFILE=65536.
CString BuildServiceUnitText(LPCTSTR displayName, LPCTSTR binaryPathName, const std::vector<CString>& sockets = {});
BOOL IsSystemdRunning();
// Why root refuses to write the service's files (the run folder's, or under systemd the unit folder's):
// "root writes no file into '<folder>': it is <account>'s, not root's or the root owner's" or a link on
// its way; empty when it does not refuse.
CString GetServiceFilesRefusalText();
