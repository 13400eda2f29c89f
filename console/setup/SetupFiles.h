// The files the setup runs and writes. A setup script runs as root, so it is run only from a folder
// that no other account may change: the script, its folder and every folder above it belong to root
// (or to the account running the setup) and are writable by no one else; a folder above it that
// others may write is accepted only with the sticky bit (/tmp), which keeps others from replacing
// what they do not own. Files the setup writes go to such a folder only, as a new file renamed over
// the old one, mode 0755 for programs and scripts and 0644 for data.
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

  // FALSE with the reason when others may change the folder (see above) or it is missing.
  static BOOL IsProtectedFolder(LPCTSTR folder, CString& reason);
  // A regular file of a protected folder, owned as above and writable by no one else.
  static BOOL IsProtectedFile(LPCTSTR path, CString& reason);

  // The folders of a setup run before its first script: the programs folder (whose TrovanelSvc the
  // scripts run as root) and the support folder protected, and the files the scripts run or source
  // there (TrovanelSvc, TrovanelSetup.sh), when present, protected files. FALSE with the reason.
  static BOOL IsProtectedInstallation(LPCTSTR installDir, LPCTSTR supportDir, CString& reason);
  // A secret's first line from a regular file that only its owner (root or the caller) may read or
  // write, or from standard input for "-"; the line end is not part of it.
  static BOOL ReadSecretFile(LPCTSTR path, CString& secret, CString& reason);

  // 0755 for programs and scripts (".exe", ".sh", ".cmd", ".so"), 0644 for anything else.
  static int FileMode(LPCTSTR fileName);
  // Copies source to destination (whose folder must be protected) with the mode; FALSE with the
  // reason, the destination unchanged.
  static BOOL InstallFile(LPCTSTR source, LPCTSTR destination, int mode, CString& reason);
  // Writes the text as a file of a protected folder with the mode.
  static BOOL WriteFile(LPCTSTR path, const CString& text, int mode, CString& reason);

  // Starts the argument vector in the folder and waits for it without limit; FALSE (the last error
  // set) when it cannot be started, else its exit code.
  static BOOL RunProgram(const std::vector<CString>& argv, LPCTSTR workingDir, DWORD& exitCode);
};
