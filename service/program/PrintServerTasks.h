// What the print service runs when its print-server modules are on: the PDF queue with its printing
// thread (the jobs of the previous run restored once), the raw print port with one thread per
// connection, the direct-print identification and the monitor's ports checker when activated, and a
// thread of periodic tasks: the PDF watch (the queue saved and the service restarted when a configured
// print command is stuck for TrovanelSvcPrintPDFAutoRestartTimeOut seconds), the release of idle
// dynamic hosts (every 300 s) and the monitor log check.
//
// The raw port accepts on threads of its own (CAcceptThreads) and the periodic tasks run on another, so
// the service's other listeners are never held up by them (the log check sleeps between its two reads).
// The stop joins every thread: the raw port's connections are woken (their sockets shut down), and a
// print command still running is ended, its job kept for the next run.
#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "platform/Win32Types.h"

class CPDFQueue;
struct CheckerRecord;
class CServiceConfig;
class CWinService;

class CPrintServerTasks {
 public:
  CPrintServerTasks(const CServiceConfig& config, CWinService* service);
  ~CPrintServerTasks();

  // The start-up steps: the PDF thread, the restored jobs, the raw port's listener when activated.
  void Start(UINT mainConnection);
  // At the stop event: the raw port takes no connection from now on.
  void StopAccepting();
  // After the stop event: joins the threads.
  void Stop();
  CPDFQueue* GetPDFQueue() const;
  BOOL IsRawPortListening() const;

 private:
  struct Shared;
  void StartThread(void (*routine)(Shared&, UINT), UINT connection);
  void StartRawPort(UINT mainConnection);
  static void PeriodicTasks(Shared& shared, UINT connection);
  static void PrintPDF(Shared& shared, UINT connection);
  static void WatchPDFPrinting(Shared& shared);
  static ULONGLONG CheckMonitorLog();
  // A checker thread (identification, monitor ports) with its record.
  void StartChecker(UINT (*routine)(CheckerRecord*));

  std::shared_ptr<Shared> m_shared;
  std::vector<std::thread> m_threads;
};
