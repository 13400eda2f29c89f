#include "service/program/ServiceWorker.h"

#include <poll.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/net/Sock.h"
#include "platform/Event.h"
#include "platform/EventLog.h"
#include "platform/Handle.h"
#include "platform/ListenerSockets.h"
#include "platform/Module.h"
#include "platform/ServiceControl.h"
#include "platform/SystemInfo.h"
#include "platform/SystemTime.h"
#include "productcommon/common/EventSource.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/SettingDefaults.h"
#include "productcommon/settings/Settings.h"
#include "service/archive/ArchiveThread.h"
#include "service/mobile/HTTPSession.h"
#include "service/mobile/SockHTTPServerTrovanel.h"
#include "service/program/AcceptThreads.h"
#include "service/program/DescriptorLimit.h"
#include "service/program/MissingListeners.h"
#include "service/program/PeerPolicy.h"
#include "service/program/PrintServerTasks.h"
#include "service/program/ProgramMain.h"
#include "service/program/ServiceConfig.h"
#include "service/program/ServiceRestart.h"
#include "service/program/WinService.h"
#include "service/session/ServiceState.h"
#include "service/tunnel/MobileTunnel.h"

namespace {

std::atomic<UINT> g_connectionCounter{0};

// How long a connection thread beyond the ones that always wait waits for the next connection.
const DWORD kConnectionThreadIdle = 5000;

// A folder setting's value (its default below TROVANEL_ROOT included); an empty stored value counts as
// none.
CString FolderSetting(const CString& value, LPCTSTR machineFolder, LPCTSTR name) {
  return value.IsEmpty() ? InMachineFolder(machineFolder, name) : value;
}

// Steps 3 and 4 of the start-up: the variables children and file commands see, and the folders.
void PrepareFolders(BOOL consoleMode) {
  CString work = GetServiceWorkDir(consoleMode), logs = GetServiceLogDir(consoleMode);
  SetEnvVar("TROVANELSVCINSTALLDIR", GetModuleDirectory());
  SetEnvVar("TROVANELSVCWORKDIR", work);
  SetEnvVar("MyTrovanelWorkDir", work);
  SetEnvVar("TROVANELSVCLOGDIR", logs);
  SetEnvVar("COMPUTERNAME", GetEnvVar("COMPUTERNAME"));  // the host's name for the children too
  // The log names every job's documents and folders: no other account reads it.
  CreatePrivateFolder(logs);
  printf("Log dir is '%s'\n", logs.GetString());
  fflush(stdout);
  CreatePrivateFolder(work);
}

// Step 7: the logging configuration; the lines go into the start-up text, FALSE when a step failed.
BOOL StartLogging(const CServiceConfig& config, CString& startText) {
  CLogFactory& factory = CLogFactory::Instance();
  CString errors, line;
  BOOL loaded = factory.LoadConfiguration(TROVANEL_SVC_NAME, CTrovanelCommon::GetSvcLoggerConfig(FALSE), errors, TRUE);
  if (loaded) {
    line = "Info: Logging configuration successfully loaded\n";
    CAppenderSkeleton* appender = factory.FindAppender("DefaultAppender");
    if (!appender) {
      line += "Default appender not found";
    } else if (CString(appender->GetClassName()) == "RollingFileAppender") {
      SetCurrentLogFileName(appender->GetParam("File"));
      line += "Log file name: " + GetCurrentLogFileName();
      appender->SetParam("MaxFileSize", FormatString("%u", RegGetHKLMTrovanelSvcLogMaxFileSize() * 1024u));
      appender->SetParam("MaxBackupIndex", FormatString("%u", RegGetHKLMTrovanelSvcLogMaxBackupIndex()));
    }
  } else {
    line.Format("Error while loading logging factory :\n%s", errors.GetString());
  }
  startText += line + "\n";
  if (config.DebugMode || GetServiceOverrides().debug) factory.SetLevelByPrefix("net.brevok.Trovanel", PRIORITY_DEBUG);
  errors.Empty();
  BOOL started = factory.StartAppenders(errors);
  startText += started ? CString("Info: Logging factory successfully started")
                       : FormatString("Error while starting logging factory :\n%s", errors.GetString());
  startText += "\n";
  return loaded && started;
}

void ReportStartEvent(BOOL logging, const CString& startText) {
  CEventSource source("Trovanel Server Service");
  HANDLE log = source.Register();
  if (!log) return;
  const char* strings[] = {startText.GetString()};
  ReportEvent(log, logging ? EVENTLOG_INFORMATION_TYPE : EVENTLOG_ERROR_TYPE, 0, logging ? 1 : 2, nullptr, 1, 0,
              strings, nullptr);
}

struct ModuleSwitches {
  BOOL printServer = FALSE;
  BOOL archive = FALSE;
  BOOL mobile = FALSE;
};

ModuleSwitches ReadModuleSwitches() {
  ModuleSwitches modules;
  modules.archive = CTrovanelCommon::IsTrovanelArchiveInstalled() != 0;
  modules.mobile = CTrovanelCommon::IsTrovanelMobileInstalled() != 0;
  modules.printServer = CTrovanelCommon::IsTrovanelThinInstalled() || CTrovanelCommon::IsTrovanelDInstalled() ||
                        CTrovanelCommon::IsTrovanelSInstalled() || modules.archive;
  return modules;
}

void LogStartLines(UINT dumpInterval, const ModuleSwitches& modules, BOOL consoleMode, WORD language) {
  SVC_LOG(PRIORITY_INFO, "%s", CString('=', 58).GetString());
  CString build = FormatString("%s-%s", __DATE__, __TIME__);
  SVC_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(language, 31, TROVANEL_SVC_NAME, build.GetString()));
  CString version = CString(CTrovanelCommon::GetNoticeText(2005, TRUE));
  SVC_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(language, 32, TROVANEL_SVC_VERSION, version.GetString()));
  SVC_LOG(PRIORITY_INFO, "ComputerName:%s", GetEnvVar("COMPUTERNAME").GetString());
  SVC_LOG(PRIORITY_DEBUG, "%s", "Debug mode activated");
  SVC_LOG(PRIORITY_INFO, "%s", GetSystemInfoText().GetString());
  SVC_LOG(PRIORITY_DEBUG, "Logging configuration:%s", CLogFactory::Instance().GetLoggersText().GetString());
  SVC_LOG(PRIORITY_INFO, "Modules activated: TVD:%d, TVA:%d, TVM:%d", modules.printServer ? 1 : 0,
          modules.archive ? 1 : 0, modules.mobile ? 1 : 0);
  SVC_LOG(PRIORITY_INFO, "LogFileName:%s", GetCurrentLogFileName().GetString());
  SVC_LOG(PRIORITY_INFO, "Dump resources usage interval : %u sec.", dumpInterval);
  SVC_LOG(PRIORITY_INFO, "Working directory: '%s'", GetServiceWorkDir(consoleMode).GetString());
}

