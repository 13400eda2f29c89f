#include "service/mobile/ConverterProcess.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "commonlibcpp/base/ErrorText.h"
#include "platform/Process.h"
#include "platform/WinError.h"
#include "service/mobile/ConverterConfinement.h"

extern char** environ;

namespace {

CString ErrnoText(int code) { return GetErrorText(Win32ErrorFromErrno(code)); }

DWORD StatusCode(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  return 128u + static_cast<DWORD>(WTERMSIG(status));
}

const char* StepText(int step) {
  switch (step) {
    case kNetwork:
      return "no network namespace";
    case kAccount:
      return "unable to take the converter's account";
    case kFolder:
      return "unable to enter the folder";
    case kFiles:
      return "unable to seal the converter's files";
    case kLimits:
      return "unable to set the converter's limits";
    default:
      return "unable to start";
  }
}

// Everything the child needs, prepared before the fork: the child of a threaded service calls only
// system calls.
struct ChildPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  BOOL confined;
  ConverterConfinement confinement;  // its folder is an unconfined program's working folder too
  pid_t parent;
  sigset_t mask;  // the service thread's, which the program gets
  int report;
};

[[noreturn]] void Fail(const ChildPlan& plan, int step) {
  int codes[2] = {step, errno};
  ssize_t ignored = write(plan.report, codes, sizeof codes);
  (void)ignored;
  _exit(127);
}

[[noreturn]] void RunProgram(const ChildPlan& plan) {
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
  }
  // Every other descriptor of the service ends at the exec (the report's too, which tells the service
  // that the exec happened).
  syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
  sigprocmask(SIG_SETMASK, &plan.mask, nullptr);
  const char* folder = plan.confinement.folder;
  if (folder && *folder && chdir(folder) != 0) Fail(plan, kFolder);
  execve(plan.program, plan.argv, plan.envp);
  Fail(plan, kStart);
}

// Waits for the child, reaping every other child meanwhile (the namespace's first process is the
// parent of the orphans); the child's status.
int WaitForChild(pid_t child) {
  int status = 127 << 8;
  for (;;) {
    int got = 0;
    pid_t done = waitpid(-1, &got, 0);
    if (done == child) return got;
    if (done < 0 && errno != EINTR) return status;
  }
}

// The first process of the namespaces: it never runs the converter's code (which could clear its
// parent-death signal), only waits for its child, the converter, and ends with it. Its parent is
// outside its PID namespace (getppid() is 0): the parent's pidfd tells whether it ended before the
// signal was set.
[[noreturn]] void RunFirstInside(const ChildPlan& plan, int parentFd) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  pollfd parent{parentFd, POLLIN, 0};
  if (parentFd < 0 || poll(&parent, 1, 0) != 0) _exit(127);
  close(parentFd);
  ConverterStep step = SealConverterNamespace(plan.confinement);
  if (step != kConverterReady) Fail(plan, step);
  pid_t converter = fork();
  if (converter < 0) Fail(plan, kStart);
  if (converter == 0) {
    step = ConfineConverter(plan.confinement);
    if (step != kConverterReady) Fail(plan, step);
    RunProgram(plan);
  }
  close(plan.report);
  _exit(static_cast<int>(StatusCode(WaitForChild(converter))));
}

// Outside the conversion's namespaces, the child waits for the first process inside and ends with
// its status; when that process ends, every process of the conversion has ended. The service's
// SIGTERM (at the time limit) has it kill that process by its pid, which stays its own until reaped.
[[noreturn]] void RunConfined(const ChildPlan& plan) {
  ConverterStep step = EnterConverterNamespaces(plan.confinement);
  if (step != kConverterReady) Fail(plan, step);
  sigset_t waited;
  sigemptyset(&waited);
  sigaddset(&waited, SIGTERM);
  sigaddset(&waited, SIGCHLD);
  sigprocmask(SIG_BLOCK, &waited, nullptr);
  int self = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
  if (self < 0) Fail(plan, kStart);
  pid_t inside = fork();
  if (inside < 0) Fail(plan, kStart);
  if (inside == 0) RunFirstInside(plan, self);
  close(plan.report);
  int status = 127 << 8;
  for (int signal = 0; sigwait(&waited, &signal) == 0;) {
    if (signal == SIGTERM) kill(inside, SIGKILL);
    pid_t done = waitpid(inside, &status, signal == SIGTERM ? 0 : WNOHANG);
    if (done == inside || (done < 0 && errno != EINTR)) break;
  }
  _exit(static_cast<int>(StatusCode(status)));
}

