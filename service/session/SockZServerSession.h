// One connection of the print service's framed protocol, served on its own connection thread: frames
// are read and answered one at a time until the peer closes, a receive fails, the peer stays silent
// for the idle time-out, the stop event is set or command 8 ends it.
//
// Every command has one row in the session's command table (SockZServerSession.cpp): the family member
// that serves it and who may ask it. The families served elsewhere (archive, per-user printers, the
// user's printers list, the PDF queue, direct-print identifiers) each have one entry member in a source
// file of their own (SockZServerSession<Family>.cpp). The session holds at most one open file, one spooler printer and one network
// printer; whatever is open is closed when the loop ends. Only the connection thread touches a session.
#pragma once

#include <memory>
#include <vector>

#include "commonlibcpp/base/FileEx.h"
#include "commonlibcpp/base/PrinterJob.h"
#include "commonlibcpp/base/StringArrayEx.h"
#include "commonlibcpp/log/Logger.h"
#include "commonlibcpp/net/SocketWakeList.h"
#include "productcommon/common/TrovanelSockZ.h"
#include "service/session/SessionAccess.h"
#include "service/session/SessionPeer.h"

#define SVC_READ_QUOTA 2048000000u

class CPDFQueue;

class CSockZServerSession : public CTrovanelSockZ {
 public:
  CSockZServerSession(SOCKET socket, LPCTSTR logName);
  ~CSockZServerSession();

  void SetWorkFolder(LPCTSTR folder) { m_workFolder = folder; }
  const CString& GetWorkFolder() const { return m_workFolder; }
  // Who the peer is; a session without one treats its peer as remote and unknown.
  void SetPeer(const SessionPeer& peer) { m_access.SetPeer(peer); }
  // The read quota of the files opened from now on (2,048,000,000 bytes unless changed).
  void SetReadQuota(DWORD bytes) { m_readQuota = bytes; }
  // Seconds without a frame after which the peer is dropped (0: never).
  void SetIdleTimeout(DWORD seconds) { m_idleTimeout = seconds; }
  // Seconds after the start at which the peer is dropped, busy or not (0: never).
  void SetLifeTime(DWORD seconds) { m_lifeTime = seconds; }
  // Where the net printer's connection goes for the service's stop to shut it down (none: not woken).
  void SetWakeList(CSocketWakeList* list) { m_wakeList = list; }

  // FALSE only when a receive fails (the last error says why); TRUE for every other end. Without a
  // PDF queue (no print-server module) command 90 answers "command 90 not served".
  BOOL ServerMode(CPDFQueue* pdfQueue, HANDLE stopEvent);
  BOOL IsExitRequested() const { return m_exitRequested; }
  BOOL IsRestartRequested() const { return m_restartRequested; }
  BOOL IsRestartHidden() const { return m_restartHidden; }

  // The log form of a long text: LF, CR and TAB shown as <LF>, <CR>, <TAB>; over 120 characters, the
  // first 120, "..." and the last 40.
  static CString GetPrintableText(LPCTSTR text);
  static CString GetPrintableText(const char* bytes, int length);
  // "TROVANELSVCCURRENTLOG" (without case) is the current log file; other paths get their %NAME%
  // variables expanded.
  static CString ResolvePath(LPCTSTR path);

  // The request of the frame now served: its text (up to its first NUL) and its '|' fields.
  const CString& RequestText() const { return m_request; }
  CString Field(INT_PTR index) const { return m_fields.GetItem(index); }
  INT_PTR FieldCount() const { return m_fields.GetSize(); }

 private:
  struct Command;
  static const Command s_commands[];
  static const Command* FindCommand(int number);

  // ---- the loop and its replies
  void Dispatch(int command, const BYTE* data, int length);
  // A KO frame: the text becomes the last error and is logged at Error with the label (a format of
  // "[%u]" and one %s).
  void ReplyKO(const char* label, const CString& text, BOOL noCompression = TRUE);
  void ReplyOK(const CString& text, BOOL noCompression);
  void ReplyEmptyOK();
  void ReplyNotServed(int command);
  void CloseAll();
  // Logs at the level with the connection number as "[%u] " in front.
  void Log(int level, const char* format, ...) TROVANEL_PRINTF(3, 4);

  // ---- families of this session
  void ServeRemoteExit();
  void ServeVersion();
  void ServeSetUserName();
  void ServeGetUserName();
  void ServeExecute();
  void ServeCreateFile();
  void ServeOpenFile();
  void ServeCloseFile();
  void ServeWriteFile();
  void ServeReadFile();
  void ServeMoveOrCopyFile();
  void ServeDeleteFile();
  void ServeOpenWinPrinter();
  void ServeCloseWinPrinter();
  void ServeStartDocWinPrinter();
  void ServeEndDocWinPrinter();
  void ServeWriteWinPrinter();
  void ServeOpenNetPrinter();
  void ServeCloseNetPrinter();
  void ServeWriteNetPrinter();
  void ServePrintersList();
  void ServeJSon();
  // ---- entries of the families served elsewhere
  void ServeUserPrintersList();
  void ServeArchive();
  void ServeUserPrinters();
  void ServePDFQueue();
  void ServeIdentifier();