void LogResourcesUsage() {
  TResourcesUsage usage;
  CTrovanelCommon::GetResourcesUsage(usage);
  DWORD up = GetServiceUpTime();
  SVC_LOG(PRIORITY_INFO,
          "Resources usage: HandleCount:%u, GDIObjCount:%u, GDIObjPeak:%u, UserObjCount:%u, UserObjPeak:%u, "
          "UpTime:%u [R:%u,%u,%u,%u,%u,%u]",
          usage.HandleCount, usage.GdiObjects, usage.GdiObjectsPeak, usage.UserObjects, usage.UserObjectsPeak, up,
          usage.HandleCount, usage.GdiObjects, usage.GdiObjectsPeak, usage.UserObjects, usage.UserObjectsPeak, up);
}

// What the connections of a listener get besides their socket.
struct ListenerContext {
  UINT mainConnection = 0;
  const CServiceConfig* config = nullptr;
  CWinService* service = nullptr;
  const CPeerPolicy* policy = nullptr;
  CPDFQueue* pdfQueue = nullptr;
  CSocketWakeList* wakeList = nullptr;
  // A budget for each listener, so that one listener's peers never take the other's places.
  std::shared_ptr<CConnectionBudget> budget;
  void (*serve)(ConnectionRecord*) = nullptr;
};

