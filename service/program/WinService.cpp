/*
 * Runs a worker function as a service or in the foreground, and drives the installed service
 * through the control manager. As a service, control passes from the dispatcher to ServiceMain,
 * which takes the instance lock, and on to Run, which starts the worker thread and waits for it
 * while ControlHandler answers controls. RunConsole takes the same lock and starts the same
 * worker, but also ends it on ESC or a signal. Both paths stop the worker through one stop event,
 * so the events must exist before the worker starts. The methods for the installed service learn
 * how a start, stop or restart went by polling the status and texts that the run reported.
 */
#include "service/program/WinService.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "commonlibcpp/base/ErrorText.h"
#include "platform/Event.h"
#include "platform/Handle.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "platform/ServiceInstanceLock.h"
#include "platform/SocketUnits.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"
#include "service/program/ServiceRestart.h"

namespace {

// ServiceMain and ControlHandler are static callbacks that get no object, so they find it here.
// The object constructed last is the one they reach.
CWinService* g_instance = nullptr;
// Number of the next pending report. It grows for the life of the process and is not reset between
// a start and a stop.
DWORD g_checkPoint = 1;

// The text of a service call's last error; for root's refusal to write the service's files into another
// account's folder, which folder and whose.
CString ServiceFilesErrorText() {
  // The text is fetched before the error code is looked at. A refusal replaces it only for
  // ERROR_ACCESS_DENIED, and an empty refusal falls back to the plain text.
  CString text = GetLastErrorText();
  CString refusal = GetLastError() == ERROR_ACCESS_DENIED ? GetServiceFilesRefusalText() : CString();
  return refusal.IsEmpty() ? text : refusal;
}

// The console's keyboard without line buffering or echo while the console run lasts.
class RawTerminal {
 public:
  RawTerminal() {
    // With standard input from a pipe or a file, m_active stays FALSE: nothing is changed, nothing
    // is restored, and EscapePressed reports no key.
    m_active = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &m_saved) == 0;
    if (!m_active) return;
    termios raw = m_saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // Both at 0 make read return at once with whatever is there, so a look at the keyboard cannot
    // hold up RunConsole's loop.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  ~RawTerminal() {
    if (m_active) tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
  }
  // TRUE when a key is waiting and it is ESC.
  BOOL EscapePressed() const {
    pollfd waiting{STDIN_FILENO, POLLIN, 0};
    // The zero time-out makes this a mere look. A waiting key is consumed even when it is not ESC,
    // one for each call, so typed text is worked off over several rounds of the loop.
    if (!m_active || poll(&waiting, 1, 0) != 1) return FALSE;
    char key = 0;
    return read(STDIN_FILENO, &key, 1) == 1 && key == 27;
  }

 private:
  BOOL m_active = FALSE;
  termios m_saved{};
};

// SIGINT, SIGTERM and SIGHUP (its terminal's hang-up) end the console run: blocked before the worker
// starts, polled by the loop.
class StopSignals {
 public:
  // Blocks the signals for the calling thread, and threads started later inherit that mask.
  // Constructed after StartWorker, it would leave the worker's threads open to a signal whose
  // default action ends the process without the stop sequence.
  StopSignals() {
    sigemptyset(&m_set);
    for (int stop : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&m_set, stop);
    pthread_sigmask(SIG_BLOCK, &m_set, &m_previous);
  }
  ~StopSignals() {
    // One that came while the run stopped asked for what is done: taken, so that it does not end the process.
    while (Pending()) {
    }
    // Unblocking delivers whatever is still pending, so the mask goes back only after the loop
    // above has emptied the set.
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
  }
  // Takes one pending signal without waiting: sigtimedwait returns its number, or -1 when none is
  // there. A TRUE answer uses the signal up, so a second call does not see it again.
  BOOL Pending() const {
    timespec now{0, 0};
    return sigtimedwait(&m_set, nullptr, &now) > 0;
  }

 private:
  sigset_t m_set;
  sigset_t m_previous;
};

}  // namespace

