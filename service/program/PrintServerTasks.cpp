/*
 * Starts and joins the threads of the print-server side. The printing, periodic and raw-port
 * threads work on one Shared record, owned by m_shared and reached by plain pointer or reference,
 * while each checker thread gets a record of its own. Raw-port connections go from the accept
 * thread through the budget to the print job. The stop event belongs to the service and ends the
 * loops here; Stop only joins, so the event has to be set before Stop or the destructor runs.
 */
#include "service/program/PrintServerTasks.h"

#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/net/Sock.h"
#include "platform/Event.h"
#include "platform/Handle.h"
#include "platform/SystemTime.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"
#include "service/jobs/JobsLog.h"
#include "service/jobs/LPDRedirect.h"
#include "service/jobs/PDFQueue.h"
#include "service/jobs/TrovanelDIdent.h"
#include "service/jobs/TrovanelMonCheckers.h"
#include "service/program/AcceptThreads.h"
#include "service/program/ConnectionBudget.h"
#include "service/program/PeerPolicy.h"
#include "service/program/ProgramMain.h"
#include "service/program/ServiceConfig.h"
#include "service/program/ServiceRestart.h"
#include "service/program/ServiceWorker.h"
#include "service/program/WinService.h"

namespace {

constexpr ULONGLONG kPDFWatchPeriod = 10000;
constexpr ULONGLONG kFirstHostsRelease = 2000;
constexpr ULONGLONG kHostsReleasePeriod = 300000;
constexpr ULONGLONG kFirstLogCheck = 4000;
constexpr ULONGLONG kLogCheckAfterHang = 600000;
// How long a raw-port connection thread waits for the next connection.
constexpr DWORD kRawPortThreadIdle = 5000;

// The wait is also the pause between two rounds of the caller's loop, and a stop cuts it short.
BOOL Stopped(HANDLE stopEvent, DWORD wait) { return WaitForSingleObject(stopEvent, wait) == WAIT_OBJECT_0; }

// The last printing start time; none runs: the maximum date.
CString StartTimeText(time_t seconds) {
  return seconds == 0 ? CString("9999/12/31 23:59:59") : LocalTimeText(seconds);
}

}  // namespace

// What the threads use.
struct CPrintServerTasks::Shared {
  // The configuration is copied, but the service and its stop event are borrowed, so the service
  // must outlive the threads.
  Shared(const CServiceConfig& serviceConfig, CWinService* winService)
      : config(serviceConfig),
        service(winService),
        stopEvent(winService->GetStopEvent()),
        queue(GetServiceWorkDir(winService->IsConsoleMode()), serviceConfig.Language) {}
  CServiceConfig config;
  CWinService* service;
  HANDLE stopEvent;
  CPDFQueue queue;
  CSock rawPort;
  // Made when the raw port listens.
  std::unique_ptr<CAcceptThreads> rawPortThreads;
  // Borrowed from the caller of StartRawPort: the policy must live until the raw port's threads
  // have stopped.
  const CPeerPolicy* policy = nullptr;
  std::shared_ptr<CConnectionBudget> rawPortBudget;
  UINT mainConnection = 0;
};

CPrintServerTasks::CPrintServerTasks(const CServiceConfig& config, CWinService* service)
    : m_shared(std::make_shared<Shared>(config, service)) {
  CWinService* restarted = service;
  m_shared->queue.SetRestartHook([restarted] { RequestServiceRestart(restarted); });
}

// Destroying a std::thread that is still joinable ends the process, so the threads are joined here
// if nobody called Stop before.
CPrintServerTasks::~CPrintServerTasks() { Stop(); }

CPDFQueue* CPrintServerTasks::GetPDFQueue() const { return &m_shared->queue; }

void CPrintServerTasks::StartThread(void (*routine)(Shared&, UINT), UINT connection) {
  // The plain pointer stays valid because Stop joins the thread before m_shared lets the record
  // go.
  Shared* shared = m_shared.get();
  m_threads.emplace_back([shared, routine, connection] { routine(*shared, connection); });
}

void CPrintServerTasks::StartPrinting() {
  // The printing thread is already running while the old jobs are restored, so both use the queue
  // at the same time.
  StartThread(&PrintPDF, NextConnectionNumber());
  m_shared->queue.RestorePDFJobs();
  Sleep(100);
}