// An accepted connection, served on the thread that accepted it unless its listener's budget has no
// place for it.
void ServeConnection(const ListenerContext& listener, SOCKET socket) {
  auto record = std::make_unique<ConnectionRecord>();
  record->socket = socket;
  record->pdfQueue = listener.pdfQueue;
  record->wakeList = listener.wakeList;
  record->connection = NextConnectionNumber();
  record->config = listener.config;
  record->service = listener.service;
  record->policy = listener.policy;
  record->peer = listener.policy->Identify(socket);
  if (!CConnectionBudget::TakePlace(listener.budget, record->peer, record->place, listener.mainConnection,
                                    record->connection)) {
    closesocket(socket);
    return;
  }
  listener.serve(record.release());
}

// The listener's connections go to the accepting threads, with a budget of the listener's own; one that
// does not listen is left out.
void AcceptOn(CAcceptThreads& accepting, CSock& socket, ListenerContext listener, const ListenerBudget& limit,
              void (*serve)(ConnectionRecord*), CConnectionBudget::Vouch vouch = nullptr) {
  if (socket.GetSocket() == INVALID_SOCKET) return;
  listener.wakeList = &accepting.GetWakeList();
  listener.budget = std::make_shared<CConnectionBudget>(limit.connections, limit.perSource, std::move(vouch));
  listener.serve = serve;
  AcceptOnListener(accepting, socket, [listener](SOCKET accepted) { ServeConnection(listener, accepted); });
}

// Waits up to 50 ms for a discovery datagram and answers it. The TCP listeners have threads of their own
// (CAcceptThreads). A socket that is not there (an invalid one) is skipped by poll.
void MainLoopPass(CSock& discovery, CPeerPolicy& policy) {
  pollfd waiting{discovery.GetSocket(), POLLIN, 0};
  if (poll(&waiting, 1, 50) > 0 && (waiting.revents & POLLIN)) ProcessDiscoverRequest(discovery, policy);
}

// The HTTP daemon of the mobile module: the image converter of the run and the service protocol's
// listener, before its listener opens.
void PrepareHTTPDaemon(const CServiceConfig& config, const CString& svcPort) {
  CSockHTTPServerTrovanel::SetImageConverterPath(RegGetHKLMTrovanelSvcMobileServerImageConverterPath());
  CSockHTTPServerTrovanel::SetOwnServiceListener(config.GetSVCHost(), svcPort);
  // Said once here, not at every request: a settings read per request costs the daemon a quarter of its time.
  if (RegGetHKLMTrovanelSvcMobileServerEnableAdminRequests()) {
    SVC_LOG(PRIORITY_WARN, "%s", "TrovanelMobileServerEnableAdminRequests is not applied: administrators are decided "
            "by the administration hosts and accounts");
  }
}

// What the run serves without, in its status (systemd's STATUS=, the stand-in's report) for whoever
// started it; once the set is complete, the line a console run's caller waits for. Under systemd a set
// completed late restarts, so that systemd's socket units hold every port from then on.
void ReportListeners(CWinService* service) {
  CString missing = GetMissingListenersText();
  service->SetStatusText(missing.IsEmpty() ? CString() : "Running without " + missing);
  if (!missing.IsEmpty()) return;
  printf("Every listener serves.\n");
  fflush(stdout);
  if (!service->IsConsoleMode() && HoldLateListenersInServiceManager()) {
    SVC_LOG(PRIORITY_INFO, "%s", "Restarting: systemd's socket units take the listeners that opened late");
    RequestServiceRestart(service);
  } else if (TakeLateTwins()) {
    SVC_LOG(PRIORITY_INFO, "%s", "Restarting: the next run serves the IPv6 sides that opened late");
    RequestServiceRestart(service);
  }
}

