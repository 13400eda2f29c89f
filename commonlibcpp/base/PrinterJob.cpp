/*
 * Carries one spooler handle through the steps of a job, each method handing its arguments to the
 * spooler function of the same name. A step that fails records its text through Failed and returns
 * FALSE; a success leaves the old text standing, so read it only after a FALSE.
 */
#include "commonlibcpp/base/PrinterJob.h"

#include "commonlibcpp/base/ErrorText.h"

// Here INVALID_HANDLE_VALUE, not null, means closed; IsOpen and ClosePrinter compare with it.
CPrinterJob::CPrinterJob() : m_hPrinter(INVALID_HANDLE_VALUE) {}

CPrinterJob::~CPrinterJob() { ClosePrinter(); }

BOOL CPrinterJob::IsOpen() const { return m_hPrinter != INVALID_HANDLE_VALUE ? TRUE : FALSE; }

// Call it directly after the failing function, before anything else can change the system's last
// error.
BOOL CPrinterJob::Failed(const char* step) {
  m_strLastError.Format("%s: %s", step, ::GetLastErrorText());
  return FALSE;
}

BOOL CPrinterJob::OpenPrinter(const char* printerName, LPPRINTER_DEFAULTS defaults) {
  if (::OpenPrinter(printerName, &m_hPrinter, defaults)) return TRUE;
  m_hPrinter = INVALID_HANDLE_VALUE;
  return Failed("OpenPrinter");
}

BOOL CPrinterJob::StartDocPrinter(const char* documentName, const char* outputFile, const char* dataType) {
  DOC_INFO_1 info{const_cast<LPTSTR>(documentName), const_cast<LPTSTR>(outputFile), const_cast<LPTSTR>(dataType)};
  // The spooler returns a job number, and 0 on failure.
  if (::StartDocPrinter(m_hPrinter, 1, reinterpret_cast<LPBYTE>(&info)) != 0) return TRUE;
  return Failed("StartDocPrinter");
}

BOOL CPrinterJob::WritePrinter(LPVOID buffer, DWORD size, LPDWORD written) {
  return ::WritePrinter(m_hPrinter, buffer, size, written) ? TRUE : Failed("WritePrinter");
}

BOOL CPrinterJob::ReadPrinter(LPVOID buffer, DWORD size, LPDWORD read) {
  return ::ReadPrinter(m_hPrinter, buffer, size, read) ? TRUE : Failed("ReadPrinter");
}

BOOL CPrinterJob::EndDocPrinter() { return ::EndDocPrinter(m_hPrinter) ? TRUE : Failed("EndDocPrinter"); }

BOOL CPrinterJob::ClosePrinter() {
  if (m_hPrinter == INVALID_HANDLE_VALUE) return TRUE;
  BOOL ok = ::ClosePrinter(m_hPrinter);
  // Reset even after a failed close, so the destructor does not close the handle again.
  m_hPrinter = INVALID_HANDLE_VALUE;
  return ok ? TRUE : Failed("ClosePrinter");
}

CString CPrinterJob::GetLastErrorText() const { return m_strLastError; }
