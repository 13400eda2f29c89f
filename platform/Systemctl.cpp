#include "platform/Systemctl.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Handle.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "platform/WinError.h"

namespace {

BOOL Fail(LONG status) {
  SetLastError(static_cast<DWORD>(status));
  return FALSE;
}

}  // namespace

int Systemctl(std::vector<CString> arguments) {
  arguments.insert(arguments.begin(), "systemctl");
  HANDLE process = StartProcess(arguments, nullptr);
  if (!process) return -1;
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return static_cast<int>(code);
}

CString SystemctlOutput(const std::vector<CString>& arguments) {
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return "";
  pid_t child = fork();
  if (child == 0) {
    dup2(output[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    std::vector<char*> argv{const_cast<char*>("systemctl")};
    for (const CString& argument : arguments) argv.push_back(const_cast<char*>(argument.GetString()));
    argv.push_back(nullptr);
    execvp("systemctl", argv.data());
    _exit(127);
  }
  close(output[1]);
  std::string text;
  char buffer[4096];
  ssize_t count = 0;
  while (child > 0 && (count = read(output[0], buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(count));
  close(output[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return CString(text.c_str());
}

CString SystemdUnitFolder() { return TrovanelRootPath("etc/systemd/system"); }

CString ReadTextFile(const CString& path) {
  std::ifstream in(path.GetString());
  std::stringstream text;
  text << in.rdbuf();
  return CString(text.str().c_str());
}

BOOL WriteTextFile(const CString& path, const CString& text) {
  CString temporary = path + ".new";
  {
    std::ofstream out(temporary.GetString(), std::ios::trunc);
    out << text.GetString();
    if (!out.flush()) return Fail(ERROR_WRITE_FAULT);
  }
  if (rename(temporary, path) != 0) return Fail(static_cast<LONG>(Win32ErrorFromErrno(errno)));
  return TRUE;
}
