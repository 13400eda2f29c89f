/*
 * Starts child programs with posix_spawnp and wraps the pid in a handle that can be waited on and
 * asked for an exit status. The handle collects its child through waitpid and keeps the status,
 * because the system forgets an ended child once it is reaped. When a handle is closed first, its
 * pid moves to a shared, locked list that the next StartProcess goes through. Beside this, one
 * helper filters the environment for the child and another splits a command line into an argument
 * vector.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/Deadline.h"
#include "platform/Handle.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"

extern char** environ;

namespace {

// Children whose handle was closed before they ended: reaped at the next start, so that a program
// that starts many detached children leaves no lasting zombies.
std::mutex g_orphansLock;
std::vector<pid_t> g_orphans;

void ReapOrphans() {
  std::lock_guard<std::mutex> lock(g_orphansLock);
  // waitpid gives 0 only for a child that still runs; an ended one, or one that is no longer ours
  // (-1), leaves the list.
  std::erase_if(g_orphans, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

class ProcessHandle : public HandleObject {
 public:
  explicit ProcessHandle(pid_t pid) : m_pid(pid) {}
  ~ProcessHandle() override {
    // One last try that does not block: closing a handle neither waits for the child nor ends it.
    if (m_ended || Reap(WNOHANG)) return;
    std::lock_guard<std::mutex> lock(g_orphansLock);
    g_orphans.push_back(m_pid);
  }

  bool Wait(DWORD milliseconds) override {
    if (m_ended) return true;
    if (milliseconds == INFINITE) return Reap(0);
    CDeadline deadline(milliseconds);
    // The first try comes before the deadline check, so a wait of 0 milliseconds still notices a
    // child that has ended.
    while (!Reap(WNOHANG)) {
      if (deadline.HasPassed()) return false;
      Sleep(5);
    }
    return true;
  }

  DWORD ExitCode() {
    if (!m_ended && !Reap(WNOHANG)) return STILL_ACTIVE;
    if (!m_statusKnown) return 0xFFFFFFFFu;
    // An exit status is at most 255, so it cannot be mistaken for STILL_ACTIVE (259). A child
    // ended by SIGTERM (15) gives 128 + 15 = 143.
    if (WIFEXITED(m_status)) return static_cast<DWORD>(WEXITSTATUS(m_status));
    return WIFSIGNALED(m_status) ? 128u + static_cast<DWORD>(WTERMSIG(m_status)) : 0xFFFFFFFFu;
  }

 private:
  // True once the process has ended and its status is kept.
  bool Reap(int options) {
    pid_t done;
    do {
      done = waitpid(m_pid, &m_status, options);
    } while (done < 0 && errno == EINTR);
    // ECHILD: someone else reaped it (SIGCHLD ignored, or waitpid(-1) elsewhere); its status is lost.
    m_statusKnown = done == m_pid;
    // With WNOHANG a running child gives 0, which leaves both flags false, so a later call tries
    // again.
    m_ended = m_statusKnown || (done < 0 && errno == ECHILD);
    return m_ended;
  }

  pid_t m_pid;
  int m_status = 0;
  // Once set, waitpid is not called again: the system may have given the pid to another child.
  bool m_ended = false;
  bool m_statusKnown = false;
};

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

}  // namespace

std::vector<char*> EnvironmentWithout(const std::vector<const char*>& unset) {
  std::vector<char*> env;
  for (char** item = environ; *item; ++item) {
    bool dropped = false;
    for (const char* name : unset) {
      size_t length = strlen(name);
      // The '=' test keeps longer names: "LANG" drops LANG=C but not LANGUAGE=de. The kept entries
      // point into environ itself and are not copies.
      dropped = dropped || (strncmp(*item, name, length) == 0 && (*item)[length] == '=');
    }
    if (!dropped) env.push_back(*item);
  }
  env.push_back(nullptr);
  return env;
}

std::vector<CString> CommandLineToArgv(const char* commandLine) {
  std::vector<CString> args;
  std::string text = commandLine ? commandLine : "";
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  // A null or blank line gives no arguments, which StartProcess refuses with ERROR_FILE_NOT_FOUND.
  if (at == text.size()) return args;
  // The program name: quotes only group.
  std::string program;
  bool quoted = false;
  for (; at < text.size() && (quoted || !IsBlank(text[at])); ++at) {
    if (text[at] == '"') quoted = !quoted;
    else program += text[at];
  }
  args.emplace_back(program);
  for (;;) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at == text.size()) return args;
    std::string arg;
    quoted = false;
    while (at < text.size() && (quoted || !IsBlank(text[at]))) {
      size_t slashes = 0;
      while (at < text.size() && text[at] == '\\') ++slashes, ++at;
      if (at < text.size() && text[at] == '"') {
        // Three backslashes and a quote give 3 / 2 = 1 backslash and, as 3 is odd, a literal
        // quote.
        arg.append(slashes / 2, '\\');
        if (slashes % 2) {
          arg += '"';
        } else if (quoted && at + 1 < text.size() && text[at + 1] == '"') {
          // Quoting stays on: "a""b" is the one argument a"b.
          arg += '"';
          ++at;
        } else {
          quoted = !quoted;
        }
        ++at;
      } else {
        arg.append(slashes, '\\');
        // Takes one ordinary character; an unquoted blank is left for the loop condition, which
        // ends the argument there.
        if (at < text.size() && (quoted || !IsBlank(text[at]))) arg += text[at++];
      }
    }
    // Added even when empty, so "" passes an empty argument.
    args.emplace_back(arg);
  }
}

HANDLE StartProcess(const std::vector<CString>& argv, const char* workingFolder, DWORD* processId) {
  return StartProcess(argv, ProcessSetup{workingFolder, -1, {}}, processId);
}

HANDLE StartProcess(const std::vector<CString>& argv, const ProcessSetup& setup, DWORD* processId) {
  ReapOrphans();
  if (argv.empty() || argv[0].IsEmpty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::vector<char*> args;
  for (const CString& arg : argv) args.push_back(const_cast<char*>(arg.GetString()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (setup.output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, setup.output, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // File actions run in the order they were added. This one must follow the dup2, whose source it
  // closes when that is 3 or higher.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (setup.workingFolder && *setup.workingFolder) posix_spawn_file_actions_addchdir_np(&actions, setup.workingFolder);
  // A child starts with no signal blocked and the stop signals at their defaults, whatever the caller
  // blocks or ignores (the service blocks SIGTERM for its watcher thread): else SIGTERM could not end it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  std::vector<char*> env = EnvironmentWithout(setup.unset);
  // The error number is the return value; errno is not used for it.
  int err = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), env.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    SetLastError(Win32ErrorFromErrno(err));
    return nullptr;
  }
  if (processId) *processId = static_cast<DWORD>(pid);
  return new ProcessHandle(pid);
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  // The cast reads the object to tell a process from other handle types, so the handle must still
  // be open.
  auto* handle = process && process != INVALID_HANDLE_VALUE
                     ? dynamic_cast<ProcessHandle*>(static_cast<HandleObject*>(process))
                     : nullptr;
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = handle->ExitCode();
  return TRUE;
}