CWinService::CWinService(LPCTSTR serviceName, LPCTSTR displayName, LPCTSTR description, LPSERVICE_WORKER worker)
    : m_serviceName(serviceName), m_displayName(displayName), m_description(description), m_worker(worker) {
  // The table points into m_serviceName's own buffer, so the name must stay unchanged while the
  // dispatcher uses the table. The null entry after it marks the table's end.
  m_serviceTable[0] = {const_cast<LPTSTR>(m_serviceName.GetString()), &CWinService::ServiceMain};
  m_serviceTable[1] = {nullptr, nullptr};
  m_serviceStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  g_instance = this;
}

CWinService::~CWinService() {
  // An object that a later one has replaced must not clear the pointer to its successor.
  if (g_instance == this) g_instance = nullptr;
}

BOOL CWinService::StartDispatcher() {
  if (StartServiceCtrlDispatcher(m_serviceTable)) return TRUE;
  fprintf(stderr, "%s: %s\n", m_serviceName.GetString(), GetLastErrorText());
  return FALSE;
}

// The service's whole life: register the handler, report the start, take the lock, run the worker
// to its end, report the stop. A refused lock skips Run but still reaches the final report, with
// the lock's error as the exit code.
void CWinService::ServiceMain(DWORD, LPTSTR*) {
  CWinService* self = g_instance;
  if (!self) return;
  self->m_statusHandle = RegisterServiceCtrlHandler(self->m_serviceName, &CWinService::ControlHandler);
  self->m_serviceStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  self->m_serviceStatus.dwServiceSpecificExitCode = 0;
  if (!self->ReportStatus(SERVICE_START_PENDING, 0, 3000) && self->m_statusHandle) {
    self->ReportStatus(SERVICE_STOPPED, self->m_exitCode, 0);
  }
  // Taken after the handler is registered, because a refusal is told through the status handle.
  self->m_exitCode = self->LockInstance(FALSE);
  if (self->m_exitCode == 0) self->Run();
  // The text is set before the STOPPED report. WaitForState asks for it as soon as it sees a
  // non-zero exit code, and would otherwise fall back to the general text of that code.
  SetServiceExitText(self->m_statusHandle, self->m_exitText);
  if (self->m_statusHandle) self->ReportStatus(SERVICE_STOPPED, self->m_exitCode, 0);
}

void CWinService::ControlHandler(DWORD control) {
  CWinService* self = g_instance;
  if (!self) return;
  if (control == SERVICE_CONTROL_STOP) {
    // Reported before the event is set. The other way round, the worker could end and ServiceMain
    // report STOPPED first, and this late report would leave the service looking as if it were
    // still stopping.
    self->ReportStatus(SERVICE_STOP_PENDING, 0, 0);
    self->StopWorker();
    return;
  }
  if (control == SERVICE_CONTROL_REEXECUTE) {
    RequestServiceRestart(self);
    return;
  }
  // Any other control is answered by repeating the current state, with exit code and wait hint 0.
  self->ReportStatus(self->m_serviceStatus.dwCurrentState, 0, 0);
}

// A console run has registered no status handle, so there is no state to report and the event is
// enough. A service goes through the handler, so that its stop is reported as pending just as one
// from the control manager.
void CWinService::RequestStop() {
  if (m_consoleMode) {
    SetEvent(m_stopEvent);
  } else {
    ControlHandler(SERVICE_CONTROL_STOP);
  }
}