// Under systemd the socket units follow the settings at every start, whoever started the service. systemd
// starts a rewritten one (a listener moved, added or changed) only while the service is down: then this
// run serves nothing and has systemd restart it, which starts the units before the next run. A passed
// socket of a rewritten unit on an address the settings still name is held in systemd's store over the
// restart. TRUE when the run restarts.
BOOL RestartForRewrittenSocketUnits(CWinService* service) {
  std::vector<ServiceSocket> sockets = GetListenerSockets();
  std::vector<CString> rewritten;
  service->WriteSockets(sockets, SocketUnitsCaller::ServiceStart, &rewritten);
  if (rewritten.empty()) return FALSE;
  for (const CString& name : rewritten) {
    SVC_LOG(PRIORITY_INFO, "Restarting: the socket unit of '%s' was rewritten from the settings", name.GetString());
  }
  HoldPassedListenersOverRestart(sockets, rewritten);
  RequestServiceRestart(service);
  // systemd stops this run as the restart's first step.
  WaitForSingleObject(service->GetStopEvent(), INFINITE);
  return TRUE;
}

// The connections each listener may hold and a source's share, within the descriptor limit (raised first).
struct ConnectionLimits {
  ListenerBudget svc;
  ListenerBudget http;
  ListenerBudget raw;
};

ConnectionLimits FitConnectionLimits(const CPeerPolicy& policy, const ModuleSwitches& modules,
                                     const CServiceConfig& config) {
  ULONGLONG descriptors = RaiseDescriptorLimit();
  DWORD share = policy.GetMaxConnectionsPerSource();
  ConnectionLimits limits{{"TrovanelSvcMaxConnections", policy.GetMaxConnections(), share},
                          {"TrovanelSvcHTTPDMaxConnections", policy.GetHTTPDMaxConnections(), share},
                          {"The raw port", CPrintServerTasks::kRawPortConnections, share}};
  std::vector<ListenerBudget*> listening{&limits.svc};
  if (modules.mobile) listening.push_back(&limits.http);
  if (modules.printServer && config.LPDActivated) listening.push_back(&limits.raw);
  FitBudgetsToDescriptorLimit(listening, descriptors);
  return limits;
}

// The archive thread with the next connection number, taken here so the threads are numbered in their
// start order; the pause lets its first lines come before the next step's.
std::thread StartArchiveThread(const CServiceConfig& config, HANDLE stopEvent) {
  SVC_LOG(PRIORITY_INFO, "%s", "Archiving is enabled.");
  CArchiveThread::Instance().SetLanguage(config.Language);
  UINT connection = NextConnectionNumber();
  std::thread thread([stopEvent, connection] { CArchiveThread::Instance().ArchiveThread(stopEvent, connection); });
  Sleep(300);
  return thread;
}

}  // namespace

// Looked up once: the factory keeps its loggers for the life of the process, and a lookup by name
// (several a connection) walks the factory's list.
CLogger* ServiceLog() {
  static CLogger* const logger = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelSvc");
  return logger;
}

// A console run is the machine's program as much as the service: the same folders, those that
// getServerConfig and the console show, never the caller's configuration folder.
CString GetServiceWorkDir(BOOL /*consoleMode*/) {
  return FolderSetting(RegGetHKLMTrovanelSvcWorkDir(), "var/lib/trovanel", "TrovanelSvcWorkDir");
}

CString GetServiceLogDir(BOOL /*consoleMode*/) {
  return FolderSetting(RegGetHKLMTrovanelSvcLogDir(), "var/log/trovanel", "TrovanelSvcLogDir");
}

UINT NextConnectionNumber() { return g_connectionCounter++; }

