#include "service/program/ServiceRestart.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/Event.h"
#include "platform/ListenerSockets.h"
#include "platform/Module.h"
#include "platform/ServiceControl.h"
#include "platform/Systemctl.h"
#include "service/program/ServiceWorker.h"
#include "service/program/WinService.h"

namespace {

std::atomic<bool> g_restart{false};

}  // namespace

void RequestServiceRestart(CWinService* service) {
  CLogger* log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelSvc");
  if (!service->IsConsoleMode() && IsSystemdRunning() && getenv("INVOCATION_ID")) {
    // systemd stops this process and starts the unit again; nothing of ours has to survive.
    Systemctl({"restart", "--no-block", CString(service->GetServiceName()) + ".service"});
    return;
  }
  g_restart = true;
  LOG_IF_ENABLED(log, PRIORITY_INFO, "%s", "Setting server wants to stop event.");
  service->RequestStop();
}

BOOL IsServiceRestartRequested() { return g_restart ? TRUE : FALSE; }

void RestartIfRequested(CWinService& service, int argc, char** argv) {
  if (!g_restart.exchange(false)) return;
  // The next run takes them as passed sockets: no other program can bind a port in between.
  PassListenersOn(GetOpenListeners());
  std::vector<CString> command;
  if (!service.IsConsoleMode()) command = service.GetRegisteredCommandLine();
  if (command.empty()) {
    // The same run again: its options (ports, debug) stay those of the first start.
    command.push_back(GetModuleFileNameString(nullptr));
    for (int i = 1; i < argc; ++i) command.emplace_back(argv[i]);
  }
  CString program = command.front();
  std::vector<char*> args;
  for (const CString& arg : command) args.push_back(const_cast<char*>(arg.GetString()));
  args.push_back(nullptr);
  fflush(stdout);
  execv(program, args.data());
  printf("Unable to execute '%s' (%s)\n", program.GetString(), GetLastErrorText());
}