// All three are manual-reset and start unset. Once set, the stop event stays set, so the worker's
// main loop and RunConsole's loop both see it; an auto-reset event would be used up by whichever
// looked first.
void CWinService::CreateEvents() {
  m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  m_stoppedEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  m_doneEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

void CWinService::CloseEvents() {
  for (HANDLE* event : {&m_stopEvent, &m_stoppedEvent, &m_doneEvent}) {
    CloseHandle(*event);
    *event = nullptr;
  }
}

void CWinService::Run() {
  // Must come before the RUNNING report, since that report admits stop controls and ControlHandler
  // sets the stop event right away.
  CreateEvents();
  if (ReportStatus(SERVICE_RUNNING, 0, 0)) {
    StartWorker();
    // The done event follows every return of the worker. ServiceWorker's stopped event would not
    // do here: when it returns early to restart for rewritten socket units, it has not set that
    // event.
    WaitForSingleObject(m_doneEvent, INFINITE);
    // A std::thread that is still joinable when destroyed terminates the process. The join also
    // makes sure the exit code is written before ServiceMain reads it.
    m_workerThread.join();
  }
}

// The worker asks for the stop event and the console mode at once, so both must be in place before
// this call. The exit code is stored before the done event is set, so that whoever wakes on it
// finds the code.
void CWinService::StartWorker() {
  m_workerThread = std::thread([this] {
    m_exitCode = m_worker(this);
    SetEvent(m_doneEvent);
  });
}

// Builds the whole status from the state. Stop is accepted in every state but START_PENDING, when
// the events do not exist yet. RUNNING and STOPPED carry check point 0, the pending states the
// next number: a plain start and stop reports 1 (starting), 0 (running), 2 (stopping), 0
// (stopped).
BOOL CWinService::ReportStatus(DWORD state, DWORD exitCode, DWORD waitHint) {
  m_serviceStatus.dwControlsAccepted = state == SERVICE_START_PENDING ? 0 : SERVICE_ACCEPT_STOP;
  m_serviceStatus.dwCurrentState = state;
  m_serviceStatus.dwWin32ExitCode = exitCode;
  m_serviceStatus.dwWaitHint = waitHint;
  m_serviceStatus.dwCheckPoint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : g_checkPoint++;
  return SetServiceStatus(m_statusHandle, &m_serviceStatus);
}

// The run joins the worker once it ends: this may be called on any thread, the worker's own included.
void CWinService::StopWorker() { SetEvent(m_stopEvent); }

// Returns 0 once this run holds the instance lock, else the error code. A refusal leaves its
// reason in m_exitText, which ServiceMain publishes, prints it to stderr and sets m_refused.
DWORD CWinService::LockInstance(BOOL foreground) {
  ServiceInstance holder;
  if (LockServiceInstance(m_serviceName, foreground, holder)) return 0;
  // Kept at once, because the calls below may change the thread's last error before it is
  // returned.
  DWORD error = GetLastError();
  uid_t owner = 0;
  if (error == ERROR_SERVICE_ALREADY_RUNNING) {
    CString pid = holder.pid > 0 ? FormatString(" (pid %ld)", holder.pid) : CString();
    m_exitText.Format("Service '%s' already runs in this root%s: not started", m_serviceName.GetString(),
                      pid.GetString());
    CString stop = StopText(holder);
    if (!stop.IsEmpty()) m_exitText += "; " + stop;
  } else if (GetTrovanelRootOwner(owner) && owner != geteuid()) {
    // Its machine settings and ports are the root's owner's: another account's run would serve them as itself.
    m_exitText.Format("Service '%s' runs only as the owner of its root '%s' (uid %u), not as uid %u: not started",
                      m_serviceName.GetString(), TrovanelRootPath("").GetString(), static_cast<unsigned>(owner),
                      static_cast<unsigned>(geteuid()));
  } else {
    m_exitText.Format("Service '%s' cannot take the run lock of its root in '%s' (%s): not started",
                      m_serviceName.GetString(), TrovanelRootPath("run/trovanel").GetString(), GetErrorText(error));
  }
  fprintf(stderr, "%s\n", m_exitText.GetString());
  m_refused = TRUE;
  return error;
}

// Words how to stop the run that holds the lock. The foreground case is decided first, because
// neither `-stop` nor systemctl applies to such a run, even on a host with systemd.
CString CWinService::StopText(const ServiceInstance& holder) const {
  const char* name = m_serviceName.GetString();
  if (holder.foreground) return GetForegroundRunText(name);
  if (!IsSystemdRunning()) return FormatString("`%s -stop` stops it", name);
  // Its socket units would start it again for a connection, and keep a run in the foreground out.
  if (SocketUnitsOnDisk(name).empty()) return FormatString("`systemctl stop %s` stops it", name);
  // The single quotes keep the shell from expanding the pattern, so that systemctl itself matches
  // it against the units.
  return FormatString("`systemctl stop %s.service '%s-*.socket'` stops it and its socket units", name, name);
}

// Returns 0 when a foreground run may go on to LockInstance, or ERROR_BUSY when listening socket
// units hold the ports. It has to run before the lock is taken: with the lock held, the query
// below would find this very run.
DWORD CWinService::RefuseBesideSocketUnits() {
  // A run that holds the root (the service under systemd) is named by the lock's refusal.
  if (QueryServiceInstance(m_serviceName).pid) return 0;
  std::vector<CString> units = GetListeningSocketUnits(m_serviceName);
  if (units.empty()) return 0;
  CString listed;
  for (const CString& unit : units) listed += (listed.IsEmpty() ? "" : ", ") + unit;
  const char* name = m_serviceName.GetString();
  m_exitText.Format("Service '%s' not started in the foreground: its socket units hold its ports (%s), and systemd "
                    "would start the service for a connection there, which this run would refuse. `systemctl start "
                    "%s` runs it under systemd (`journalctl -fu %s` follows it); or `systemctl stop %s.service "
                    "'%s-*.socket'` first (its ports are then free until this run binds them)",
                    name, listed.GetString(), name, name, name, name);
  fprintf(stderr, "%s\n", m_exitText.GetString());
  m_refused = TRUE;
  return ERROR_BUSY;
}

// Refusals come first, before the terminal or the signals are touched. From then on the calling
// thread only watches for a reason to stop while the worker does the service's work.
DWORD CWinService::RunConsole() {
  if (DWORD error = RefuseBesideSocketUnits()) return error;
  if (DWORD error = LockInstance(TRUE)) return error;
  printf("Starting '%s' in foreground mode, hit <ESC> to exit...\n", m_serviceName.GetString());
  fflush(stdout);
  // Set before the worker starts: ServiceWorker reads it once at its beginning, and RequestStop
  // uses it to choose its path.
  m_consoleMode = TRUE;
  // Declared before the terminal so that it is destroyed after it. The keyboard settings are then
  // restored while the signals are still blocked, and a late signal cannot end the process with
  // echo switched off.
  StopSignals signals;
  RawTerminal terminal;
  CreateEvents();
  StartWorker();
  // Four things end the loop: the stop event, the worker's own end, ESC or a signal. The 1 ms wait
  // and the 10 ms sleep make a round of roughly 11 ms, so a key or a signal is noticed quickly at
  // little cost.
  while (WaitForSingleObject(m_stopEvent, 1) != WAIT_OBJECT_0 && WaitForSingleObject(m_doneEvent, 0) != WAIT_OBJECT_0 &&
         !terminal.EscapePressed() && !signals.Pending()) {
    Sleep(10);
  }
  printf("Stopping forgeround mode for '%s'...\n", m_serviceName.GetString());
  fflush(stdout);
  // ESC and signals end the loop without setting the event, and the join below would then wait for
  // a worker that was never told to stop. Setting it again after the other two causes changes
  // nothing.
  StopWorker();
  m_workerThread.join();
  printf("Foreground mode for '%s' stopped.\n", m_serviceName.GetString());
  fflush(stdout);
  return m_exitCode;
}

// A failure is printed but not returned, so Install still counts as done without the description.
void CWinService::SetDescription(SC_HANDLE service) {
  if (m_description.IsEmpty()) return;
  SERVICE_DESCRIPTION description{const_cast<LPTSTR>(m_description.GetString())};
  if (!ChangeServiceConfig2(service, SERVICE_CONFIG_DESCRIPTION, &description)) {
    fprintf(stderr, "Unable to set description for '%s' (%s)\n", m_displayName.GetString(), GetLastErrorText());
  }
}

// Registers this very program file, or updates an existing registration. An update passes back the
// type, start type, error control, load order group and dependencies it has just queried, and
// changes the path and display name; interactive therefore matters for a new service only.
BOOL CWinService::Install(BOOL interactive) {
  CString program = GetModuleFileNameString(nullptr);
  if (program.IsEmpty() || program.GetLength() > 512) {
    fprintf(stderr, "Unable to install service '%s'. Unable to get module file name\n", m_serviceName.GetString());
    return FALSE;
  }
  // Quoted because the registered text is a command line: unquoted, /opt/my app/svc would split at
  // the blank into two arguments.
  CString path = "\"" + program + "\"";
  SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) {
    fprintf(stderr, "OpenSCManager failed (%s)\n", GetLastErrorText());
    return FALSE;
  }
  BOOL done = FALSE;
  if (SC_HANDLE service = OpenService(manager, m_serviceName, SERVICE_ALL_ACCESS)) {
    printf("Service '%s' already installed --> modification...\n", m_displayName.GetString());
    BYTE buffer[400];
    DWORD needed = 0;
    auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIG>(buffer);
    if (!QueryServiceConfig(service, config, sizeof(buffer), &needed)) {
      fprintf(stderr, "Unable to get service config for service '%s' (%s).\n", m_displayName.GetString(),
              GetLastErrorText());
    } else if (!ChangeServiceConfig(service, config->dwServiceType, config->dwStartType, config->dwErrorControl, path,
                                    config->lpLoadOrderGroup, nullptr, config->lpDependencies, nullptr, nullptr,
                                    m_displayName)) {
      fprintf(stderr, "Unable to modify %s (%s).\n", m_displayName.GetString(), GetLastErrorText());
    } else {
      printf("%s correctly modified.\n", m_displayName.GetString());
      SetDescription(service);
      done = TRUE;
    }
    CloseServiceHandle(service);
  } else {
    printf("Service '%s' not installed --> installation...\n", m_displayName.GetString());
    DWORD type = SERVICE_WIN32_OWN_PROCESS | (interactive ? SERVICE_INTERACTIVE_PROCESS : 0);
    service = CreateService(manager, m_serviceName, m_displayName, SERVICE_ALL_ACCESS, type, SERVICE_AUTO_START,
                            SERVICE_ERROR_NORMAL, path, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!service) {
      fprintf(stderr, "CreateService failed (%s)\n", GetLastErrorText());
    } else {
      printf("Service '%s' installed.\n", m_displayName.GetString());
      SetDescription(service);
      CloseServiceHandle(service);
      done = TRUE;
    }
  }
  CloseServiceHandle(manager);
  return done;
}