std::vector<ServiceSocket> GetListenerSockets() {
  CServiceConfig config;
  ModuleSwitches modules = ReadModuleSwitches();
  std::vector<ServiceSocket> sockets{{"svc", FALSE, config.GetSVCHost() + ":" + config.GetSVCPort()},
                                     {"discovery", TRUE, config.GetDiscoverDHost() + ":" + config.GetDiscoverDPort()}};
  if (modules.printServer && config.LPDActivated) {
    sockets.push_back({"raw", FALSE, config.GetLPDHost() + ":" + config.GetLPDPort()});
  }
  if (modules.mobile) sockets.push_back({"mobile", FALSE, GetHTTPDListenHost(config) + ":" + config.GetHTTPDPort()});
  return sockets;
}

DWORD GetDumpResourcesUsageInterval() {
  DWORD interval = RegGetHKLMTrovanelSvcDumpResourcesUsageInterval();
  return interval == 0 || interval >= 0x80000000u ? 2147483647u : interval;
}

CString GetPDFReaderProgram() {
  CString line = RegGetHKLMTrovanelSvcPDFReaderCommandLine();
  if (line.Left(1) == "\"") {
    int end = line.Find('"', 1);
    return end < 0 ? line.Mid(1) : line.Mid(1, end - 1);
  }
  int blank = line.Find(' ');
  return blank < 0 ? line : line.Left(blank);
}