void CPrintServerTasks::StartCheckers(UINT mainConnection) {
  const CServiceConfig& config = m_shared->config;
  if (config.TrovanelDIdentActivated) StartChecker(&TrovanelDIdentThread);
  if (config.TrovanelMonCheckingActivated) StartChecker(&TrovanelMonPortsCheckerThread);
  // Started even when both checkers are off, since the PDF watch and the hosts release depend on
  // it.
  StartThread(&PeriodicTasks, mainConnection);
}

void CPrintServerTasks::StartChecker(UINT (*routine)(CheckerRecord*)) {
  auto* record = new CheckerRecord;
  record->connection = NextConnectionNumber();
  record->stopEvent = m_shared->stopEvent;
  record->language = m_shared->config.Language;
  // A port given as an override wins over the configured one; an empty override means none was
  // given.
  record->svcPort = GetServiceOverrides().svcPort.IsEmpty() ? m_shared->config.GetSVCPort()
                                                            : GetServiceOverrides().svcPort;
  record->nextConnection = &NextConnectionNumber;
  m_threads.emplace_back([routine, record] { routine(record); });
  Sleep(100);
}

void CPrintServerTasks::StopAccepting() {
  if (m_shared->rawPortThreads) m_shared->rawPortThreads->StopAccepting();
}

void CPrintServerTasks::Stop() {
  // The listener is closed last, after the accept threads have stopped. Closed earlier, its
  // descriptor number could be reused while a thread still waits on it.
  for (std::thread& thread : m_threads) thread.join();
  m_threads.clear();
  if (m_shared->rawPortThreads) m_shared->rawPortThreads->Stop();
  CloseListener(m_shared->rawPort);
}

void CPrintServerTasks::PrintPDF(Shared& shared, UINT connection) {
  shared.queue.PrintPDFThread(connection, shared.stopEvent);
}

// One thread waits for the raw port's connections, and each is served on the thread that accepted it.
BOOL CPrintServerTasks::StartRawPort(UINT mainConnection, const CPeerPolicy& policy, const ListenerBudget& limit) {
  Shared& shared = *m_shared;
  const CServiceConfig& config = shared.config;
  // Activation is tested first, so no socket is created for a raw port that is off.
  if (!config.LPDActivated || !CreateListeningSocket(shared.rawPort, 70, config.Language, mainConnection,
                                                     config.GetLPDHost(), config.GetLPDPort())) {
    return FALSE;
  }
  // ServeRawConnection reads these fields on the accept threads without a lock, so they are all
  // set before Start.
  shared.policy = &policy;
  shared.mainConnection = mainConnection;
  shared.rawPortBudget = std::make_shared<CConnectionBudget>(limit.connections, limit.perSource);
  shared.rawPortThreads = std::make_unique<CAcceptThreads>(mainConnection, config.Language, kRawPortThreadIdle);
  AcceptOnListener(*shared.rawPortThreads, shared.rawPort,
                   [&shared](SOCKET socket) { ServeRawConnection(shared, socket); });
  shared.rawPortThreads->Start(1);
  return TRUE;
}

// The peer and its place in the raw port's budget, then its job.
void CPrintServerTasks::ServeRawConnection(Shared& shared, SOCKET socket) {
  // Held by a unique_ptr until the job takes it, so a refused connection frees the record by
  // itself and only the socket is closed by hand.
  auto record = std::make_unique<LPDConnectionRecord>();
  record->socket = socket;
  record->connection = NextConnectionNumber();
  record->stopEvent = shared.stopEvent;
  record->language = shared.config.Language;
  record->firstByteTimeout = shared.policy->GetHTTPDFirstByteTimeout();
  record->idleTimeout = shared.policy->GetReceiveTimeout();
  // Declared at function level, so the place lasts until LPDConnectionThread has returned and the
  // connection counts for its whole job.
  CConnectionBudget::CPlace place;
  if (!CConnectionBudget::TakePlace(shared.rawPortBudget, shared.policy->Identify(socket), place,
                                    shared.mainConnection, record->connection)) {
    closesocket(socket);
    return;
  }
  // The thread closes the socket as it ends, just before the entry goes.
  CSocketWakeList::Entry wakeEntry = shared.rawPortThreads->GetWakeList().Add(socket);
  LPDConnectionThread(record.release());
}

