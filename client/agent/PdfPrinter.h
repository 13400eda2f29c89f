// Turns one print request into output on the user's device. PrintDirect sends the file unchanged as a
// raw spooler job "TrovanelClient". PrintWithReader previews, prints, saves or mails a PDF file through
// a PDF reader: its command lines are argument vectors built from templates, so no host text can add
// an argument. The Windows readers' switches ("/p /h", "/t ...") go only to a reader registered in the
// store (the ".pdf" class of HKEY_CLASSES_ROOT, or the reader 99 of the settings); the desktop's own
// viewer (or xdg-open) knows none of them and serves previews only, and its prints go through CUPS
// ("lp -d <printer> -- <file>"). Keeps nothing between calls; may run on two threads at once.
#pragma once

#include <vector>

#include "client/agent/ClientContext.h"
#include "client/agent/FileActions.h"
#include "client/agent/ReaderWindow.h"
#include "commonlibcpp/base/PrinterJob.h"

// A command's argument vector, and its text as log lines show it.
struct TPrintCommand {
  std::vector<CString> argv;
  CString text;
};

class CPdfPrinter {
 public:
  explicit CPdfPrinter(CClientContext& context);

  BOOL PrintDirect(int action, LPCTSTR file, LPCTSTR printerFilter);
  // FALSE only when the reader is missing or a command cannot start (or a printer name is refused).
  BOOL PrintWithReader(BOOL dde, int preview, int action, int reader, int wait, int readerDelay, CString& file,
                       LPCTSTR printerFilter);

 private:
  struct TReader {
    CString path;
    BOOL inStore = FALSE;  // takes the Windows readers' switches
    BOOL foxit = FALSE;
    BOOL acroRd32 = FALSE;
  };
  BOOL FindReader(int reader, TReader& found) const;
  BOOL ReaderIsVersion10(const CString& path) const;
  // The print command of the request; FALSE when the user cancelled the printer choice.
  BOOL PrintCommand(int reader, int action, BOOL dde, const TReader& found, const CString& file, const CString& printer,
                    TPrintCommand& command) const;
  BOOL ChoosePrinter(CString& printer) const;
  void RunDde(int action, BOOL preview, const CString& readerPath, const CString& file,
              const CString& printer) const;
  BOOL Start(const TPrintCommand& command, UINT failureMessage) const;
  // The open file of the work folder, reached without following a link.
  BOOL OpenWorkFile(CFile& file, LPCTSTR path) const;
  // The file into the job, adding up what the spooler took; FALSE at the first write it refused.
  BOOL SendFile(CFile& file, CPrinterJob& job, DWORD& total) const;
  CString ActionName(int action) const;

  CClientContext& m_context;
  CReaderWindow m_windows;
  CFileActions m_files;
};
