#include "service/program/ProgramMain.h"

#include <cstdio>
#include <cstring>

#include "commonlibcpp/base/ErrorText.h"
#include "platform/Module.h"
#include "platform/Shell.h"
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

void PrintUsage() {
  printf("valid options are: -install    : install service\n"
         "                   -uninstall  : uninstall service\n"
         "                   -debug      : debug mode activated\n"
         "                   -portsvc <port>: SVC listening port for console mode\n"
         "                   -portmob <port>: Mobile listening port for console mode\n"
         "                   -start      : start service\n"
         "                   -stop       : stop service\n"
         "                   -c          : start in console mode\n"
         "                   -ch         : start in console mode (hidden window)\n"
         "                   -v          : display version\n");
  fflush(stdout);
}

void StartProgramHidden(int argc, char** argv) {
  if (argc < 1) {
    printf("No program provided.");
    return;
  }
  CString parameters;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) parameters += " ";
    parameters += "\"" + CString(argv[i]) + "\"";
  }
  printf("Executing '%s' [%s] in hidden mode...\n", argv[0], parameters.GetString());
  fflush(stdout);
  ExecuteDetached(argv[0], parameters);
}

int ProgramMain(int argc, char** argv) {
  CWinService& service = TheService();
  if (argc < 2) {
    service.StartDispatcher();
    RestartIfRequested(argc, argv);
    return service.GetExitCode() == 0 ? 0 : 1;
  }
  int status = 0;
  ServiceOverrides& overrides = GetServiceOverrides();
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-' && argv[i][0] != '/') continue;
    CString option(argv[i] + 1);
    if (option.CompareNoCase("install") == 0) {
      service.Install(FALSE);
    } else if (option.CompareNoCase("uninstall") == 0) {
      service.Uninstall();
    } else if (option.CompareNoCase("start") == 0) {
      service.StartInstalled();
    } else if (option.CompareNoCase("stop") == 0) {
      service.StopInstalled();
    } else if (option.CompareNoCase("c") == 0) {
      WarnIgnoredRunOptions(argc, argv, i);
      if (service.RunConsole() != 0) status = 1;
      RestartIfRequested(argc, argv);
    } else if (option.CompareNoCase("ch") == 0) {
      ExecuteDetached(GetModuleFileNameString(nullptr), "-c");
    } else if (option.CompareNoCase("v") == 0) {
      PrintVersion();
    } else if (option.CompareNoCase("debug") == 0) {
      overrides.debug = TRUE;
    } else if (option.CompareNoCase("portsvc") == 0 || option.CompareNoCase("portmob") == 0) {
      CString& port = option.CompareNoCase("portsvc") == 0 ? overrides.svcPort : overrides.httpPort;
      port = i + 1 < argc ? argv[++i] : "";
    } else if (option.CompareNoCase("startprogramhidden") == 0) {
      StartProgramHidden(argc - i - 1, argv + i + 1);
      break;
    } else {
      PrintUsage();
      break;
    }
  }
  return status;
}
