/*
 * Starts a local executable directly, or hands any other file or address to xdg-open, and returns
 * the outcome as a number cast to HINSTANCE. ShellExecute first refuses what it cannot open, then
 * builds one argument list for either path, so StartProcess and the error mapping are shared.
 */
#include "platform/Shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "platform/Handle.h"
#include "platform/Process.h"
#include "platform/WinError.h"

namespace {

HINSTANCE Result(INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); }

HINSTANCE Refuse(INT_PTR code, DWORD error) {
  SetLastError(error);
  return Result(code);
}

// "https://...", "mailto:..." and the like: a scheme of two or more characters before the colon, so
// that a drive-like "C:" is not taken for one.
bool IsAddress(const char* file) {
  const char* colon = strchr(file, ':');
  if (!colon || colon - file < 2 || !isalpha(static_cast<unsigned char>(file[0]))) return false;
  for (const char* c = file; c < colon; ++c) {
    if (!isalnum(static_cast<unsigned char>(*c)) && *c != '+' && *c != '-' && *c != '.') return false;
  }
  return true;
}

}  // namespace

HINSTANCE ShellExecute(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int) {
  if (verb && strcmp(verb, "open") != 0) return Refuse(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
  if (!file || !*file) return Refuse(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
  struct stat status {};
  // A text with a slash counts as local even when nothing is there, so it is refused below instead
  // of reaching xdg-open; a bare name is local only if it exists.
  bool local = !IsAddress(file) && (strchr(file, '/') != nullptr || stat(file, &status) == 0);
  if (local && stat(file, &status) != 0) return Refuse(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
  std::vector<CString> argv;
  if (local && S_ISREG(status.st_mode) && access(file, X_OK) == 0) {
    argv.push_back(file);
    for (const CString& argument : CommandLineToArgv(parameters ? parameters : "")) argv.push_back(argument);
  } else {
    argv = {"xdg-open", file};
  }
  HANDLE process = StartProcess(argv, directory);
  if (!process) {
    DWORD error = GetLastError();
    // When xdg-open itself cannot start, no opener exists, which is another error than a missing
    // file.
    return Refuse(error == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : argv[0] == "xdg-open" ? SE_ERR_NOASSOC : SE_ERR_FNF,
                  error);
  }
  CloseHandle(process);
  return Result(42);
}
