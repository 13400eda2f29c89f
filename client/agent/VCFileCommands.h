// The host's file, folder, drive, program, log and version commands. State: the one work file that
// FileCreate or FileOpen opened (until FileClose) and the read limit of FileRead, which is the size of
// the log file when it was opened through its alias. Paths must lie in the work folder (the log alias
// aside); FileExecute runs only when the machine setting AllowFileExecute is on, without a shell.
// Runs on the thread that delivers channel data.
#pragma once

#include <functional>

#include "client/agent/VCCommands.h"
#include "client/agent/WorkFolderGuard.h"
#include "commonlibcpp/base/FileEx.h"

#define CLIENT_VERSION_TEXT "4.7.0220"
#define CLIENT_LOG_ALIAS "$$TrovanelClientLogFile$$"

class CVCFileCommands : public CVCCommands {
 public:
  CVCFileCommands(CClientContext& context, CVCReplyFrame& reply, LPCTSTR workFolder);

  BOOL GetVersion(CString& error);
  BOOL FileCreate(LPCTSTR path, CString& error);
  BOOL FileOpen(LPCTSTR path, CString& error);
  BOOL FileClose(CString& error);
  BOOL FileWrite(const BYTE* data, WORD length, CString& error);
  BOOL FileRead(const BYTE* data, WORD length, CString& error);
  BOOL FileDelete(LPCTSTR path, CString& error);
  BOOL FileMove(LPCTSTR destination, LPCTSTR source, CString& error);
  BOOL FileSetTime(const BYTE* data, WORD length, CString& error);
  BOOL FileGetTime(CString& error);
  BOOL FileGetSize(CString& error);
  BOOL FileExists(LPCTSTR path, CString& error);
  BOOL DirCreate(LPCTSTR path, CString& error);
  BOOL DirRemove(LPCTSTR path, CString& error);
  BOOL DirExists(LPCTSTR path, CString& error);
  BOOL FileExecute(LPCTSTR commandLine, LPCTSTR startFolder, CString& error);
  BOOL WriteLog(const BYTE* data, WORD length, CString& error);
  BOOL EnumDrives(CString& error);

 private:
  // The local path when the host path lies in the work folder; else FALSE, with a log line.
  BOOL Confine(LPCTSTR hostPath, CString& localPath) const;
  BOOL NoFileOpen(CString& error, LPCTSTR command) const;
  BOOL OpenFailed(CString& error, LPCTSTR command, UINT message, LPCTSTR path) const;
  // Runs act on the local form of a host path; a refused path or a failed act gives message `message`.
  BOOL OnLocalPath(LPCTSTR path, LPCTSTR command, UINT message, CString& error,
                   const std::function<BOOL(const CString&)>& act);
  BOOL ReplyExists(BOOL exists);
  BOOL OpenWorkFile(LPCTSTR path, UINT flags);

  CWorkFolderGuard m_guard;
  CFileEx m_file;
  BOOL m_writable = FALSE;
  DWORD m_readLimit = 0xFFFFFFFF;
};