// The service's connections and files are none of the children's to hold while a conversion runs: a
// peer whose connection the service closed would wait for the conversion's end.
void CloseServiceDescriptors(int kept) {
  if (kept > 3) syscall(SYS_close_range, 3u, static_cast<unsigned>(kept - 1), 0u);
  syscall(SYS_close_range, static_cast<unsigned>(kept + 1), ~0u, 0u);
}

// The child ends with the service's thread that started it; a getppid() other than that thread's
// process means it ended before the signal was set.
[[noreturn]] void RunChild(const ChildPlan& plan) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != plan.parent) _exit(127);
  CloseServiceDescriptors(plan.report);
  setpgid(0, 0);
  if (plan.confined) RunConfined(plan);
  RunProgram(plan);
}

// The program's path: as given when it holds a '/', else the first executable of that name on PATH.
CString FindProgram(const CString& name) {
  if (name.Find('/') >= 0) return name;
  const char* path = std::getenv("PATH");
  CString folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (int start = 0; start <= folders.GetLength();) {
    int end = folders.Find(':', start);
    if (end < 0) end = folders.GetLength();
    CString candidate = folders.Mid(start, end - start) + "/" + name;
    if (end > start && access(candidate, X_OK) == 0) return candidate;
    start = end + 1;
  }
  return name;
}

// A confined converter's environment: none of the service's variables but PATH; its home and
// temporary folder are the folder it works in.
std::vector<CString> ConfinedEnvironment(const CString& folder) {
  const char* path = std::getenv("PATH");
  return {CString("PATH=") + (path ? path : "/usr/local/bin:/usr/bin:/bin"), "HOME=" + folder, "TMPDIR=" + folder,
          "LANG=C.UTF-8"};
}

std::vector<char*> Pointers(const std::vector<CString>& texts) {
  std::vector<char*> pointers;
  for (const CString& text : texts) pointers.push_back(const_cast<char*>(text.GetString()));
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the child; FALSE with the error text when it could not reach its exec.
BOOL StartChild(ChildPlan& plan, pid_t& child, CString& error) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = ErrnoText(errno);
    return FALSE;
  }
  plan.report = report[1];
  plan.parent = getpid();
  // SIGTERM waits in the child until it waits for it.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ending, &plan.mask);
  child = fork();
  if (child == 0) RunChild(plan);
  int forkError = errno;
  pthread_sigmask(SIG_SETMASK, &plan.mask, nullptr);
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    error = ErrnoText(forkError);
    return FALSE;
  }
  setpgid(child, child);
  int codes[2] = {0, 0};
  ssize_t got;
  do {
    got = read(report[0], codes, sizeof codes);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got <= 0) return TRUE;
  int status = 0;
  waitpid(child, &status, 0);
  error = codes[0] == kStart ? ErrnoText(codes[1])
                             : FormatString("%s: %s", StepText(codes[0]), ErrnoText(codes[1]).GetString());
  return FALSE;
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

BOOL RunConverterProcess(const std::vector<CString>& argv, const CString& folder, UINT limitSeconds, BOOL confined,
                         DWORD& exitCode, CString& error) {
  if (argv.empty()) {
    error = "no program";
    return FALSE;
  }
  CString program = FindProgram(argv[0]);
  std::vector<char*> args = Pointers(argv);
  std::vector<CString> environment = confined ? ConfinedEnvironment(folder) : std::vector<CString>{};
  std::vector<char*> envp = Pointers(environment);
  ConverterAccount account = confined ? GetConverterAccount() : ConverterAccount{0, 0, FALSE};
  CString uidMap = FormatString("%u %u 1", account.uid, account.uid);
  CString gidMap = FormatString("%u %u 1", account.gid, account.gid);
  if (account.switched && account.uid == 0) {
    error = "no converter's account was taken";
    return FALSE;
  }
  ChildPlan plan{program, args.data(), confined ? envp.data() : environ, confined,
                 ConverterConfinement{folder, account, uidMap, gidMap}, 0, {}, -1};
  pid_t child = 0;
  if (!StartChild(plan, child, error)) return FALSE;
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
      // A confined run's child returns once every process of the conversion has ended.
      kill(confined ? child : -child, confined ? SIGTERM : SIGKILL);
      waitpid(child, &status, 0);
      error = FormatString("killed after %u seconds", limitSeconds);
      return FALSE;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Children an unconfined program left behind go with its group (a confined one's went with its
  // PID namespace).
  kill(-child, SIGKILL);
  exitCode = StatusCode(status);
  return TRUE;
}
