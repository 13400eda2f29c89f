// The host's file, folder, drive, program, log and version commands. State: the one work file that
// FileCreate or FileOpen opened (until FileClose) and the read limit of FileRead, which is the size of
// the log file when it was opened through its alias. Paths must lie in the context's work folder and are
// reached beneath its descriptor (the log alias aside); FileExecute runs only when the machine setting
// AllowFileExecute is on, without a shell.
// Runs on the thread that delivers channel data.
#pragma once

#include <functional>

#include "client/agent/VCCommands.h"
#include "client/agent/WorkFolder.h"
#include "commonlibcpp/base/FileEx.h"

#define CLIENT_VERSION_TEXT "4.7.0220"
#define CLIENT_LOG_ALIAS "$$TrovanelClientLogFile$$"

class CVCFileCommands : public CVCCommands {
 public:
  CVCFileCommands(CClientContext& context, CVCReplyFrame& reply);

  BOOL VCCmdGetVersion(CString& error);
  BOOL VCCmdFileCreate(LPCTSTR path, CString& error);
  BOOL VCCmdFileOpen(LPCTSTR path, CString& error);
  BOOL VCCmdFileClose(CString& error);
  BOOL VCCmdFileWrite(const BYTE* data, WORD length, CString& error);
  BOOL VCCmdFileRead(const BYTE* data, WORD length, CString& error);
  BOOL VCCmdFileDelete(LPCTSTR path, CString& error);
  BOOL VCCmdFileMove(LPCTSTR destination, LPCTSTR source, CString& error);
  BOOL VCCmdFileSetTime(const BYTE* data, WORD length, CString& error);
  BOOL VCCmdFileGetTime(CString& error);
  BOOL VCCmdFileGetSize(CString& error);
  BOOL VCCmdFileExists(LPCTSTR path, CString& error);
  BOOL VCCmdDirCreate(LPCTSTR path, CString& error);
  BOOL VCCmdDirRemove(LPCTSTR path, CString& error);
  BOOL VCCmdDirExists(LPCTSTR path, CString& error);
  BOOL VCCmdFileExecute(LPCTSTR commandLine, LPCTSTR startFolder, CString& error);
  BOOL VCCmdWriteLog(const BYTE* data, WORD length, CString& error);
  BOOL VCCmdEnumDrives(CString& error);

 private:
  // The path relative to the work folder when the host path lies in it; else FALSE, with a log line and
  // ERROR_ACCESS_DENIED as the last error.
  BOOL Confine(LPCTSTR hostPath, CString& relative) const;
  BOOL NoFileOpen(CString& error, LPCTSTR command) const;
  BOOL OpenFailed(CString& error, LPCTSTR command, UINT message, LPCTSTR path) const;
  // Runs act on the relative form of a host path; a refused path or a failed act gives message `message`.
  BOOL OnLocalPath(LPCTSTR path, LPCTSTR command, UINT message, CString& error,
                   const std::function<BOOL(const CString&)>& act);
  BOOL ReplyExists(BOOL exists);
  BOOL OpenWorkFile(const CString& relative, UINT flags);

  const CWorkFolder& m_folder;
  CFileEx m_file;
  BOOL m_writable = FALSE;
  DWORD m_readLimit = 0xFFFFFFFF;
};