  // ---- per-user printers (SockZServerSessionUserPrinters.cpp)
 public:
  // The server driver for a client driver (TrovanelDriverMapping, names without case); "*" names the
  // substitution driver.
  CString MapDriverName(const CString& clientDriver, CString& substitution);
  // result "port|printer"; on failure error, and second the printer's name when it existed already.
  BOOL CreateUserPrinter(const CString& givenPort, int portType, const CString& user, const CString& client,
                         const CString& session, const CString& host, const CString& clientPrinter,
                         const CString& clientDriver, const CString& parametersFile, BOOL direct, BOOL directNetUSB,
                         CString& result, CString& second, CString& error);
  // FALSE when the port's printers cannot be listed or the peer may not remove them (error is then the
  // refusal); result tells the rest.
  BOOL DestroyUserPrinters(const CString& givenPort, const CString& user, const CString& account,
                           const CString& session, const CString& host, BOOL save, DWORD wait, BOOL force,
                           CString& result, CString& error);
  // Always TRUE; result tells the outcome.
  BOOL DestroyUserPrinter(const CString& account, const CString& user, const CString& printer, BOOL save,
                          DWORD wait, BOOL force, CString& result, CString& error);
  // Command 201: the address joins the dynamic hosts of the port configured for the identifier (its
  // name in port); without one, error, and the identifier lands in the unknown list.
  BOOL HalqordIdentify(const CString& identifier, const CString& address, CString& port, CString& error);
  // TRUE when every printer was deleted; savedFiles gets the parameter files written.
  BOOL DestroyPrinters(const CStringArray& printers, CStringArray& savedFiles, const CString& account,
                       const CString& user, BOOL save, DWORD wait, BOOL force);

 private:
  void ServeCreateUserPrinter();
  void ServeDestroyUserPrinters();
  void ServeDestroyUserPrinter();
  BOOL ChooseUserPort(CString& port, int portType, const CString& description, const CString& user,
                      const CString& client, const CString& host, const CString& clientPrinter, BOOL direct,
                      CString& error);
  void ReleaseLeasedPort(const CString& port, CString& error);
  void ImportUserPrinterParameters(const CString& file, const CString& user, const CString& printer);
  BOOL ReportPrinterRights(const CString& printerName, CString& error);
  void SavePrinterParameters(const CString& printer, const CString& account, const CString& user,
                             CStringArray& savedFiles);
  // A peer that is neither an administrator nor a print peer removes (and saves) only for its own account
  // (both names), on a port named for it or leased shared, printers made for it; refusal otherwise.
  BOOL MayRemovePrinters(const CString& account, const CString& user, const CString& port,
                         const CStringArray& printers, CString& refusal);
  BOOL FreeUserPort(const CString& port, BOOL shared, BOOL preCreated, BOOL standardTCPIP);
  static void AppendSavedFiles(CString& result, const CStringArray& saved);

  // A path of a file command, resolved and confined; FALSE after a refusal was answered.
  BOOL ConfinedPath(const CString& requested, FileUse use, CString& path);
  BOOL Refuse(const CString& text);
  // A peer that is neither an administrator nor a print peer queues only its own files for itself.
  BOOL MayQueuePDF(CString& refusal);
  // Opens m_file for writing (truncating); a file made for the peer becomes its account's.
  BOOL CreatePeerFile(const CString& path, CString& error);

  CString m_workFolder;
  DWORD m_spoolBytes = 0;
  BOOL m_exitRequested = FALSE;
  BOOL m_restartRequested = FALSE;
  BOOL m_restartHidden = FALSE;
  HANDLE m_stopEvent = nullptr;
  CPDFQueue* m_pdfQueue = nullptr;
  DWORD m_idleTimeout = 0;
  DWORD m_lifeTime = 0;
  DWORD m_readQuota = SVC_READ_QUOTA;
  CSessionAccess m_access;
  CLogger* m_log;

  // The state of one ServerMode run.
  CFileEx m_file;
  CString m_filePath;
  DWORD m_fileRead = 0;
  DWORD m_fileQuota = SVC_READ_QUOTA;
  CPrinterJob m_printer;
  CSock m_netPrinter{"NetPrinter"};
  CSocketWakeList* m_wakeList = nullptr;
  CSocketWakeList::Entry m_netPrinterEntry;
  CString m_userName;
  // A failed data write (13, 34, 42), reported by the next close or end of document of its kind.
  CString m_fileWriteError;
  CString m_printerWriteError;
  CString m_netWriteError;
  std::unique_ptr<char[]> m_buffer;
  int m_command = SOCKZ_CMD_NONE;
  const BYTE* m_data = nullptr;
  int m_dataLength = 0;
  CString m_request;
  CStringArrayEx m_fields;
};