void CPrintServerTasks::PeriodicTasks(Shared& shared, UINT mainConnection) {
  (void)mainConnection;
  // The watch is due on the first pass, the hosts release after 2 s and the first log check after
  // 4 s.
  ULONGLONG start = GetTickCount64(), watchDue = start, hostsDue = start + kFirstHostsRelease;
  BOOL logChecker = IsTrovanelMonLogCheckerOn();
  ULONGLONG logCheckDue = start + kFirstLogCheck;
  if (logChecker) {
    SVC_LOG(PRIORITY_INFO, "TrovanelChecker is activated with script '%s'. Check interval: %u seconds",
            RegGetHKLMTrovanelSvcTrovanelMonLogCheckerScript().GetString(),
            RegGetHKLMTrovanelSvcTrovanelMonLogCheckerInterval());
  }
  while (!Stopped(shared.stopEvent, 100)) {
    ULONGLONG now = GetTickCount64();
    if (logChecker && now >= logCheckDue) logCheckDue = CheckMonitorLog();
    if (now >= watchDue) {
      // Counted from now, so after a long delay the watch runs once and the missed rounds are
      // dropped.
      watchDue = now + kPDFWatchPeriod;
      WatchPDFPrinting(shared);
    }
    // Due 2 s, 302 s and 602 s after the start. If a slow task holds the loop until 650 s, the
    // runs of 302 s and 602 s follow on two passes in a row.
    if (now >= hostsDue) {
      // A fixed rhythm from the first run, however long the runs take.
      hostsDue += kHostsReleasePeriod;
      DWORD idle = RegGetHKLMTrovanelSvcReleaseDynamicHostsForAllPortsInterval();
      SVC_LOG(PRIORITY_DEBUG, "Release Dynamic Hosts for all ports interval:%u seconds", idle);
      CPortConfig::ReleaseIdleDynamicHosts(static_cast<ULONGLONG>(time(nullptr)), idle);
    }
  }
}

// One check of the monitor's log; the time of the next one.
ULONGLONG CPrintServerTasks::CheckMonitorLog() {
  BOOL hang = FALSE;
  TrovanelMonLogChecker(hang);
  // Counted from the end of the check, so a slow check does not shorten the pause. The ull suffix
  // makes the product 64-bit; in 32 bits it would wrap above 4294967 seconds.
  if (!hang) return GetTickCount64() + RegGetHKLMTrovanelSvcTrovanelMonLogCheckerInterval() * 1000ull;
  SVC_LOG(PRIORITY_INFO,
          "TrovanelMonLogChecker returns TrovanelMon was on error, next check time has been increased for %u min(s).",
          10u);
  return GetTickCount64() + kLogCheckAfterHang;
}

// A configured print command that runs for the time-out or longer is stuck: the queue is saved and, as a
// service, the automatic restart runs (every 10 s while it stays stuck).
void CPrintServerTasks::WatchPDFPrinting(Shared& shared) {
  time_t started = shared.queue.GetLastPrintingStartTime();
    SVC_LOG(PRIORITY_DEBUG, "Checking period [10 secs] (%u job(s) in queue, last printing start time:%s)...",
            static_cast<UINT>(shared.queue.GetCount()), StartTimeText(started).GetString());
  if (started == 0) return;
  UINT elapsed = static_cast<UINT>(time(nullptr) - started);
  UINT timeout = RegGetHKLMTrovanelSvcPrintPDFAutoRestartTime();
  SVC_LOG(PRIORITY_DEBUG, "Checking if PDF printing is getting stuck (%u sec.,TimeOut:%u sec.)...", elapsed, timeout);
  // Reaching the time-out is enough: with 300 seconds, 299 returns here and 300 goes on.
  if (elapsed < timeout) return;
  SVC_LOG(PRIORITY_ERROR,
          "PDF printing got stuck for more than %u seconds (%u seconds), auto restart procedure will be started...",
          timeout, elapsed);
  // Saved before the restart is launched, since the restart ends this process's queue; in console
  // mode the save is all that happens.
  shared.queue.SavePDFJobs();
  if (shared.service->IsConsoleMode()) {
    SVC_LOG(PRIORITY_WARN, "%s", "AutoRestart script won't be executed as Console mode is running");
  } else {
    shared.queue.ExecuteAutoRestart();
  }
}