DWORD ServiceWorker(CWinService* service) {
  CSock::WSAStartup(nullptr, 1, 1, nullptr);
  HANDLE stopEvent = service->GetStopEvent();
  BOOL consoleMode = service->IsConsoleMode();
  PrepareFolders(consoleMode);
  CServiceConfig config;
  config.ConsoleMode = consoleMode;
  CString startText = FormatString("\nTrovanelSvc version:%s\nInstall dir:%s\n", TROVANEL_SVC_VERSION,
                                   GetModuleDirectory().GetString()) + "\n";
  BOOL logging = StartLogging(config, startText);
  CTrovanelCommon::Init(TROVANEL_SVC_NAME);
  ReportStartEvent(logging, startText);
  SetServiceStartTime();
  DWORD dumpInterval = GetDumpResourcesUsageInterval();
  ModuleSwitches modules = ReadModuleSwitches();
  LogStartLines(dumpInterval, modules, consoleMode, config.Language);
  UINT mainConnection = NextConnectionNumber();
  SVC_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(config.Language, 133, mainConnection));
  TakePassedListeners();
  if (!consoleMode && RestartForRewrittenSocketUnits(service)) return 0;

  CPeerPolicy policy;
  policy.Load();
  ConnectionLimits limits = FitConnectionLimits(policy, modules, config);
  std::unique_ptr<CPrintServerTasks> printServer;
  if (modules.printServer) {
    printServer = std::make_unique<CPrintServerTasks>(config, service);
    printServer->StartPrinting();
  }
  CPDFQueue* pdfQueue = printServer ? printServer->GetPDFQueue() : nullptr;
  std::thread archiveThread;
  if (modules.archive) archiveThread = StartArchiveThread(config, stopEvent);
  CMissingListeners missing;
  if (printServer && config.LPDActivated && !printServer->StartRawPort(mainConnection, policy, limits.raw)) {
    missing.Add([&] { return printServer->StartRawPort(mainConnection, policy, limits.raw); });
  }
  CSock discovery, svc, http;
  if (modules.mobile && CMobileTunnel::IsEnabled())
    CMobileTunnel::Start(CMobileTunnel::GetFolder(consoleMode), GetServiceLogDir(consoleMode));
  ListenerContext listener;
  listener.mainConnection = mainConnection;
  listener.config = &config;
  listener.service = service;
  listener.policy = &policy;
  listener.pdfQueue = pdfQueue;
  // Each TCP listener has accepting threads of its own, started once it listens (also late).
  std::deque<CAcceptThreads> accepting;
  auto serve = [&](CSock& socket, const ListenerBudget& limit, void (*serveConnection)(ConnectionRecord*),
                   CConnectionBudget::Vouch vouch) {
    CAcceptThreads& threads = accepting.emplace_back(mainConnection, config.Language, kConnectionThreadIdle);
    AcceptOn(threads, socket, listener, limit, serveConnection, std::move(vouch));
    threads.Start(CAcceptThreads::DefaultWaitingCount());
  };
  CString svcPort = GetServiceOverrides().svcPort.IsEmpty() ? config.GetSVCPort() : GetServiceOverrides().svcPort;
  if (modules.mobile) PrepareHTTPDaemon(config, svcPort);
  CString httpPort = GetServiceOverrides().httpPort.IsEmpty() ? config.GetHTTPDPort() : GetServiceOverrides().httpPort;
  auto openHTTP = [&] {
    if (!CreateListeningSocket(http, 71, config.Language, mainConnection, GetHTTPDListenHost(config), httpPort)) {
      return FALSE;
    }
    serve(http, limits.http, HTTPDConnectionThread, IsVouchedHTTPSource);
    return TRUE;
  };
  if (modules.mobile && !openHTTP()) missing.Add(openHTTP);
  if (printServer) printServer->StartCheckers(mainConnection);
  auto openDiscovery = [&] {
    return CreateDiscoverSocket("DiscoverD socket", discovery, config.Language, mainConnection,
                                config.GetDiscoverDHost(), config.GetDiscoverDPort());
  };
  if (!openDiscovery()) missing.Add(openDiscovery);
  auto openSVC = [&] {
    if (!CreateListeningSocket(svc, 69, config.Language, mainConnection, config.GetSVCHost(), svcPort)) return FALSE;
    serve(svc, limits.svc, TrovanelDConnectionThread, nullptr);
    return TRUE;
  };
  if (!openSVC()) missing.Add(openSVC);
  ReleaseUnclaimedListeners();
  // The status first: whoever waits for readiness reads what is missing as soon as it may connect.
  ReportListeners(service);
  NotifyServiceReady();
  ULONGLONG dumpDue = GetTickCount64() + dumpInterval * 1000ull, purgeDue = GetTickCount64() + 10000;
  SVC_LOG(PRIORITY_INFO, "%s", "Starting main loop and waiting for events...");
  while (WaitForSingleObject(stopEvent, 0) != WAIT_OBJECT_0) {
    if (GetTickCount64() >= dumpDue) {
      LogResourcesUsage();
      dumpDue = GetTickCount64() + dumpInterval * 1000ull;
    }
    if (GetTickCount64() >= purgeDue) {
      PurgeInactiveHTTPSessions();
      purgeDue = GetTickCount64() + 10000;
    }
    // Both are tried every round, whichever opened something.
    BOOL opened = missing.Retry();
    if (OpenMissingTwins(!consoleMode)) opened = TRUE;
    if (opened) ReportListeners(service);
    MainLoopPass(discovery, policy);
  }
  // No connection is accepted from now on; those being served have the pause below to end.
  for (CAcceptThreads& threads : accepting) threads.StopAccepting();
  if (printServer) printServer->StopAccepting();

  SVC_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(config.Language, 134, mainConnection));
  // The listeners go first, so that a new run can bind them at once (a restart's run has them passed).
  for (CSock* socket : {&discovery, &svc, &http}) CloseListener(*socket);
  if (archiveThread.joinable()) archiveThread.join();
  if (printServer) printServer->Stop();
  if (CMobileTunnel::IsEnabled()) CMobileTunnel::Stop(CMobileTunnel::GetFolder(consoleMode));
  Sleep(2000);
  // Every connection thread ends and is joined before anything it uses goes.
  for (CAcceptThreads& threads : accepting) threads.Stop();
  SVC_LOG(PRIORITY_INFO, "%s", CTrovanelCommon::FormatMessageNoLevel(config.Language, 135, mainConnection));
  SetEvent(service->GetStoppedEvent());
  return 0;
}
