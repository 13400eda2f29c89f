/*
 * Reads and changes the state of the service on this machine through the service control manager.
 * QueryState and StartFailure open it with query rights and change nothing, while StartOrStop asks
 * for full access. Nothing is kept between calls: each opens its own handles, and a caller has to
 * query again after StartOrStop to learn what became of the request.
 */
#include "console/ui/TrovanelSvcControl.h"

#include "commonlibcpp/base/ErrorText.h"
#include "console/config/ConsoleMessages.h"
#include "platform/ServiceControl.h"
#include "platform/ServiceInstanceLock.h"
#include "platform/WinError.h"

namespace {

constexpr int kMsgStopService = 235;
constexpr int kMsgStartService = 236;
constexpr int kMsgNotInstalled = 237;

// Both handles closed however the caller leaves.
class CServiceHandles {
 public:
  CServiceHandles(DWORD managerAccess, DWORD serviceAccess) {
    m_manager = OpenSCManager(nullptr, nullptr, managerAccess);
    // Without a manager handle the service stays null too, so callers test Service() alone and
    // GetLastError still tells which of the two opens failed.
    if (m_manager) m_service = OpenService(m_manager, CTrovanelSvcControl::kServiceName, serviceAccess);
  }
  ~CServiceHandles() {
    // The error code is put back after the closes, which could otherwise overwrite the one a
    // caller still wants to read.
    DWORD error = GetLastError();
    if (m_service) CloseServiceHandle(m_service);
    if (m_manager) CloseServiceHandle(m_manager);
    SetLastError(error);
  }
  CServiceHandles(const CServiceHandles&) = delete;
  CServiceHandles& operator=(const CServiceHandles&) = delete;
  SC_HANDLE Service() const { return m_service; }

 private:
  SC_HANDLE m_manager = nullptr;
  SC_HANDLE m_service = nullptr;
};

}  // namespace

CTrovanelSvcControl::EState CTrovanelSvcControl::QueryState(BOOL localServer) {
  if (!localServer) return StateUnknown;
  // Read rights only. The service is opened by its name: ERROR_SERVICE_DOES_NOT_EXIST tells that it is
  // absent without a list of every service (EnumServicesStatusW).
  CServiceHandles handles(SC_MANAGER_ENUMERATE_SERVICE, SERVICE_QUERY_STATUS);
  // Any other failure, such as a refused manager handle, says nothing about whether the service is
  // installed and so gives the unknown state.
  if (!handles.Service()) return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? StateAbsent : StateUnknown;
  SERVICE_STATUS status;
  if (!QueryServiceStatus(handles.Service(), &status)) return StateUnknown;
  // Paused and pending states count as stopped here.
  return status.dwCurrentState == SERVICE_RUNNING ? StateRunning : StateStopped;
}

CString CTrovanelSvcControl::ButtonText(WORD language, EState state) {
  CString text;
  if (state == StateUnknown) {
    text.Format("%s: unknown state", kServiceName);
    return text;
  }
  int message = state == StateRunning ? kMsgStopService : state == StateStopped ? kMsgStartService : kMsgNotInstalled;
  text.Format("%s %s", CConsoleMessages::GetConsoleMessageText(language, 0, message).GetString(), kServiceName);
  return text;
}

BOOL CTrovanelSvcControl::StartFailure(BOOL localServer, CString& error) {
  if (!localServer) return FALSE;
  CServiceHandles handles(SC_MANAGER_ENUMERATE_SERVICE, SERVICE_QUERY_STATUS);
  SERVICE_STATUS status;
  if (!handles.Service() || !QueryServiceStatus(handles.Service(), &status)) return FALSE;
  // StartService can succeed and the service still end during its own startup. That shows as a
  // stopped state with a nonzero exit code, so the message is built from that code and not from
  // the last error.
  if (status.dwCurrentState != SERVICE_STOPPED || status.dwWin32ExitCode == 0) return FALSE;
  error.Format("Unable to start service '%s' (%s)", kServiceName, GetErrorText(status.dwWin32ExitCode));
  return TRUE;
}

BOOL CTrovanelSvcControl::StartOrStop(LPCTSTR host, CString& error) {
  // The host goes into the message text alone; the handles are opened on the local machine.
  CServiceHandles handles(SC_MANAGER_ALL_ACCESS, SERVICE_ALL_ACCESS);
  if (!handles.Service()) {
    error.Format("Unable to access to service '%s' on '%s' (%s)", kServiceName, host, GetLastErrorText());
    return FALSE;
  }
  SERVICE_STATUS status;
  // A failed query also leads to the start branch, where StartService then reports its own error.
  if (QueryServiceStatus(handles.Service(), &status) && status.dwCurrentState == SERVICE_RUNNING) {
    if (!ControlService(handles.Service(), SERVICE_CONTROL_STOP, &status)) {
      // A run in the foreground: which one, and how it stops.
      CString foreground = GetLastError() == ERROR_INVALID_SERVICE_CONTROL ? GetForegroundRunText(kServiceName) : "";
      error.Format("Unable to stop service '%s' (%s)", kServiceName,
                   foreground.IsEmpty() ? GetLastErrorText() : foreground.GetString());
      return FALSE;
    }
  } else if (!StartService(handles.Service(), 0, nullptr)) {  // StartServiceW's form: no arguments
    error.Format("Unable to start service '%s' (%s)", kServiceName, GetLastErrorText());
    return FALSE;
  }
  return TRUE;
}
