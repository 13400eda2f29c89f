#include "platform/Systemctl.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "platform/Handle.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "platform/WinError.h"

namespace {

BOOL Fail(LONG status) {
  SetLastError(static_cast<DWORD>(status));
  return FALSE;
}

// systemd takes what a service's child sends to the service's notify socket as the service's own, and
// logs it as refused from any pid but the main one: systemctl goes without NOTIFY_SOCKET. Its output to
// output, when given.
HANDLE StartSystemctl(std::vector<CString> arguments, int output) {
  arguments.insert(arguments.begin(), "systemctl");
  return StartProcess(arguments, ProcessSetup{nullptr, output, {"NOTIFY_SOCKET"}});
}

DWORD WaitForExit(HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

}  // namespace

int Systemctl(std::vector<CString> arguments) {
  HANDLE process = StartSystemctl(std::move(arguments), -1);
  return process ? static_cast<int>(WaitForExit(process)) : -1;
}

CString SystemctlOutput(const std::vector<CString>& arguments) {
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return "";
  HANDLE process = StartSystemctl(arguments, output[1]);
  close(output[1]);
  std::string text;
  char buffer[4096];
  ssize_t count = 0;
  while (process && (count = read(output[0], buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(count));
  close(output[0]);
  if (process) WaitForExit(process);
  return CString(text.c_str());
}

void ResetFailedUnits(const std::vector<CString>& units) {
  if (units.empty()) return;
  std::vector<CString> list{"list-units", "--all", "--state=failed", "--plain", "--no-legend", "--full"};
  list.insert(list.end(), units.begin(), units.end());
  std::vector<CString> failed{"reset-failed"};
  std::istringstream lines(SystemctlOutput(list).GetString());
  for (std::string line; std::getline(lines, line);) {
    // A failed unit's line may begin with a mark (a circle, or "*" outside UTF-8).
    std::istringstream fields(line);
    for (std::string field; fields >> field;) {
      if (std::find(units.begin(), units.end(), CString(field.c_str())) == units.end()) continue;
      failed.emplace_back(field.c_str());
      break;
    }
  }
  if (failed.size() > 1) Systemctl(failed);
}

CString SystemdUnitFolder() { return TrovanelRootPath("etc/systemd/system"); }

CString ReadTextFile(const CString& path) {
  std::ifstream in(path.GetString());
  std::stringstream text;
  text << in.rdbuf();
  return CString(text.str().c_str());
}

BOOL WriteTextFile(const CString& path, const CString& text) {
  // A name of this writer's own: two processes may write one file at once (a service and its starter
  // both write its pid file), and with a shared one the later rename finds nothing and fails.
  static std::atomic<unsigned> written{0};
  CString temporary = FormatString("%s.new.%ld.%u", path.GetString(), static_cast<long>(getpid()), written++);
  {
    std::ofstream out(temporary.GetString(), std::ios::trunc);
    out << text.GetString();
    if (!out.flush()) {
      unlink(temporary);
      return Fail(ERROR_WRITE_FAULT);
    }
  }
  if (rename(temporary, path) != 0) {
    int error = errno;
    unlink(temporary);
    return Fail(static_cast<LONG>(Win32ErrorFromErrno(error)));
  }
  return TRUE;
}
