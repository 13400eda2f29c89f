// Starting programs, environment variables, time stamps and system information.
#pragma once

#include "platform/String.h"
#include "platform/SystemInfo.h"
#include "platform/Win32Types.h"

// Starts the command line, split into an argument vector as Windows splits command lines (no shell
// runs it; see CommandLineToArgv), in the working folder (the caller's when null or empty). The
// show-window mode has no meaning here. With the wait flag the call waits for the program to end and
// stores its exit code when wanted (128 + the signal number when a signal ended it, -1 when it
// cannot be read). FALSE only when the program cannot be started.
BOOL ExecuteProgram(const char* commandLine, const char* workingFolder, BOOL wait, int showMode,
                    int* exitCode = nullptr);
// TRUE when a running process has the program file as its executable (paths compared exactly).
BOOL IsProcessRunning(const char* programPath);
// When "VisualStudioDir" is set, asks for a key on the console and waits for it.
void WaitKeyIfDebugging();

// The variable's value ("" when not set), looked up as platform/Environment.h says.
CString GetEnvVar(const char* name);
BOOL SetEnvVar(const char* name, const char* value);
// Stores the variable as REG_SZ under HKEY_CURRENT_USER\Environment.
BOOL SetUserEnvVar(const char* name, const char* value);
// "USERDOMAIN", else the machine's "CachePrimaryDomain" logon value; "" when neither is set.
CString GetUserDomain();
// The first "%NAME%" token of the text: its start, its length with both '%', and the variable's
// value. FALSE when the text has no token or the variable is not set (the value is then "").
BOOL FindEnvVarToken(const char* text, CString& value, int& start, int& length);
// Replaces each token by its variable's value until the first token whose variable is not set; with
// the case flag the value takes the case of a token written all in lower or all in upper case. The
// result is cut at 16383 bytes.
CString ExpandEnvVars(const char* text, BOOL matchCase);

// Local time stamps of now, or of the given time: "%04d%02d%02d" or "%04d-%02d-%02d".
CString GetDateStampString(BOOL separators, const SYSTEMTIME* time = nullptr);
// "%04d%02d%02d%02d%02d%02d" or "%04d-%02d-%02d_%02d-%02d-%02d", with milliseconds "...%03d" or "....%03d".
CString GetTimeStampString(BOOL separators, BOOL milliseconds, const SYSTEMTIME* time = nullptr);
// "%04d/%02d/%02d %02d:%02d:%02d", with milliseconds followed by ".%03d"; now when the time is null.
CString FormatTimeStamp(const SYSTEMTIME* time, BOOL milliseconds);

// The computer name: the host name without domain, in upper case.
CString GetLocalComputerName();
CString GetBuildFlavourText();
// The kernel release in the Windows version record (platform/SystemInfo.h); the caller sets
// dwOSVersionInfoSize.
BOOL GetOSVersionInfo(OSVERSIONINFOEX& info);
// The first and second number of the kernel release; 0 on failure.
DWORD GetOSMajorVersion();
DWORD GetOSMinorVersion();
// TRUE when this 32-bit program runs on a 64-bit kernel.
BOOL IsRunningOnWow64();
// Build, version, processors and 32-on-64 state, one line each, for the start-up log.
CString GetSystemInfoText();

// The "S-1-..." text of a local account's SID; FALSE, with the text unchanged, when it is not found.
BOOL GetAccountSidString(const char* account, CString& sidText);
// The account name and domain of a SID text (any identifier authority, up to 15 sub-authorities).
BOOL LookupAccountBySidString(const char* sidText, CString& name, CString& domain);
