// The print-request side of the engine: the V1 and V2 print texts and the FilePrint command are parsed,
// their options resolved (from the request, the client configuration's section "Trovanel" or the
// client settings), and each request is printed at once on the calling thread or queued for the print
// worker. A request's file must be a file of the client's work folder, opened beneath it without
// following a link (readers follow links), and neither its path nor its printer may hold a double quote
// (they reach other programs' command lines); such requests are refused.
// The worker runs from Start to Stop, which prints what was queued (bounded) and joins it (a front end
// stops it before its module unloads, so a request the host sent is not lost at the session's end).
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "client/agent/ClientEngine.h"
#include "client/agent/PdfPrinter.h"
#include "client/agent/PrintDatas.h"
#include "platform/Array.h"

// The V1 file names: "<folder>\Trovanel<index>.pdf", in the compatible ICA driver "<folder>\delvane<index>.pdf".
#define V1_FILE_PREFIX "Trovanel"
#define V1_FILE_PREFIX_COMPATIBLE "delvane"

class CPrintRequests : public CPrintRequestParser {
 public:
  CPrintRequests(CClientContext& context, CPdfPrinter& printer, LPCTSTR v1Prefix = V1_FILE_PREFIX);
  ~CPrintRequests() override;

  int ParseDatasV10(const BYTE* data, WORD length) override;
  int ParseDatasV20(const BYTE* data, WORD length) override;
  BOOL ParsePrintCommand(LPCTSTR text, int length) override;

  // The four print defaults of the client configuration's section "Trovanel"; always TRUE.
  BOOL GetModuleIniPrintOptions(int& preview, int& action, int& reader, int& wait) const;

  // Reads the configuration's defaults and starts the worker (once).
  void Start();
  // Stops the worker and joins it: the requests already queued are printed first (for at most 20 s),
  // each one left then is logged with its file.
  void Stop();
  const CPrintDatas& GetQueue() const { return m_queue; }

 private:
  struct TOptions {
    int preview, action, reader, wait;
  };
  BOOL ResolveOptions(int printOptions, const CString& printData, const CStringArray& data,
                      BOOL previewDelayGiven, TOptions& options) const;
  // The local path of the host's file; FALSE, with an Error line, when it is refused.
  BOOL LocalFile(const CString& hostPath, CString& local) const;
  BOOL Enqueue(const CString& file, const CString& printer, const TOptions& options, BOOL direct, int readerDelay);
  void PrintRequestsThread();
  void PrintRequest(const CPrintDatas::CPrintData& request);
  void PrintReceivedRequests();
  CString ActionName(int action) const;

  CClientContext& m_context;
  CPdfPrinter& m_printer;
  CString m_v1Prefix;
  TOptions m_defaults = {1, 2, 89, 2000};
  CPrintDatas m_queue;
  std::thread m_worker;
  std::mutex m_stopLock;
  std::condition_variable m_wake;
  bool m_stop = false;
};