// Asks for a stop first, then deletes the registration whatever came of the stop. A service that
// refuses the control, for example because it is not running, goes straight to the deletion. The
// result tells about the deletion alone.
BOOL CWinService::Uninstall() {
  printf("Removing service '%s'...\n", m_displayName.GetString());
  SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) {
    fprintf(stderr, "OpenSCManager failed (%s).\n", GetLastErrorText());
    return FALSE;
  }
  SC_HANDLE service = OpenService(manager, m_serviceName, SERVICE_ALL_ACCESS);
  if (!service) {
    fprintf(stderr, "Service '%s' does not exist.\n", m_displayName.GetString());
    CloseServiceHandle(manager);
    return FALSE;
  }
  SERVICE_STATUS status;
  if (ControlService(service, SERVICE_CONTROL_STOP, &status)) {
    printf("Stopping service '%s'...\n", m_displayName.GetString());
    fflush(stdout);
    // Gives the service a second to act on the control before its state is first read; after that,
    // each further second in STOP_PENDING prints a dot.
    Sleep(1000);
    while (QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOP_PENDING) {
      printf(".");
      fflush(stdout);
      Sleep(1000);
    }
    if (status.dwCurrentState == SERVICE_STOPPED) {
      printf("\nService '%s' stopped.\n", m_displayName.GetString());
    } else {
      fprintf(stderr, "\nFailed to stop service '%s' (%s).\n", m_displayName.GetString(), GetLastErrorText());
    }
  }
  BOOL removed = DeleteService(service);
  if (removed) {
    printf("Service '%s' removed.\n", m_displayName.GetString());
  } else {
    fprintf(stderr, "DeleteService failed (%s).\n", GetLastErrorText());
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return removed;
}

