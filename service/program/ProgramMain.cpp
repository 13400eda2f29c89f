#include "service/program/ProgramMain.h"

#include <cstdio>
#include <cstdlib>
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

// The exit code of a bad option or value, as Linux programs have it.
constexpr int kUsageError = 2;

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
         "                   -v          : display version\n");
  fflush(stream);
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
    // Started by hand without options: the error says why, the usage what to give.
    if (!service.StartDispatcher()) {
      PrintUsage(stderr);
      return kUsageError;
    }
    RestartIfRequested(argc, argv);
    return service.GetExitCode() == 0 ? 0 : 1;
  }
  int status = 0;
  ServiceOverrides& overrides = GetServiceOverrides();
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-' && argv[i][0] != '/') continue;
    CString option(argv[i] + 1);
    if (IsHelpOption(option)) {
      PrintUsage(stdout);
      return status;
    } else if (option.CompareNoCase("install") == 0) {
      if (!service.Install(FALSE)) status = 1;
    } else if (option.CompareNoCase("uninstall") == 0) {
      if (!service.Uninstall()) status = 1;
    } else if (option.CompareNoCase("start") == 0) {
      if (!service.StartInstalled()) status = 1;
    } else if (option.CompareNoCase("stop") == 0) {
      if (!service.StopInstalled()) status = 1;
    } else if (option.CompareNoCase("c") == 0) {
      WarnIgnoredRunOptions(argc, argv, i);
      if (service.RunConsole() != 0) status = 1;
      RestartIfRequested(argc, argv);
    } else if (option.CompareNoCase("ch") == 0) {
      if (!ExecuteDetached(GetModuleFileNameString(nullptr), "-c")) status = 1;
    } else if (option.CompareNoCase("v") == 0) {
      PrintVersion();
    } else if (option.CompareNoCase("debug") == 0) {
      overrides.debug = TRUE;
    } else if (option.CompareNoCase("portsvc") == 0 || option.CompareNoCase("portmob") == 0) {
      CString& port = option.CompareNoCase("portsvc") == 0 ? overrides.svcPort : overrides.httpPort;
      const char* name = argv[i];
      const char* value = i + 1 < argc ? argv[++i] : nullptr;
      if (!ParsePort(value, port)) {
        return UsageError(FormatString("option '%s' needs a port number from 1 to 65535 (got '%s')", name,
                                       value ? value : ""));
      }
    } else if (option.CompareNoCase("startprogramhidden") == 0) {
      StartProgramHidden(argc - i - 1, argv + i + 1);
      break;
    } else {
      return UsageError(FormatString("unknown option '%s'", argv[i]));
    }
  }
  return status;
}
