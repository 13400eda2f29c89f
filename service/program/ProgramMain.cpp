#include "service/program/ProgramMain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "platform/Module.h"
#include "platform/ServiceInstanceLock.h"
#include "platform/Shell.h"
#include "service/program/ListenerBridge.h"
#include "service/program/ServiceRestart.h"
#include "service/program/ServiceWorker.h"
#include "service/program/WinService.h"
#include "service/session/ServiceState.h"

namespace {

// ShellExecute "open" of an executable starts it detached with its parameters; above 32 is success.
BOOL ExecuteDetached(const CString& file, const CString& parameters) {
  HINSTANCE result = ShellExecute(nullptr, "open", file, parameters, nullptr, SW_HIDE);
  if (reinterpret_cast<INT_PTR>(result) > 32) return TRUE;
  printf("Unable to execute '%s' (%s)\n", file.GetString(), GetLastErrorText());
  return FALSE;
}

CWinService& TheService() {
  // Lives as long as the process: detached threads keep using its events after the run ends.
  static CWinService* service =
      new CWinService(GetServiceName(), GetServiceDisplayName(), GetServiceDescription(), &ServiceWorker);
  return *service;
}

// The options that set up a run take effect only before -c: each one after it is named on stderr.
void WarnIgnoredRunOptions(int argc, char** argv, int consoleOption) {
  for (int i = consoleOption + 1; i < argc; ++i) {
    if (argv[i][0] != '-' && argv[i][0] != '/') continue;
    CString option(argv[i] + 1);
    if (option.CompareNoCase("portsvc") == 0 || option.CompareNoCase("portmob") == 0 ||
        option.CompareNoCase("debug") == 0) {
      fprintf(stderr, "Option '%s' is ignored: it takes effect only before -c\n", argv[i]);
    }
  }
}

// The exit code of a bad option or value, as Linux programs have it.
constexpr int kUsageError = 2;
// A run that a restart would not mend: refused by the run lock (another run, another account).
constexpr int kRefused = 3;
// -start's service runs, but without a listener that did not open.
constexpr int kWithoutListener = 4;

int UsageError(const CString& text) {
  fprintf(stderr, "%s: %s\n", TROVANEL_SVC_NAME, text.GetString());
  PrintUsage(stderr);
  return kUsageError;
}

BOOL IsHelpOption(const CString& option) {
  return option.CompareNoCase("h") == 0 || option.CompareNoCase("help") == 0 || option.CompareNoCase("-help") == 0;
}

// A port number from 1 to 65535, digits only; FALSE for anything else.
BOOL ParsePort(const char* text, CString& port) {
  if (!text || !*text || strlen(text) > 5 || strspn(text, "0123456789") != strlen(text)) return FALSE;
  long value = strtol(text, nullptr, 10);
  if (value < 1 || value > 65535) return FALSE;
  port.Format("%ld", value);
  return TRUE;
}

// A pid: digits only, 1 and above; 0 for anything else.
long ParsePid(const char* text) {
  if (!text || !*text || strlen(text) > 9 || strspn(text, "0123456789") != strlen(text)) return 0;
  return strtol(text, nullptr, 10);
}

BOOL StartInstalledService(CWinService& service) {
  std::vector<ServiceSocket> sockets = GetListenerSockets();
  // Held here until the service serves: a changed socket unit is down while it is rewritten, and the
  // datagram port has no socket unit.
  CListenerBridge bridge(sockets);
  // Under systemd the listeners' socket units as the settings are now, started with the service.
  service.WriteSockets(sockets);
  return service.StartInstalled();
}

BOOL StopInstalledService(CWinService& service) {
  std::vector<ServiceSocket> sockets = GetListenerSockets();
  // Held here from before the stop until systemd's socket units hold them (it starts a socket unit
  // only while the service is down).
  CListenerBridge bridge(sockets);
  BOOL stopped = service.StopInstalled();
  // A port the bridge could not join (a build before the socket units held it without SO_REUSEPORT)
  // is taken at once after the stop: the shortest window the setup can give.
  CListenerBridge stoppedBridge(sockets);
  service.WriteSockets(sockets);
  return stopped;
}

// One option's work, in the order given; FALSE when it failed.
using Step = std::function<BOOL()>;

// The whole line is checked before any option is carried out: 0 with the steps, or the exit code of a
// bad option or value (said on stderr with the usage). help is set by -h or --help.
int ParseCommandLine(int argc, char** argv, std::vector<Step>& steps, BOOL& help) {
  CWinService& service = TheService();
  ServiceOverrides& overrides = GetServiceOverrides();
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-' && argv[i][0] != '/') continue;
    CString option(argv[i] + 1);
    if (IsHelpOption(option)) {
      help = TRUE;
    } else if (option.CompareNoCase("install") == 0) {
      steps.push_back([&service] { return service.Install(FALSE); });
    } else if (option.CompareNoCase("uninstall") == 0) {
      steps.push_back([&service] { return service.Uninstall(); });
    } else if (option.CompareNoCase("start") == 0) {
      steps.push_back([&service] { return StartInstalledService(service); });
    } else if (option.CompareNoCase("stop") == 0) {
      steps.push_back([&service] { return StopInstalledService(service); });
    } else if (option.CompareNoCase("restart") == 0) {
      // Under systemd the socket units hold the ports while the service stops and starts.
      steps.push_back([&service]() -> BOOL {
        if (!IsSystemdRunning()) return service.ReexecuteInstalled();
        // One bridge over both steps: the ports are never free between them.
        CListenerBridge bridge(GetListenerSockets());
        return StopInstalledService(service) && StartInstalledService(service);
      });
    } else if (option.CompareNoCase("waitrun") == 0) {
      const char* value = i + 1 < argc ? argv[++i] : nullptr;
      long pid = ParsePid(value);
      if (pid <= 0) {
        return UsageError(FormatString("option '-waitrun' needs the pid of a run (got '%s')", value ? value : ""));
      }
      steps.push_back([pid] {
        if (WaitForServiceInstanceEnd(GetServiceName(), pid)) return TRUE;
        fprintf(stderr, "Unable to wait for the run %ld (%s)\n", pid, GetLastErrorText());
        return FALSE;
      });
    } else if (option.CompareNoCase("c") == 0) {
      steps.push_back([&service, argc, argv, i] {
        WarnIgnoredRunOptions(argc, argv, i);
        BOOL served = service.RunConsole() == 0;
        RestartIfRequested(service, argc, argv);
        return served;
      });
    } else if (option.CompareNoCase("ch") == 0) {
      steps.push_back([] { return ExecuteDetached(GetModuleFileNameString(nullptr), "-c"); });
    } else if (option.CompareNoCase("v") == 0) {
      steps.push_back([] {
        PrintVersion();
        return TRUE;
      });
    } else if (option.CompareNoCase("debug") == 0) {
      steps.push_back([&overrides] {
        overrides.debug = TRUE;
        return TRUE;
      });
    } else if (option.CompareNoCase("portsvc") == 0 || option.CompareNoCase("portmob") == 0) {
      CString& port = option.CompareNoCase("portsvc") == 0 ? overrides.svcPort : overrides.httpPort;
      const char* name = argv[i];
      const char* value = i + 1 < argc ? argv[++i] : nullptr;
      CString parsed;
      if (!ParsePort(value, parsed)) {
        return UsageError(FormatString("option '%s' needs a port number from 1 to 65535 (got '%s')", name,
                                       value ? value : ""));
      }
      // Set in its turn: after -c it has no effect on that run.
      steps.push_back([&port, parsed] {
        port = parsed;
        return TRUE;
      });
    } else if (option.CompareNoCase("startprogramhidden") == 0) {
      int count = argc - i - 1;
      if (count == 0) {
        StartProgramHidden(0, nullptr);
        return UsageError("option '-startprogramhidden' needs the program to start");
      }
      steps.push_back([count, argv, i] { return StartProgramHidden(count, argv + i + 1); });
      break;
    } else {
      return UsageError(FormatString("unknown option '%s'", argv[i]));
    }
  }
  return 0;
}

}  // namespace

