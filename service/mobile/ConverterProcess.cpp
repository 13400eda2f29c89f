#include "service/mobile/ConverterProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "commonlibcpp/base/ErrorText.h"
#include "platform/Process.h"
#include "platform/WinError.h"

extern char** environ;

namespace {

CString ErrnoText(int code) { return GetErrorText(Win32ErrorFromErrno(code)); }

DWORD StatusCode(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  return 128u + static_cast<DWORD>(WTERMSIG(status));
}

}  // namespace

std::vector<CString> SplitConverterOptions(const CString& options) {
  std::vector<CString> items = CommandLineToArgv(FormatString("x %s", options.GetString()));
  if (!items.empty()) items.erase(items.begin());
  return items;
}

CString DescribeCommand(const std::vector<CString>& argv) {
  CString text;
  for (const CString& argument : argv) {
    if (!text.IsEmpty()) text += " ";
    text += argument.Find(' ') >= 0 ? "\"" + argument + "\"" : argument;
  }
  return text;
}

BOOL RunConverterProcess(const std::vector<CString>& argv, const CString& folder, UINT limitSeconds, DWORD& exitCode,
                         CString& error) {
  if (argv.empty()) {
    error = "no program";
    return FALSE;
  }
  std::vector<char*> args;
  for (const CString& argument : argv) args.push_back(const_cast<char*>(argument.GetString()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!folder.IsEmpty()) posix_spawn_file_actions_addchdir_np(&actions, folder);
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  pid_t child = 0;
  int started = posix_spawnp(&child, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (started != 0) {
    error = ErrnoText(started);
    return FALSE;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) {
      error = ErrnoText(errno);
      return FALSE;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      error = FormatString("killed after %u seconds", limitSeconds);
      return FALSE;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Children the converter left behind go with its group.
  kill(-child, SIGKILL);
  exitCode = StatusCode(status);
  return TRUE;
}
