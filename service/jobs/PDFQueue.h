// The print service's PDF queue: the job texts of command 90 ("file*printer*copies*user"), printed
// one at a time by PrintPDFThread, and the purge of old PDF files of the work folder.
//
// The queue is mirrored in "Trovanel-pdf-jobs.dat" of the work folder (one job a line, the job being
// printed first): the file is written under a new name and renamed over the old one before AddJob
// returns, so a service killed at any moment loses no job it has accepted; the next start restores it
// once. A job prints only when its file, environment variables expanded, lies in the work folder and its
// printer is one the spooler knows; anything else is dropped with an Error line.
//
// How a job prints: the configured command line (TrovanelSvcPDFReaderCommandLine, split into arguments
// once, "%1" and "%2" replaced inside single arguments); else the reader registered for ".pdf" in the
// store's HKEY_CLASSES_ROOT with its "/t" switch; else `lp` for a CUPS queue and a RAW spooler job of
// the file for any other printer.
#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <vector>

#include "commonlibcpp/base/StringFifo.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

// One job as text: file, printer, copies and user joined by '*'.
typedef CString PDFJobEntry;

class CPDFQueue {
 public:
  CPDFQueue(const CString& workFolder, WORD language);

  // Command 90: queues the text unchanged and writes the job list; FALSE (an Error line, nothing
  // queued) for a text holding CR, LF or NUL, which could forge a second job in the list.
  BOOL AddJob(const PDFJobEntry& entry, UINT connection);
  INT_PTR GetCount();

  // The thread routine: jobs and purges until the stop event is set.
  void PrintPDFThread(UINT connection, HANDLE stopEvent);
  // Takes the first job and prints or drops it; FALSE when the queue was empty.
  BOOL PrintNextJob(UINT connection);
  void PrintPDFJob(UINT connection, UINT job, const CString& file, const CString& printer, UINT copies);
  void PurgeOldPDFFiles(UINT connection);
  // Writes the queued jobs now (the PDF watch's save before a restart); the job being printed, whose
  // command is stuck, is left out.
  void SavePDFJobs();
  // Loads the job list into the front of the queue; only the first call of the process does.
  void RestorePDFJobs();

  // The start of the print command now running, 0 when none runs (the PDF watch of the main loop).
  time_t GetLastPrintingStartTime() const { return m_lastPrintingStart; }
  // The administrator's restart script when configured, else the hook the program sets (the
  // service frame's restart).
  void SetRestartHook(std::function<void()> restart) { m_restart = std::move(restart); }
  void ExecuteAutoRestart();

  // Writes the lines into a /bin/sh file of the folder (created new, 0700, in a folder only this
  // account can write), runs it to its end after the wait, and deletes it.
  static BOOL RunCommandFile(const CString& folder, const CStringArray& lines, UINT waitSeconds);
  static CString GetWaitCommand(UINT seconds);
  // The reader registered for ".pdf" in the store when TrovanelSvcReader is 89, else "".
  static CString GetDefaultReaderPath();

  CString GetJobListPath() const;

  // The fields of a job text: file (unexpanded), printer, copies (atoi, 1 when absent) and user; FALSE
  // when the user is missing or empty.
  static BOOL ParseJobText(const PDFJobEntry& entry, CString& file, CString& printer, UINT& copies, CString& user);

 private:
  // The fields of a job text; FALSE with the Error line when it must not print.
  BOOL CheckJob(UINT connection, const CString& entry, CString& file, CString& printer, UINT& copies);
  BOOL IsInWorkFolder(const CString& file) const;
  void PrintWithCommand(UINT connection, UINT job, const CString& file, const CString& printer, UINT copies,
                        const CString& commandLine);
  void PrintWithReader(UINT connection, UINT job, const CString& file, const CString& printer, UINT copies,
                       const CString& reader);
  void PrintByDefault(UINT connection, UINT job, const CString& file, const CString& printer, UINT copies);
  // The command to its end; at the service's stop it is ended (SIGTERM), so that the stop can join the
  // printing thread.
  BOOL RunAndWait(UINT connection, UINT job, const std::vector<CString>& argv);
  // The list file from the current job (unless left out) and the queue; removed when it would be empty.
  // Caller holds m_lock.
  void WriteJobList(BOOL withCurrent = TRUE);
  std::vector<CString> ActiveFiles();

  CString m_workFolder;
  WORD m_language;
  std::mutex m_lock;
  CStringFifo m_queue;
  CString m_current;
  UINT m_jobCounter = 0;
  std::atomic<time_t> m_lastPrintingStart{0};
  std::atomic<bool> m_restored{false};
  std::function<void()> m_restart;
  // The printing thread's stop event, while it runs; set when the stop ended a print command (its job stays
  // in the list for the next run).
  std::atomic<HANDLE> m_stopEvent{nullptr};
  std::atomic<bool> m_endedAtStop{false};
};
