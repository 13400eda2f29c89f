// The files the setup runs and writes. A setup script runs as root, so it is run, and a file copied,
// only from a folder that no other account may change (CProtectedPath). Files the setup writes go to
// such a folder only, as a new file renamed over the old one, mode 0755 for programs and scripts and
// 0644 for data.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

class CSetupFiles {
 public:
  // The script's name as the product's Linux setup names it: ".sh" in place of ".cmd".
  static CString ScriptName(LPCTSTR name);
  // "/bin/sh <support>/<script.sh> <install> <support>".
  static std::vector<CString> ScriptArguments(LPCTSTR scriptName, LPCTSTR installDir, LPCTSTR supportDir);
  // The argument vector as one line for the log, each argument after the first in double quotes.
  static CString ArgumentsText(const std::vector<CString>& argv);

  // The folders of a setup run before its first script: the programs folder (whose TrovanelSvc the
  // scripts run as root) and the support folder protected (CProtectedPath), each replaced by its
  // resolved path, the one the run uses from then on; and the files the scripts run, source or install
  // there (TrovanelSvc, TrovanelSetup.sh, TrovanelServer.sh), when present, protected files. FALSE with
  // the reason.
  static BOOL IsProtectedInstallation(CString& installDir, CString& supportDir, CString& reason);
  // A secret's first line from a regular file that only its owner (root or the caller) may read or
  // write, or from standard input for "-"; the line end is not part of it.
  static BOOL ReadSecretFile(LPCTSTR path, CString& secret, CString& reason);

  // 0755 for programs and scripts (".exe", ".sh", ".cmd", ".so"), 0644 for anything else.
  static int FileMode(LPCTSTR fileName);
  // Copies source (a protected file) to destination (whose folder must be protected) with the mode;
  // FALSE with the reason, the destination unchanged.
  static BOOL InstallFile(LPCTSTR source, LPCTSTR destination, int mode, CString& reason);
  // Writes the text as a file of a protected folder with the mode.
  static BOOL WriteFile(LPCTSTR path, const CString& text, int mode, CString& reason);

  // Starts the argument vector in the folder and waits for it without limit; FALSE (the last error
  // set) when it cannot be started, else its exit code.
  static BOOL RunProgram(const std::vector<CString>& argv, LPCTSTR workingDir, DWORD& exitCode);
};