// Polls until the wanted state, an error or the time limit. 5000 polls with 10 ms between them
// give about 50 seconds, and a dot every 100 polls is about one a second.
BOOL CWinService::WaitForState(SC_HANDLE service, DWORD wanted, const char* noResponse) {
  CString error;
  for (int poll = 0; poll < 5000 && error.IsEmpty(); ++poll) {
    if (poll % 100 == 0) {
      printf(".");
      fflush(stdout);
    }
    SERVICE_STATUS status;
    if (!QueryServiceStatus(service, &status)) {
      error = GetLastServiceErrorText();
    } else if (status.dwWin32ExitCode != 0) {
      error = QueryServiceExitText(service);
      if (error.IsEmpty()) error = GetErrorText(status.dwWin32ExitCode);
    } else if (status.dwCurrentState == wanted) {
      printf("\n");
      printf(wanted == SERVICE_RUNNING ? "Service '%s' started.\n" : "Service '%s' stopped.\n",
             m_displayName.GetString());
      if (wanted == SERVICE_RUNNING) SayMissingListeners(service);
      return TRUE;
    } else if (status.dwCurrentState == SERVICE_STOPPED) {
      error = "Service did not start and did not report any error";
    } else {
      Sleep(10);
    }
  }
  // Still empty here means that the polls ran out without the wanted state or an error.
  if (error.IsEmpty()) error = noResponse;
  printf("\n");
  fflush(stdout);
  // One line for each listener that did not open, say.
  int position = 0;
  for (CString line = error.Tokenize("\n", position); position >= 0; line = error.Tokenize("\n", position)) {
    fprintf(stderr, "Error:%s\n", line.GetString());
  }
  return FALSE;
}

