// Child processes: started with posix_spawn from an argument vector (never through a shell), with
// the caller's environment (less what a ProcessSetup leaves out) and no inherited descriptors beyond
// standard input, output and error.
// A process handle is signalled when the process has ended; WaitForSingleObject waits for it.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/Win32Types.h"

#define STILL_ACTIVE 259u

// The caller's environment (environ's entries, null-ended) without the variables of these names.
std::vector<char*> EnvironmentWithout(const std::vector<const char*>& unset);

// Splits a Windows-style command line into arguments: blanks and tabs separate them, double quotes
// group blanks; in the program name quotes only group; elsewhere 2n backslashes before a quote give n
// backslashes (the quote groups), 2n+1 give n backslashes and a literal quote, and "" inside quotes
// is a literal quote. Other backslashes stay as they are.
std::vector<CString> CommandLineToArgv(const char* commandLine);

// Starts argv[0] (searched in PATH when it has no '/') in the working folder (the caller's when
// null or empty). A process handle, or nullptr with the last error set.
HANDLE StartProcess(const std::vector<CString>& argv, const char* workingFolder, DWORD* processId = nullptr);

// What a child gets beside its arguments: its working folder (the caller's when null or empty), its
// standard output on output (its standard error then on /dev/null; both the caller's when -1), and the
// caller's environment without the variables named in unset.
struct ProcessSetup {
  const char* workingFolder = nullptr;
  int output = -1;
  std::vector<const char*> unset;
};
HANDLE StartProcess(const std::vector<CString>& argv, const ProcessSetup& setup, DWORD* processId = nullptr);

// STILL_ACTIVE while the process runs; its exit status when it ended, 128 + the signal number when
// a signal ended it, 0xFFFFFFFF when its status was lost (another waiter reaped it). FALSE for a
// handle that is not a process handle.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
