// One raw spooler job: open, start document, write, end document, close. It keeps the text of the
// step that failed ("<step>: <error text>") and never logs.
#pragma once

#include "platform/Spooler.h"
#include "platform/String.h"

class CPrinterJob {
 public:
  CPrinterJob();
  ~CPrinterJob();
  CPrinterJob(const CPrinterJob&) = delete;
  CPrinterJob& operator=(const CPrinterJob&) = delete;

  BOOL IsOpen() const;
  BOOL OpenPrinter(const char* printerName, LPPRINTER_DEFAULTS defaults);
  BOOL StartDocPrinter(const char* documentName, const char* outputFile, const char* dataType);
  BOOL WritePrinter(LPVOID buffer, DWORD size, LPDWORD written);
  BOOL ReadPrinter(LPVOID buffer, DWORD size, LPDWORD read);
  BOOL EndDocPrinter();
  BOOL ClosePrinter();
  CString GetLastErrorText() const;

 private:
  BOOL Failed(const char* step);

  CString m_strLastError;
  HANDLE m_hPrinter;
};