// Reads back the status text that ReportListeners composes; its prefix must match the one here to
// the letter, or nothing is said. Called after a start has succeeded, it prints a line for each
// listener and sets m_withoutListener, while WaitForState still returns TRUE.
void CWinService::SayMissingListeners(SC_HANDLE service) {
  CString text = QueryServiceStatusText(service);
  const CString prefix = "Running without ";
  if (text.Left(prefix.GetLength()) != prefix) return;
  fflush(stdout);
  text = text.Mid(prefix.GetLength());
  for (int start = 0; start < text.GetLength();) {
    // Splits at "; '" and not at "; ", since a reason may hold a semicolon of its own while each
    // entry opens with a quoted name. In "'A' x; 'B' y" the match is at 5, so the first entry is
    // "'A' x"; start becomes 7, which keeps the quote of "'B' y".
    int end = text.Find("; '", start);
    if (end < 0) end = text.GetLength();
    fprintf(stderr, "Error:%s; the service serves without it and tries it again\n", text.Mid(start, end - start).GetString());
    start = end + 2;
  }
  m_withoutListener = TRUE;
}

// Does nothing without systemd. Failures are not returned: if the service cannot be opened,
// rewritten stays as it was, and RestartForRewrittenSocketUnits, finding it empty, goes on with
// the start.
void CWinService::WriteSockets(const std::vector<ServiceSocket>& sockets, SocketUnitsCaller caller,
                               std::vector<CString>* rewritten) {
  if (!IsSystemdRunning()) return;
  SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service = manager ? OpenService(manager, m_serviceName, SERVICE_ALL_ACCESS) : nullptr;
  if (service && !WriteServiceSockets(service, sockets, caller, rewritten)) {
    fprintf(stderr, "Unable to write the socket units of '%s' (%s).\n", m_displayName.GetString(),
            ServiceFilesErrorText().GetString());
  }
  if (service) CloseServiceHandle(service);
  if (manager) CloseServiceHandle(manager);
}

BOOL CWinService::StartInstalled() {
  SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) {
    fprintf(stderr, "OpenSCManager failed (%s).\n", GetLastErrorText());
    return FALSE;
  }
  SC_HANDLE service = OpenService(manager, m_serviceName, SERVICE_ALL_ACCESS);
  BOOL started = FALSE;
  if (!service) {
    fprintf(stderr, "Service '%s' does not exist.\n", m_displayName.GetString());
  } else if (!StartService(service, 0, nullptr)) {
    // Another run holds the root: named as the stop names it; a retry would not mend it.
    CString run = GetLastError() == ERROR_SERVICE_ALREADY_RUNNING ? GetRunText(m_serviceName) : "";
    // Set only when the run in the way can be named; any other failure clears it, so a value left
    // from an earlier attempt does not linger.
    m_refused = run.IsEmpty() ? FALSE : TRUE;
    fprintf(stderr, "Unable to start service '%s' (%s).\n", m_displayName.GetString(),
            run.IsEmpty() ? ServiceFilesErrorText().GetString() : run.GetString());
  } else {
    printf("Starting service '%s'", m_serviceName.GetString());
    // An accepted start request does not mean a running service yet, so the result comes from the
    // wait.
    started = WaitForState(service, SERVICE_RUNNING, "Unable to start service. Service did not respond");
  }
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return started;
}

BOOL CWinService::StopInstalled() { return ControlInstalled(SERVICE_CONTROL_STOP, SERVICE_STOPPED, "stop", "Stopping"); }

