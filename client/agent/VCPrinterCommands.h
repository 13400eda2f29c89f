// The host's raw printer, network printer and printer list commands. State, from an open command to
// its close: one raw spooler job ("RAW" data, chunks optionally compressed with CZlibEx, an MD5 digest
// of the bytes the spooler accepted; the job's bytes reach the spooler in 64 KiB blocks and at the close)
// and one TCP connection to a network printer. Each command works on
// its own kind only. Runs on the thread that delivers channel data.
#pragma once

#include <vector>

#include "client/agent/VCCommands.h"
#include "client/agent/ZlibEx.h"
#include "commonlibcpp/base/MD5Context.h"
#include "commonlibcpp/base/PrinterJob.h"
#include "commonlibcpp/net/Sock.h"

class CVCPrinterCommands : public CVCCommands {
 public:
  CVCPrinterCommands(CClientContext& context, CVCReplyFrame& reply);

  BOOL VCCmdWinPrinterOpen(LPCTSTR request, CString& error);
  BOOL VCCmdWinPrinterWrite(const BYTE* data, WORD length, CString& error);
  BOOL VCCmdWinPrinterClose(CString& error);
  BOOL VCCmdNetPrinterOpen(LPCTSTR request, CString& error);
  BOOL VCCmdNetPrinterWrite(const BYTE* data, WORD length, CString& error);
  BOOL VCCmdNetPrinterClose(CString& error);
  BOOL VCCmdEnumPrinters(CString& error);

 private:
  // Hands the pending bytes to the spooler; the digest and the count take what it accepted.
  void Spool();

  CPrinterJob m_job;
  BOOL m_compressed = FALSE;
  DWORD m_written = 0;
  CZlibEx m_inflater;
  std::vector<BYTE> m_inflated;
  std::vector<BYTE> m_pending;  // job bytes not yet handed to the spooler
  CMD5Context m_digest;
  CSock m_netPrinter;
};
