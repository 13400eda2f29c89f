// The service frame of one own-process service: it registers with the service control manager
// (platform/ServiceControl.h), reports the service's states, runs one worker routine on a thread of its
// own and stops it through three events (the stop joins the worker, without a time bound); from the command line it installs, uninstalls, starts and stops
// the installed service, and runs the worker in the console. One instance per process, reached by the
// dispatcher's callbacks through a process-wide pointer. Output goes to standard output, failures to
// standard error. Every run, as a service or in the console, first takes the root's instance lock: a
// second run of the service in one root, or a run of an account that does not own the root, is refused
// before it opens any socket.
#pragma once

#include <thread>
#include <vector>

#include "platform/ServiceControl.h"
#include "platform/ServiceInstanceLock.h"
#include "platform/SocketUnits.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CWinService;
typedef DWORD (*LPSERVICE_WORKER)(CWinService* service);

class CWinService {
 public:
  CWinService(LPCTSTR serviceName, LPCTSTR displayName, LPCTSTR description, LPSERVICE_WORKER worker);
  ~CWinService();
  CWinService(const CWinService&) = delete;
  CWinService& operator=(const CWinService&) = delete;

  BOOL StartDispatcher();
  static void ServiceMain(DWORD argc, LPTSTR* argv);
  static void ControlHandler(DWORD control);
  void Run();
  BOOL ReportStatus(DWORD state, DWORD exitCode, DWORD waitHint);
  void StopWorker();
  // The console run; the worker's exit code (not 0: it could not serve).
  DWORD RunConsole();
  DWORD GetExitCode() const { return m_exitCode; }
  BOOL Install(BOOL interactive);
  BOOL Uninstall();
  // A start refused because another run holds the root names that run and counts as refused (exit 3).
  BOOL StartInstalled();
  BOOL StopInstalled();
  // Outside systemd: the running service re-executes in place on the program now registered, its
  // listeners kept (SERVICE_CONTROL_REEXECUTE), waited for until the new run serves.
  BOOL ReexecuteInstalled();
  // The command line registered for the service (ImagePath), split; empty when none can be read.
  std::vector<CString> GetRegisteredCommandLine();
  BOOL QueryStatus(CString& state, CString& error);
  void PrintStatus();
  static LPCTSTR GetStateText(DWORD state);

  HANDLE GetStopEvent() const { return m_stopEvent; }
  HANDLE GetStoppedEvent() const { return m_stoppedEvent; }
  BOOL IsConsoleMode() const { return m_consoleMode; }
  const CString& GetServiceName() const { return m_serviceName; }
  // Ends the run as the stop control would (a service's own exit request).
  void RequestStop();
  // Why the run failed, for whoever started the service (lines of text); given before the worker returns.
  void SetExitText(const CString& text) { m_exitText = text; }
  // What the running service says of itself beside its state, for whoever started it ("" for none).
  void SetStatusText(const CString& text) { SetServiceStatusText(m_statusHandle, text); }
  // The run was refused by the instance lock: a restart would not mend it.
  BOOL WasRefused() const { return m_refused; }
  // -start's service runs, but without a listener that did not open (each said on stderr).
  BOOL StartedWithoutEveryListener() const { return m_withoutListener; }
  // Under systemd: the socket units of the listeners (platform/SocketUnits.h); rewritten only from the
  // service's own start.
  void WriteSockets(const std::vector<ServiceSocket>& sockets, SocketUnitsCaller caller = SocketUnitsCaller::Setup,
                    std::vector<CString>* rewritten = nullptr);

 private:
  void CreateEvents();
  // The worker on its thread; its end sets the done event.
  void StartWorker();
  void CloseEvents();
  // The stand-in of the control manager's wait: polls the status every 10 ms, a dot every hundredth poll.
  // A service that runs without a listener has each missing one said on stderr.
  BOOL WaitForState(SC_HANDLE service, DWORD wanted, const char* noResponse);
  // Sends the control to the installed service and waits for the state it leads to; "Unable to <verb> ..."
  // and "<progress> service ..." are its texts.
  BOOL ControlInstalled(DWORD control, DWORD awaited, const char* verb, const char* progress);
  void SetDescription(SC_HANDLE service);
  void SayMissingListeners(SC_HANDLE service);
  // The root's instance lock (platform/ServiceInstanceLock.h): 0 when held; else the error, said on
  // stderr and kept as the exit text (another run holds the root, naming it; this account is not the
  // root's owner; the run folder is not the owner's alone).
  DWORD LockInstance(BOOL foreground);
  // What stops the run that holds the root, for the refusal of another ("" when that run has ended).
  CString StopText(const ServiceInstance& holder) const;
  // Under systemd, a run in the foreground while the service's socket units hold its ports is refused
  // (ERROR_BUSY, said as LockInstance says its refusals): a connection accepted on a unit's socket would
  // start the service, which this run's lock refuses, and the job would be lost. 0 otherwise.
  DWORD RefuseBesideSocketUnits();

  HANDLE m_stopEvent = nullptr;
  HANDLE m_stoppedEvent = nullptr;
  HANDLE m_doneEvent = nullptr;
  SERVICE_TABLE_ENTRY m_serviceTable[2];
  CString m_serviceName;
  CString m_displayName;
  CString m_description;
  SERVICE_STATUS m_serviceStatus;
  SERVICE_STATUS_HANDLE m_statusHandle = nullptr;
  DWORD m_exitCode = 0;
  CString m_exitText;
  BOOL m_consoleMode = FALSE;
  BOOL m_refused = FALSE;
  BOOL m_withoutListener = FALSE;
  LPSERVICE_WORKER m_worker;
  std::thread m_workerThread;
};