// Waits for RUNNING, so WaitForState would take a STOPPED state seen on the way for a failed
// restart.
BOOL CWinService::ReexecuteInstalled() {
  return ControlInstalled(SERVICE_CONTROL_REEXECUTE, SERVICE_RUNNING, "restart", "Restarting");
}

// Common path of stop and restart: send the control, then wait for the awaited state. The verb
// goes into the error texts, and progress opens the line that the wait's dots continue.
BOOL CWinService::ControlInstalled(DWORD control, DWORD awaited, const char* verb, const char* progress) {
  SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) {
    fprintf(stderr, "OpenSCManager failed (%s).\n", GetLastErrorText());
    return FALSE;
  }
  SC_HANDLE service = OpenService(manager, m_serviceName, SERVICE_ALL_ACCESS);
  BOOL done = FALSE;
  SERVICE_STATUS status;
  if (!service) {
    fprintf(stderr, "Service '%s' does not exist.\n", m_displayName.GetString());
  } else if (!ControlService(service, control, &status)) {
    // A run in the foreground is not the control manager's to control: the text says which run it is and how.
    CString foreground = GetLastError() == ERROR_INVALID_SERVICE_CONTROL ? GetForegroundRunText(m_serviceName) : "";
    fprintf(stderr, "Unable to %s service '%s' (%s).\n", verb, m_displayName.GetString(),
            foreground.IsEmpty() ? GetLastErrorText() : foreground.GetString());
  } else {
    printf("%s service '%s'", progress, m_serviceName.GetString());
    CString noResponse = FormatString("Unable to %s service. Service did not respond", verb);
    done = WaitForState(service, awaited, noResponse.GetString());
  }
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return done;
}

// Gives the registered program and its arguments as separate strings. The list is empty when the
// service cannot be opened or its configuration cannot be read.
std::vector<CString> CWinService::GetRegisteredCommandLine() {
  std::vector<CString> command;
  SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service = manager ? OpenService(manager, m_serviceName, SERVICE_QUERY_STATUS) : nullptr;
  DWORD needed = 0;
  // The first query passes no buffer and is expected to fail: ERROR_INSUFFICIENT_BUFFER is the
  // good case and brings the size needed for the second.
  if (service && !QueryServiceConfig(service, nullptr, 0, &needed) && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    std::vector<BYTE> buffer(needed);
    auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIG>(buffer.data());
    // The path points into the buffer, so it is split into strings here, before the buffer goes.
    if (QueryServiceConfig(service, config, needed, &needed)) command = CommandLineToArgv(config->lpBinaryPathName);
  }
  if (service) CloseServiceHandle(service);
  if (manager) CloseServiceHandle(manager);
  return command;
}

// Fills state and returns TRUE, or fills error and returns FALSE; the other string is left alone.
// The error has no closing full stop, which PrintStatus adds.
BOOL CWinService::QueryStatus(CString& state, CString& error) {
  SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) {
    error.Format("OpenSCManager failed (%s)", GetLastErrorText());
    return FALSE;
  }
  SC_HANDLE service = OpenService(manager, m_serviceName, SERVICE_QUERY_STATUS);
  SERVICE_STATUS status;
  BOOL read = FALSE;
  if (!service) {
    error.Format("Service '%s' does not exist", m_displayName.GetString());
  } else if (!QueryServiceStatus(service, &status)) {
    error.Format("Unable to query '%s' service's status (%s)", m_displayName.GetString(), GetLastErrorText());
  } else {
    state = GetStateText(status.dwCurrentState);
    read = TRUE;
  }
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return read;
}

void CWinService::PrintStatus() {
  CString state, error;
  if (QueryStatus(state, error)) {
    printf("'%s' : %s\n", m_serviceName.GetString(), state.GetString());
  } else {
    printf("%s.\n", error.GetString());
  }
}

LPCTSTR CWinService::GetStateText(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED: return "The service is not running.";
    case SERVICE_START_PENDING: return "The service is starting.";
    case SERVICE_STOP_PENDING: return "The service is stopping.";
    case SERVICE_RUNNING: return "The service is running.";
    case SERVICE_CONTINUE_PENDING: return "The service continue is pending.";
    case SERVICE_PAUSE_PENDING: return "The service pause is pending.";
    case SERVICE_PAUSED: return "The service is paused.";
    default: return "Unknown status";
  }
}