LPCTSTR GetServiceName() { return TROVANEL_SVC_NAME; }

LPCTSTR GetServiceDisplayName() {
  static char buffer[300];
  snprintf(buffer, sizeof(buffer), "%s - Trovanel printing redirection", GetServiceName());
  return buffer;
}

LPCTSTR GetServiceDescription() {
  static char buffer[300];
  snprintf(buffer, sizeof(buffer), "%s", "Trovanel printing redirection service");
  return buffer;
}

ServiceOverrides& GetServiceOverrides() {
  static ServiceOverrides overrides;
  return overrides;
}

void PrintVersion() {
  printf("%s version %s", TROVANEL_SVC_NAME, TROVANEL_SVC_VERSION);
  fflush(stdout);
}

void PrintUsage(FILE* stream) {
  fprintf(stream, "valid options are: -install    : install service\n"
         "                   -uninstall  : uninstall service\n"
         "                   -debug      : debug mode activated\n"
         "                   -portsvc <port>: SVC listening port for console mode\n"
         "                   -portmob <port>: Mobile listening port for console mode\n"
         "                   -start      : start service\n"
         "                   -stop       : stop service\n"
         "                   -c          : start in console mode\n"
         "                   -ch         : start in console mode (hidden window)\n"
         "                   -v          : display version\n"
         // Added on Linux: after the established lines, which scripts may read whole.
         "                   -restart    : restart service (outside systemd in place, keeping its ports)\n"
         "                   -waitrun <pid>: wait until the run <pid> that holds the root has ended\n");
  fflush(stream);
}

BOOL StartProgramHidden(int argc, char** argv) {
  if (argc < 1) {
    printf("No program provided.");
    fflush(stdout);
    return FALSE;
  }
  CString parameters;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) parameters += " ";
    parameters += "\"" + CString(argv[i]) + "\"";
  }
  printf("Executing '%s' [%s] in hidden mode...\n", argv[0], parameters.GetString());
  fflush(stdout);
  return ExecuteDetached(argv[0], parameters);
}

int ProgramMain(int argc, char** argv) {
  CWinService& service = TheService();
  if (argc < 2) {
    // Started by hand without options: the error says why, the usage what to give.
    if (!service.StartDispatcher()) {
      PrintUsage(stderr);
      return kUsageError;
    }
    RestartIfRequested(service, argc, argv);
    if (service.WasRefused()) return kRefused;
    return service.GetExitCode() == 0 ? 0 : 1;
  }
  std::vector<Step> steps;
  BOOL help = FALSE;
  if (int error = ParseCommandLine(argc, argv, steps, help)) return error;
  if (help) {
    PrintUsage(stdout);
    return 0;
  }
  int status = 0;
  for (const Step& step : steps) {
    if (!step()) status = 1;
  }
  if (service.WasRefused()) return kRefused;
  return status == 0 && service.StartedWithoutEveryListener() ? kWithoutListener : status;
}
