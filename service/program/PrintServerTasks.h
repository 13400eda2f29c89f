// What the print service runs when its print-server modules are on: the PDF queue with its printing
// thread (the jobs of the previous run restored once), the raw print port, the direct-print identification and the monitor's ports checker when activated, and a
// thread of periodic tasks: the PDF watch (the queue saved and the service restarted when a configured
// print command is stuck for TrovanelSvcPrintPDFAutoRestartTimeOut seconds), the release of idle
// dynamic hosts (every 300 s) and the monitor log check.
//
// The raw port accepts on threads of its own (CAcceptThreads) and the periodic tasks run on another, so
// the service's other listeners are never held up by them (the log check sleeps between its two reads).
// The raw port's peers are identified at the accept like the service's other listeners' and take a
// place in a budget of its own (kRawPortConnections, a share of TrovanelSvcMaxConnectionsPerSource per
// source, strangers held to their part: ConnectionBudget.h); each has TrovanelSvcHTTPDFirstByteTimeout
// seconds for its first byte, TrovanelSvcReceiveTimeout seconds between two receives, and the bounds of
// a whole job (LPDRedirect.h).
// The stop joins every thread: the raw port's connections are woken (their sockets shut down), and a
// print command still running is ended, its job kept for the next run.
#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "platform/Win32Types.h"
#include "platform/WinSock.h"
#include "service/program/DescriptorLimit.h"

class CPDFQueue;
class CPeerPolicy;
struct CheckerRecord;
class CServiceConfig;
class CWinService;

class CPrintServerTasks {
 public:
  CPrintServerTasks(const CServiceConfig& config, CWinService* service);
  ~CPrintServerTasks();

  // The raw port's connections at once: a printer port needs far fewer than the service protocol.
  static constexpr DWORD kRawPortConnections = 256;

  // The start-up steps, in their order between the service's other steps: the PDF thread and the
  // restored jobs; the raw port's listener when activated (TRUE when it listens), its connections within
  // the budget; the checker threads when activated, and the periodic tasks.
  void StartPrinting();
  BOOL StartRawPort(UINT mainConnection, const CPeerPolicy& policy, const ListenerBudget& limit);
  void StartCheckers(UINT mainConnection);
  // At the stop event: the raw port takes no connection from now on.
  void StopAccepting();
  // After the stop event: joins the threads.
  void Stop();
  CPDFQueue* GetPDFQueue() const;

 private:
  struct Shared;
  void StartThread(void (*routine)(Shared&, UINT), UINT connection);
  static void PeriodicTasks(Shared& shared, UINT connection);
  static void PrintPDF(Shared& shared, UINT connection);
  static void ServeRawConnection(Shared& shared, SOCKET socket);
  static void WatchPDFPrinting(Shared& shared);
  static ULONGLONG CheckMonitorLog();
  // A checker thread (identification, monitor ports) with its record.
  void StartChecker(UINT (*routine)(CheckerRecord*));

  std::shared_ptr<Shared> m_shared;
  std::vector<std::thread> m_threads;
};
