// The run lock of a service: who holds it is read from the lock, only the root's owner takes it, and no
// other account can hold it or keep a run out. Run alone (a serial test): another account's many locks,
// which some of these tests take, make the kernel's lock list too long for any test beside them that
// names a flock's holder from it.
#include "platform/ServiceInstanceLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/WinError.h"
#include "platform/tests/OtherAccount.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/WaitUntil.h"

namespace {

const char kName[] = "TrovanelSvc";

// A child process that runs body and, when it gives 0, waits until it is killed, or executes the program
// when one is given (its file, then its arguments from the first), which keeps the descriptors body
// opened; the child's pid once body is done and the program runs, or -1 with its exit status when body
// failed.
class Holder {
 public:
  explicit Holder(const std::function<int()>& body, const std::vector<std::string>& program = {}) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      close(ready[0]);
      char result = static_cast<char>(body());
      (void)!write(ready[1], &result, 1);
      if (result == 0 && !program.empty()) Execute(program);
      if (result == 0) pause();
      _exit(result);
    }
    close(ready[1]);
    char result = 1;
    if (read(ready[0], &result, 1) != 1 || result != 0) End();
    // The pipe ends when the program runs.
    if (m_pid > 0 && !program.empty() && read(ready[0], &result, 1) != 0) End();
    close(ready[0]);
  }
  ~Holder() { End(); }
  pid_t Pid() const { return m_pid; }
  void End() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  static void Execute(const std::vector<std::string>& program) {
    std::vector<char*> argv;
    for (size_t a = 1; a < program.size(); ++a) argv.push_back(const_cast<char*>(program[a].c_str()));
    argv.push_back(nullptr);
    execv(program[0].c_str(), argv.data());
    _exit(127);
  }

  pid_t m_pid = -1;
};

// The previous release's program as /proc shows a run of it (its command line names the service), made
// undumpable at once: then only a reader that may trace any process reads its descriptors.
const std::vector<std::string> kUndumpableService = {
    "/usr/bin/python3", "/opt/trovanel/bin/TrovanelSvc", "-c",
    "import ctypes, signal; ctypes.CDLL(None).prctl(4, 0, 0, 0, 0); signal.pause()"};

// The process of an account other than root made itself undumpable: the kernel gives the folder of its
// descriptors to root.
bool Undumpable(pid_t pid) {
  struct stat folder{};
  return stat(("/proc/" + std::to_string(pid) + "/fd").c_str(), &folder) == 0 && folder.st_uid == 0;
}

int TakeLock(BOOL foreground) {
  ServiceInstance holder;
  return LockServiceInstance(kName, foreground, holder) ? 0 : static_cast<int>(GetLastError() % 250 + 1);
}

// A run in a child, made ready by prepare when given: 0 when it is refused as a second run naming the
// holder (or none, for a holder that only the list of locks names: one read of it misses a line while
// other processes drop their locks).
int RefusedNaming(pid_t holder, bool mayBeUnnamed = false, const std::function<bool()>& prepare = nullptr) {
  return InChild([holder, mayBeUnnamed, prepare] {
    ServiceInstance named;
    if (prepare && !prepare()) return 3;
    if (LockServiceInstance(kName, FALSE, named) || GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) return 1;
    return named.pid == holder || (mayBeUnnamed && named.pid == -1) ? 0 : 2;
  });
}

// A run of the previous release: the lock file made with the mode when missing, held by flock alone; 0
// once held.
int FlockAlone(const std::string& path, mode_t mode) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  int fd = open(path.c_str(), O_RDWR | O_CREAT, mode);
  return fd >= 0 && fchmod(fd, mode) == 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
}

// Another account's locks of a file it may read: a flock (LOCK_SH or LOCK_EX) and a lock for reading of the
// whole file; 0 once held.
int ReadersLocks(const std::string& path, int how) {
  int fd = open(path.c_str(), O_RDONLY);
  struct flock reading{};
  reading.l_type = F_RDLCK;
  reading.l_whence = SEEK_SET;
  return fd >= 0 && flock(fd, how | LOCK_NB) == 0 && fcntl(fd, F_SETLK, &reading) == 0 ? 0 : 2;
}

// Pins the calling process to the first processor it may run on. The kernel lists each processor's locks
// newest first, so of processes pinned so, the locks taken last come first in /proc/locks.
bool PinToFirstProcessor() {
  cpu_set_t allowed, one;
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return false;
  int cpu = 0;
  while (!CPU_ISSET(cpu, &allowed)) ++cpu;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return sched_setaffinity(0, sizeof(one), &one) == 0;
}

// Drops the capability to read the descriptors of processes more privileged than the caller, so that
// the kernel refuses it those of a root process that kept it.
bool DropPtrace() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  data[CAP_SYS_PTRACE / 32].effective &= ~(1u << (CAP_SYS_PTRACE % 32));
  data[CAP_SYS_PTRACE / 32].permitted &= ~(1u << (CAP_SYS_PTRACE % 32));
  return syscall(SYS_capset, &header, data) == 0;
}

class ServiceInstanceLockTest : public ::testing::Test {
 protected:
  std::string LockPath() const { return m_root / "run/trovanel/TrovanelSvc.lock"; }
  // The lock file as the previous release's service left it, 0644, in a root opened to other accounts.
  void LeaveEarlierLockFile() {
    chmod(m_root.Path().c_str(), 0755);
    std::filesystem::remove_all(m_root / "run");
    std::filesystem::create_directories(m_root / "run/trovanel");
    std::ofstream(LockPath()) << "1 service\n";
    chmod(LockPath().c_str(), 0644);
  }
  // A folder of nobody's, in the root opened to other accounts.
  std::string StrangersFolder() {
    chmod(m_root.Path().c_str(), 0755);
    std::string own = m_root / "stranger";
    EXPECT_EQ(mkdir(own.c_str(), 0700), 0);
    EXPECT_EQ(chown(own.c_str(), kNobody, kNobody), 0);
    return own;
  }
  TempRoot m_root;
};

// The holder is the process that holds the lock, whatever text the file holds: a pid written there by a
// run that has ended is never named.
TEST_F(ServiceInstanceLockTest, TheHolderIsReadFromTheLockNeverFromAStaleText) {
  EXPECT_EQ(QueryServiceInstance(kName).pid, 0);
  Holder first([] { return TakeLock(TRUE); });
  ASSERT_GT(first.Pid(), 0);
  std::ofstream(LockPath()) << "99999 foreground\n";
  ServiceInstance held = QueryServiceInstance(kName);
  EXPECT_EQ(held.pid, first.Pid());
  EXPECT_TRUE(held.foreground);
  EXPECT_EQ(std::string(GetForegroundRunText(kName).GetString()),
            "TrovanelSvc runs in the foreground (pid " + std::to_string(first.Pid()) +
                "): it stops with ESC or Ctrl-C in its terminal");
  EXPECT_EQ(RefusedNaming(first.Pid()), 0);
  first.End();
  // Its text stays behind; nobody holds the lock.
  EXPECT_EQ(QueryServiceInstance(kName).pid, 0);
  EXPECT_EQ(GetForegroundRunText(kName).GetLength(), 0);

  Holder service([] { return TakeLock(FALSE); });
  ASSERT_GT(service.Pid(), 0);
  held = QueryServiceInstance(kName);
  EXPECT_EQ(held.pid, service.Pid());
  EXPECT_FALSE(held.foreground);
  EXPECT_EQ(GetForegroundRunText(kName).GetLength(), 0);
}

// The attack: another account opened the lock file while others could (0644, as an earlier version made
// it) and waits in flock and in a lock for reading. The next run replaces the file, holds the lock and
// the account holds nothing that counts.
TEST_F(ServiceInstanceLockTest, AnotherAccountsDescriptorOfAnEarlierLockFileKeepsNoRunOut) {
  LeaveEarlierLockFile();
  std::string path = LockPath();
  Holder stranger([path] { return BecomeNobody() ? ReadersLocks(path, LOCK_EX) : 1; });
  ASSERT_GT(stranger.Pid(), 0) << "the stranger could not take its locks";

  Holder run([] { return TakeLock(FALSE); });
  ASSERT_GT(run.Pid(), 0) << "the stranger kept the run out";
  EXPECT_EQ(QueryServiceInstance(kName).pid, run.Pid());
  struct stat file{};
  ASSERT_EQ(stat(LockPath().c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 07777, 0600u);
  EXPECT_EQ(file.st_uid, 0u);
  // The file as it is now: no other account opens it.
  EXPECT_EQ(InChild([path] { return BecomeNobody() && open(path.c_str(), O_RDONLY) < 0 && errno == EACCES ? 0 : 1; }), 0);
}

// A run of either release keeps a new one out and its lock file in place: this release's fcntl lock
// (which takes flock too), and the flock alone of the previous release, whose service left the file
// 0644. The holder is named as a run that the control manager cannot stop.
TEST_F(ServiceInstanceLockTest, ARunOfEitherReleaseKeepsANewOneOutAndItsFileInPlace) {
  struct {
    const char* kind;
    mode_t mode;  // 0: this release's own run
  } kinds[] = {
      {"this release's run", 0},
      {"the previous release's run in the foreground", 0600},
      {"the previous release's service", 0644},
  };
  std::string path = LockPath();
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    std::filesystem::remove_all(m_root / "run");
    mode_t mode = k.mode;
    Holder run([path, mode] { return mode == 0 ? TakeLock(TRUE) : FlockAlone(path, mode); });
    ASSERT_GT(run.Pid(), 0);
    struct stat before{}, after{};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    pid_t pid = run.Pid();
    EXPECT_EQ(RefusedNaming(pid, mode != 0), 0);
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the held file was replaced";
    EXPECT_EQ(InChild([path] {
                int fd = open(path.c_str(), O_RDONLY);
                return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1;
              }),
              0)
        << "a run of the previous release would not be kept out";
    std::string text = GetForegroundRunText(kName).GetString();
    std::string named = "TrovanelSvc runs in the foreground (pid " + std::to_string(pid) + ")";
    EXPECT_EQ(text, (mode == 0 || text.find("(pid") != std::string::npos ? named : "TrovanelSvc runs in the foreground") +
                        ": it stops with ESC or Ctrl-C in its terminal");
    run.End();
    EXPECT_EQ(InChild([] { return TakeLock(FALSE); }), 0);
  }
}

// The first child process listed of the process, 0 when none is.
pid_t ChildOf(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  pid_t child = 0;
  children >> child;
  return child;
}

// The process lists no descriptor in its own folder of /proc.
bool ListsNoDescriptor(pid_t pid) {
  std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  return std::filesystem::is_empty(folder, error) && !error;
}

// Forks the process that runs take, which takes the lock: it holds it (until the caller ends), or, when the
// taker ends, forks the holder and ends, the holder adopted by the caller (made a subreaper so), and ended
// with it. 0 once the holder holds the lock.
int ForkHolding(const std::function<int()>& take, bool takerEnds) {
  int ready[2];
  if (pipe(ready) != 0 || (takerEnds && prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)) return 6;
  pid_t caller = getpid();
  pid_t taker = fork();
  if (taker == 0) {
    char result = static_cast<char>(take());
    if (result == 0 && takerEnds && fork() != 0) _exit(0);
    // The caller's death signal, set once the caller is the parent: it is cleared when the parent ends.
    bool adopted = !takerEnds || WaitUntil([caller] { return getppid() == caller; });
    if (result == 0 && (!adopted || prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || (takerEnds && getppid() != caller))) {
      result = 7;
    }
    (void)!write(ready[1], &result, 1);
    if (result == 0) {
      for (;;) pause();
    }
    _exit(result);
  }
  close(ready[1]);
  char result = 8;
  if (taker < 0 || read(ready[0], &result, 1) != 1) result = 8;
  close(ready[0]);
  if (taker > 0 && takerEnds) waitpid(taker, nullptr, 0);
  return result;
}

// Ends the calling thread alone: a signal sent to the first thread ends it while the others live.
void EndThisThread(int) { syscall(SYS_exit, 0); }

// How a run's process holds its flock.
enum class Holding {
  kWorkerTook,         // a worker thread took it; the first thread lives
  kOwnPidNamespace,    // the run is the first process of a pid namespace of its own
  kChildOfEndedTaker,  // the run's first process took it, forked and ended; its child holds it
  kFirstThreadEnded,   // the run's first thread took it and ended; a worker thread lives
};

// Takes the lock (take) in the Holder's child as holding says: 0 once held so.
int HoldAs(Holding holding, const std::function<int()>& take) {
  switch (holding) {
    case Holding::kWorkerTook: {
      int taken = 1;
      std::thread worker([&] { taken = take(); });
      worker.join();
      return taken;
    }
    case Holding::kOwnPidNamespace:
      return unshare(CLONE_NEWPID) == 0 ? ForkHolding(take, false) : 9;
    case Holding::kChildOfEndedTaker:
      return ForkHolding(take, true);
    case Holding::kFirstThreadEnded:
      if (take() != 0 || signal(SIGUSR1, EndThisThread) == SIG_ERR) return 1;
      std::thread([] {
        for (;;) pause();
      }).detach();
      return 0;
  }
  return 1;
}

// A run keeps a new one out and its file in place whichever of its processes or threads holds the flock,
// and the holder is named: one that a worker thread took, a run in a pid namespace of its own (named by
// its pid here), a child that the run's first process forked before it ended (the flock's taker then
// ended: this release's run, whose fcntl lock ended with it, and the previous release's service, on the
// file it left 0644, which another account may read but only the owner write), the run whose first thread
// ended while a worker thread lives (its own folder of /proc lists no descriptor then).
TEST_F(ServiceInstanceLockTest, ARunKeepsANewOneOutWhicheverOfItsProcessesOrThreadsHoldsTheFlock) {
  std::string path = LockPath();
  auto service = [path] { return FlockAlone(path, 0644); };
  struct {
    const char* kind;
    Holding holding;
    std::function<int()> take;
  } runs[] = {
      {"the previous release's service, a worker thread took the flock", Holding::kWorkerTook, service},
      {"the previous release's service in a pid namespace of its own", Holding::kOwnPidNamespace, service},
      {"the previous release's service, its child holding, the taker ended", Holding::kChildOfEndedTaker, service},
      {"this release's run, its child holding, the taker ended", Holding::kChildOfEndedTaker,
       [] { return TakeLock(FALSE); }},
      {"the previous release's service, its first thread ended", Holding::kFirstThreadEnded, service},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.kind);
    LeaveEarlierLockFile();
    Holding holding = r.holding;
    auto take = r.take;
    Holder run([holding, take] { return HoldAs(holding, take); });
    ASSERT_GT(run.Pid(), 0);
    pid_t holder = run.Pid();
    if (holding == Holding::kOwnPidNamespace || holding == Holding::kChildOfEndedTaker) holder = ChildOf(run.Pid());
    if (holding == Holding::kFirstThreadEnded) {
      ASSERT_EQ(syscall(SYS_tgkill, run.Pid(), run.Pid(), SIGUSR1), 0);
      ASSERT_TRUE(WaitUntil([&] { return ListsNoDescriptor(run.Pid()); })) << "the first thread did not end";
    }
    ASSERT_GT(holder, 0);
    struct stat before{}, after{};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    EXPECT_EQ(RefusedNaming(holder), 0) << "1: a start beside the run, 2: refused naming another holder";
    EXPECT_EQ(QueryServiceInstance(kName).pid, holder);
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the held file was replaced";
  }
}

// Processes that run body without pause until the test ends (body gets each one's number).
class Loops {
 public:
  Loops(int processes, const std::function<void(int)>& body) {
    for (int p = 0; p < processes; ++p) {
      pid_t pid = fork();
      if (pid == 0) {
        for (;;) body(p);
      }
      m_pids.push_back(pid);
    }
  }
  ~Loops() {
    for (pid_t pid : m_pids) kill(pid, SIGKILL);
    for (pid_t pid : m_pids) waitpid(pid, nullptr, 0);
  }
  Loops(const Loops&) = delete;
  Loops& operator=(const Loops&) = delete;

 private:
  std::vector<pid_t> m_pids;
};

// Takes and drops fcntl locks of files of its own, as any account's processes may: the kernel lists
// locks in /proc/locks a page at a time, and locks dropped between two pages move the ones after them out
// of the read.
void ChurnLocks(const std::string& prefix, int files) {
  std::vector<int> fds;
  for (int f = 0; f < files; ++f) fds.push_back(open((prefix + std::to_string(f)).c_str(), O_RDWR | O_CREAT, 0600));
  for (;;) {
    for (int fd : fds) (void)!lockf(fd, F_LOCK, 1);
    for (int fd : fds) (void)!lockf(fd, F_ULOCK, 1);
  }
}

// Holds fcntl locks of files of its own in folder, every other byte of each (so that none merge): 0 once
// all are held.
int HoldLocks(const std::string& folder, int files, int locks) {
  for (int f = 0; f < files; ++f) {
    int fd = open((folder + "/" + std::to_string(f)).c_str(), O_RDWR | O_CREAT, 0600);
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    for (int l = 0; l < locks; ++l) {
      lock.l_start = 2 * l;
      if (fcntl(fd, F_SETLK, &lock) != 0) return 2;
    }
  }
  return 0;
}

// The tracer of a process, 0 when none traces it.
long TracerOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) return std::stol(line.substr(10));
  }
  return 0;
}

// The process waits in poll.
bool InPoll(pid_t pid) {
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  call >> number;
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

// How often body opens /proc/locks, counted by strace, which watches the child that runs it from before
// body starts; status gets the child's exit status (body's result). -1 when strace could not watch it.
int ProcLocksOpens(const std::string& log, const std::function<int()>& body, int& status) {
  int go[2];
  if (pipe(go) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(go[1]);
    char start = 0;
    _exit(read(go[0], &start, 1) == 1 ? body() : 99);
  }
  close(go[0]);
  std::string pid = std::to_string(child);
  pid_t tracer = fork();
  if (tracer == 0) {
    execlp("strace", "strace", "-qq", "-e", "trace=open,openat,openat2", "-o", log.c_str(), "-p", pid.c_str(), nullptr);
    _exit(127);
  }
  bool ended = false;  // strace, before it watched (not installed, say)
  bool watched =
      WaitUntil([&] { return TracerOf(child) != 0 || (ended = waitpid(tracer, nullptr, WNOHANG) == tracer); }) && !ended;
  (void)!write(go[1], "g", 1);
  close(go[1]);
  waitpid(child, &status, 0);
  status = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  if (!ended) waitpid(tracer, nullptr, 0);  // it ends with the process it watched
  if (!watched) return -1;
  std::ifstream traced(log);
  std::string line;
  int opens = 0;
  while (std::getline(traced, line)) opens += line.find("\"/proc/locks\"") != std::string::npos ? 1 : 0;
  return opens;
}

// The holder of either release is found and named by every query while other processes' locks come and
// go, and the holder's own query names it without dropping its lock: the kernel tells that a lock is held,
// and a flock's holder is found among the owner's processes, where no other process's locks move it.
TEST_F(ServiceInstanceLockTest, TheHolderIsFoundWhileOtherProcessesTakeAndDropLocks) {
  Holder self([] { return TakeLock(TRUE) == 0 && QueryServiceInstance(kName).pid == getpid() ? 0 : 1; });
  ASSERT_GT(self.Pid(), 0) << "the holder did not name itself";
  EXPECT_EQ(RefusedNaming(self.Pid()), 0) << "the holder's own query dropped its lock";
  self.End();

  std::string churned = m_root / "churn";
  Loops churn(3, [churned](int p) { ChurnLocks(churned + std::to_string(p) + "-", 100); });
  std::string path = LockPath();
  struct {
    const char* kind;
    std::function<int()> take;
  } holders[] = {
      {"this release's run", [] { return TakeLock(TRUE); }},
      {"the previous release's run", [path] { return FlockAlone(path, 0600); }},
  };
  for (const auto& h : holders) {
    SCOPED_TRACE(h.kind);
    Holder run(h.take);
    ASSERT_GT(run.Pid(), 0);
    int missed = 0;
    for (int query = 0; query < 2000; ++query) {
      ServiceInstance held = QueryServiceInstance(kName);
      missed += held.pid == run.Pid() && held.foreground ? 0 : 1;
    }
    EXPECT_EQ(missed, 0) << "of 2000 queries";
  }
}

// Another account that holds very many fcntl locks of files of its own makes every read of /proc/locks
// slow (the kernel lists it a page at a time, each from the list's start). Root, which may open the
// lock file and read the owner's processes, asks the kernel and those processes and reads no list for a
// holder it finds there; a reader that may not open the file reads it once, and gets -1 (unknown, or a
// holder not named) when the read was cut before the holder's line.
TEST_F(ServiceInstanceLockTest, AnotherAccountsLocksMakeNoQueryReadTheLockListMoreThanOnce) {
  std::string own = StrangersFolder();
  Holder stranger([own] { return BecomeNobody() ? HoldLocks(own, 40, 1000) : 1; });
  ASSERT_GT(stranger.Pid(), 0) << "the stranger could not take its locks";
  ASSERT_EQ(InChild([] { return TakeLock(FALSE); }), 0);  // the lock file, held by none
  std::string path = LockPath();
  std::function<int()> previous = [path] { return FlockAlone(path, 0600); };
  struct {
    const char* kind;
    std::function<int()> take;  // none: no run holds the lock
    bool root;                  // else another account, which reads the list once and may get pid -1
  } cases[] = {
      {"none, asked by root", nullptr, true},
      {"none, asked by another account", nullptr, false},
      {"this release's run, asked by root", [] { return TakeLock(TRUE); }, true},
      {"this release's run, asked by another account", [] { return TakeLock(TRUE); }, false},
      {"the previous release's run, asked by root", previous, true},
      {"the previous release's run, asked by another account", previous, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Holder run(c.take ? c.take : [] { return 0; });
    ASSERT_GT(run.Pid(), 0);
    long expected = c.take ? run.Pid() : 0;
    bool root = c.root;
    int status = 0;
    int opens = ProcLocksOpens(m_root / "strace.log", [expected, root] {
      if (!root && !BecomeNobody()) return 1;
      ServiceInstance held = QueryServiceInstance(kName);
      if (held.pid != expected && (root || held.pid != -1)) return 2;
      // Root tells a run of either release for one in the foreground; another account may not know.
      return root && held.foreground != (expected != 0) ? 3 : 0;
    }, status);
    EXPECT_GE(opens, 0) << "strace did not watch the query";
    EXPECT_LE(opens, root ? 0 : 1) << "opens of /proc/locks";
    EXPECT_EQ(status, 0) << "2: another holder named, 3: the run's kind not told";
  }
}

// A wait for the end of a run of the previous release that goes unnamed: another account, which cannot
// open the 0600 file, has the one read of /proc/locks, and another account's locks, taken after the
// run's flock on the same processor, are listed before it. The wait lasts all the same until the run ends.
TEST_F(ServiceInstanceLockTest, AWaitForARunThatGoesUnnamedEndsWithTheRun) {
  std::string own = StrangersFolder();
  ASSERT_EQ(InChild([] { return TakeLock(FALSE); }), 0);
  std::string path = LockPath();
  Holder previous([path] { return PinToFirstProcessor() ? FlockAlone(path, 0600) : 1; });
  ASSERT_GT(previous.Pid(), 0);
  Holder stranger([own] { return PinToFirstProcessor() && BecomeNobody() ? HoldLocks(own, 40, 1000) : 1; });
  ASSERT_GT(stranger.Pid(), 0) << "the stranger could not take its locks";
  ASSERT_EQ(InChild([] { return BecomeNobody() && QueryServiceInstance(kName).pid == -1 ? 0 : 1; }), 0)
      << "named all the same: the test does not play an unnamed holder";

  pid_t run = previous.Pid();
  pid_t waiter = fork();
  if (waiter == 0) _exit(BecomeNobody() && WaitForServiceInstanceEnd(kName, run) ? 0 : 1);
  int status = -1;
  auto ended = [&] { return waitpid(waiter, &status, WNOHANG) == waiter; };
  // Waiting in poll, with the lock asked (or ended already, wrongly).
  bool early = false;
  ASSERT_TRUE(WaitUntil([&] { return (early = ended()) || InPoll(waiter); }));
  EXPECT_FALSE(early) << "the wait ended while the run lived";
  previous.End();
  if (!early) {
    ASSERT_TRUE(WaitUntil(ended)) << "the wait outlived the run";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Whether a run holds a lock file others could open never hangs on how long another account makes the
// kernel's list of locks: the previous release's service (root's flock of the 0644 file it left) keeps a
// new run out and its file in place and is named, with its line past any bounded read of the list (the
// account's locks, taken after the flock on the same processor, come first); another account's flock of
// that file keeps no start out.
TEST_F(ServiceInstanceLockTest, WhetherARunHoldsTheFileHangsOnNoOtherAccountsLocks) {
  std::string own = StrangersFolder();
  std::string path = LockPath();
  auto previousRelease = [path] { return PinToFirstProcessor() ? FlockAlone(path, 0644) : 1; };
  struct {
    const char* kind;
    std::function<int()> service;  // none: no run holds the file
    int strangersFlock;            // 0: none
    bool unreadable;               // the new run may not read the service's descriptors
  } holders[] = {
      {"the previous release's service", previousRelease, 0, false},
      {"the previous release's service, more privileged than the new run", previousRelease, 0, true},
      {"another account's shared flock", nullptr, LOCK_SH, false},
      {"another account's exclusive flock", nullptr, LOCK_EX, false},
  };
  for (int files : {5, 50}) {
    for (const auto& h : holders) {
      SCOPED_TRACE(std::string(h.kind) + ", another account's locks: " + std::to_string(files * 1000));
      LeaveEarlierLockFile();
      struct stat before{}, after{};
      ASSERT_EQ(stat(path.c_str(), &before), 0);
      // A process the new run may not read is a run as the service's program only.
      Holder service(h.service ? h.service : [] { return 0; },
                     h.unreadable ? kUndumpableService : std::vector<std::string>());
      ASSERT_GT(service.Pid(), 0);
      int how = h.strangersFlock;
      Holder stranger([own, path, files, how] {
        if (!PinToFirstProcessor() || !BecomeNobody() || (how && ReadersLocks(path, how) != 0)) return 1;
        return HoldLocks(own, files, 1000);
      });
      ASSERT_GT(stranger.Pid(), 0) << "the stranger could not take its locks";
      if (h.service) {
        // A holder the new run may not read goes unnamed, and keeps it out all the same.
        EXPECT_EQ(RefusedNaming(service.Pid(), h.unreadable, h.unreadable ? DropPtrace : nullptr), 0);
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the held file was replaced";
      } else {
        EXPECT_EQ(InChild([] { return TakeLock(FALSE); }), 0) << "the stranger kept the start out";
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, 0600u) << "the file left 0644 was kept";
      }
    }
  }
}

// Takes an exclusive flock of the file through the descriptor in a child of another account's, which
// ends at once or lives on (until the caller ends): a descriptor that the caller shares with the child,
// whose flock the child took. 0 once held.
int StrangerTakesFlock(int fd, bool lives) {
  int taken[2];
  if (pipe(taken) != 0) return 4;
  pid_t parent = getpid();
  if (fork() == 0) {
    // The parent's death signal is set after the account changes, which clears it.
    if (!BecomeNobody() || prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent || flock(fd, LOCK_EX) != 0) {
      _exit(1);
    }
    (void)!write(taken[1], "t", 1);
    if (!lives) _exit(0);
    for (;;) pause();
  }
  close(taken[1]);
  char byte = 0;
  bool held = read(taken[0], &byte, 1) == 1;
  close(taken[0]);
  return held ? 0 : 5;
}

// Waits for an exclusive flock of the file through the descriptor in a child of another account's, which
// ends once it is granted. 0 once the wait began.
int StrangerWaitsForFlock(int fd) {
  if (fork() == 0) _exit(setresuid(kNobody, kNobody, kNobody) == 0 && flock(fd, LOCK_EX) == 0 ? 0 : 1);
  return 0;
}

// A flock of the lock file the previous release's service left 0644 that no run took keeps no start out
// and is no run's for any query, whatever other accounts lock: one taken by a set-user-ID program of root's
// that another account started (su, passwd: its real uid stays that account's while it waits at its
// prompt), or granted to that account's wait once the service stopped; one that another account took on a
// descriptor it handed to a program root runs for it (sudo CMD < file, pkexec: root's, all four uids),
// whether the taker lives or has ended. Root finds no holder among the owner's processes; another account,
// which cannot read them, cannot tell whose the flock is and says so (-1), with or without another
// account's long list of locks. The next start replaces the file.
TEST_F(ServiceInstanceLockTest, AFlockThatNoRunTookKeepsNoStartOut) {
  std::string path = LockPath();
  struct {
    const char* kind;
    bool setUserId;  // else a program root runs (all four uids root's)
    bool service;    // the previous release's service holds the flock first, and then stops
    std::function<int(int fd)> take;
  } takers[] = {
      {"a set-user-ID program of another account's", true, false,
       [](int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 2; }},
      {"that account's wait, granted once the service stopped", true, true, StrangerWaitsForFlock},
      {"another account, for a program root runs, the taker living", false, false,
       [](int fd) { return StrangerTakesFlock(fd, true); }},
      {"another account, for a program root runs, the taker ended", false, false,
       [](int fd) { return StrangerTakesFlock(fd, false); }},
  };
  for (int strangersFiles : {0, 5}) {
    for (const auto& t : takers) {
      SCOPED_TRACE(std::string(t.kind) + ", another account's locks: " + std::to_string(strangersFiles * 1000));
      LeaveEarlierLockFile();
      std::filesystem::remove_all(m_root / "stranger");
      std::string own = StrangersFolder();
      Holder locks([own, strangersFiles] { return BecomeNobody() ? HoldLocks(own, strangersFiles, 1000) : 1; });
      ASSERT_GT(locks.Pid(), 0) << "the stranger could not take its locks";
      Holder service(t.service ? [path] { return FlockAlone(path, 0644); } : std::function<int()>([] { return 0; }));
      ASSERT_GT(service.Pid(), 0);
      bool setUserId = t.setUserId;
      auto take = t.take;
      Holder program([path, setUserId, take] {
        int fd = -1;
        if (setUserId && setresuid(kNobody, kNobody, 0) != 0) return 1;
        if ((fd = open(path.c_str(), O_RDONLY)) < 0) return 1;
        if (int taken = take(fd)) return taken;
        // The set-user-ID program's own uids: real nobody's, the others root's.
        return !setUserId || seteuid(0) == 0 ? 0 : 3;
      });
      ASSERT_GT(program.Pid(), 0);
      service.End();
      ASSERT_TRUE(WaitUntil([path] {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        bool held = fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (fd >= 0) close(fd);
        return held;
      })) << "the program's descriptor holds no flock";
      EXPECT_EQ(QueryServiceInstance(kName).pid, 0) << "asked by root";
      EXPECT_EQ(InChild([] { return BecomeNobody() && QueryServiceInstance(kName).pid == -1 ? 0 : 1; }), 0)
          << "asked by another account";
      EXPECT_EQ(InChild([] { return TakeLock(FALSE); }), 0) << "the flock kept the start out";
      struct stat file{};
      ASSERT_EQ(stat(path.c_str(), &file), 0);
      EXPECT_EQ(file.st_mode & 07777, 0600u) << "the file left 0644 was kept";
    }
  }
}

// In a root that an ordinary account owns, a process of the owner's whose descriptors the owner may not
// read (an agent that made itself undumpable) is a run only as the service's program: beside such an
// agent another account's exclusive flock of the lock file left 0644 keeps no start out, and a run of
// the previous release's program that the owner may not read keeps it out, unnamed, and its file in place.
TEST_F(ServiceInstanceLockTest, AnOwnersProcessThatCannotBeReadIsARunOnlyAsTheServicesProgram) {
  std::string path = LockPath();
  auto asOwner = [] { return BecomeAccount(kDaemon); };
  struct {
    const char* kind;
    bool agent;     // an undumpable process of the owner's that is no run
    bool previous;  // the previous release's run, undumpable, holding the file by flock
    bool strangersFlock;
  } cases[] = {
      {"another account's exclusive flock", false, false, true},
      {"another account's exclusive flock, beside an agent of the owner's", true, false, true},
      {"the previous release's run", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    LeaveEarlierLockFile();
    for (const char* owned : {"", "run", "run/trovanel", "run/trovanel/TrovanelSvc.lock"}) {
      ASSERT_EQ(chown((m_root / owned).c_str(), kDaemon, kDaemon), 0);
    }
    Holder agent(c.agent ? std::function<int()>([asOwner] { return asOwner() && prctl(PR_SET_DUMPABLE, 0) == 0 ? 0 : 1; })
                         : [] { return 0; });
    ASSERT_GT(agent.Pid(), 0);
    Holder previous(c.previous ? std::function<int()>([path, asOwner] { return asOwner() ? FlockAlone(path, 0644) : 1; })
                               : [] { return 0; },
                    c.previous ? kUndumpableService : std::vector<std::string>());
    ASSERT_GT(previous.Pid(), 0);
    if (c.previous) {
      ASSERT_TRUE(WaitUntil([&] { return Undumpable(previous.Pid()); }));
    }
    Holder stranger([path, c] { return !c.strangersFlock ? 0 : BecomeNobody() ? ReadersLocks(path, LOCK_EX) : 1; });
    ASSERT_GT(stranger.Pid(), 0) << "the stranger could not take its locks";
    struct stat before{}, after{};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    if (c.previous) {
      EXPECT_EQ(RefusedNaming(-1, false, asOwner), 0);
      ASSERT_EQ(stat(path.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino) << "the held file was replaced";
    } else {
      EXPECT_EQ(InChild([asOwner] { return asOwner() ? TakeLock(FALSE) : 99; }), 0) << "the start was kept out";
      ASSERT_EQ(stat(path.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode & 07777, 0600u) << "the file left 0644 was kept";
      EXPECT_EQ(after.st_uid, kDaemon);
    }
  }
}

// The previous release's program as /proc shows a run of it that an ordinary account started: its command
// line names the service, and, as any program its account executes, the account may read it.
const std::vector<std::string> kServiceOfAnAccount = {"/usr/bin/python3", "/opt/trovanel/bin/TrovanelSvc", "-c",
                                                      "import signal; signal.pause()"};

// With /proc mounted hidepid=1 an ordinary owner may read the status of no other account's process: none
// of them is the owner's. Another account's exclusive flock of the lock file left 0644 keeps no start of
// the owner's out, and the previous release's run of the owner's still keeps it out, named, and its file
// in place.
TEST_F(ServiceInstanceLockTest, WhereProcHidesOtherAccountsProcessesAStrangersFlockKeepsNoOwnersStartOut) {
  std::string path = LockPath();
  for (bool previous : {false, true}) {
    SCOPED_TRACE(previous ? "the previous release's run of the owner's" : "another account's exclusive flock");
    LeaveEarlierLockFile();
    for (const char* owned : {"", "run", "run/trovanel", "run/trovanel/TrovanelSvc.lock"}) {
      ASSERT_EQ(chown((m_root / owned).c_str(), kDaemon, kDaemon), 0);
    }
    Holder holder(previous ? std::function<int()>([path] { return BecomeAccount(kDaemon) ? FlockAlone(path, 0644) : 1; })
                           : [path] { return BecomeNobody() ? ReadersLocks(path, LOCK_EX) : 1; },
                  previous ? kServiceOfAnAccount : std::vector<std::string>());
    ASSERT_GT(holder.Pid(), 0);
    struct stat before{}, after{};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    pid_t run = previous ? holder.Pid() : 0;
    int started = InChild([run] {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=1") != 0 ||
          !BecomeAccount(kDaemon)) {
        return 90;
      }
      if (open("/proc/1/status", O_RDONLY) >= 0 || errno != EPERM) return 91;  // /proc hides root's processes
      ServiceInstance named;
      if (LockServiceInstance(kName, FALSE, named)) return run ? 2 : 0;
      return run && GetLastError() == ERROR_SERVICE_ALREADY_RUNNING && named.pid == run ? 0 : 3;
    });
    EXPECT_EQ(started, 0) << "2: a start beside the run, 3: refused (the holder named: none for another account's)";
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    if (previous) {
      EXPECT_EQ(after.st_ino, before.st_ino) << "the held file was replaced";
    } else {
      EXPECT_EQ(after.st_mode & 07777, 0600u) << "the file left 0644 was kept";
    }
  }
}

// Runs released at once, each in a child of its own: how many of them hold the lock. Each keeps what it
// got until all have answered.
int RunsHoldingTogether(int runs) {
  int go[2], answers[2];
  if (pipe(go) != 0 || pipe(answers) != 0) return -1;
  std::vector<pid_t> children;
  for (int r = 0; r < runs; ++r) {
    pid_t child = fork();
    if (child == 0) {
      close(go[1]);
      char start = 0;
      (void)!read(go[0], &start, 1);  // the end of the pipe releases all at once
      char held = TakeLock(FALSE) == 0 ? 1 : 0;
      (void)!write(answers[1], &held, 1);
      pause();
      _exit(0);
    }
    children.push_back(child);
  }
  close(go[0]);
  close(go[1]);
  int holding = 0;
  for (int r = 0; r < runs; ++r) {
    pollfd answer{answers[0], POLLIN, 0};
    char held = 0;
    if (poll(&answer, 1, kHangMilliseconds) == 1 && read(answers[0], &held, 1) == 1) holding += held;
  }
  for (pid_t child : children) kill(child, SIGKILL);
  for (pid_t child : children) waitpid(child, nullptr, 0);
  close(answers[0]);
  close(answers[1]);
  return holding;
}

// Runs that start together beside another account's shared flock and lock for reading of the file the
// previous release left 0644, which keep any run from that file's locks: exactly one holds, round after
// round, whatever lies beside the lock file where a run replaces it (nothing, what a run that ended
// between its steps left, a 0644 file that account holds too).
TEST_F(ServiceInstanceLockTest, RunsStartingTogetherBesideAnotherAccountsReadLocksNeverBothHold) {
  const int kRuns = 3, kRounds = 21;
  std::string path = LockPath(), beside = path + ".new";
  int wrong = 0;
  for (int round = 0; round < kRounds; ++round) {
    LeaveEarlierLockFile();
    int left = round % 3;  // 0: nothing beside, 1: a run's (root's, 0600), 2: a 0644 file the stranger holds
    if (left != 0) {
      std::ofstream(beside) << "";
      chmod(beside.c_str(), left == 1 ? 0600 : 0644);
    }
    Holder stranger([path, beside, left] {
      if (!BecomeNobody() || ReadersLocks(path, LOCK_SH) != 0) return 1;
      return left == 2 ? ReadersLocks(beside, LOCK_EX) : 0;
    });
    ASSERT_GT(stranger.Pid(), 0) << "the stranger could not take its locks";
    int holding = RunsHoldingTogether(kRuns);
    wrong += holding == 1 ? 0 : 1;
    EXPECT_EQ(holding, 1) << "round " << round << ", beside the lock file: " << left;
  }
  EXPECT_EQ(wrong, 0) << "rounds of " << kRounds << " in which not exactly one run held";
}

// Root's query of a stopped service probes for a flock for a moment (an earlier release's run's): a run
// of this release that starts meanwhile is never refused for it.
TEST_F(ServiceInstanceLockTest, RootsQueriesKeepNoStartingRunOut) {
  ASSERT_EQ(InChild([] { return TakeLock(FALSE); }), 0);
  Loops queries(3, [](int) { QueryServiceInstance(kName); });
  int refused = 0;
  for (int run = 0; run < 1000; ++run) refused += InChild([] { return TakeLock(FALSE); }) == 0 ? 0 : 1;
  EXPECT_EQ(refused, 0) << "of 1000 runs";
}

// Only the root's owner takes the lock, and only in a run folder no other account may write.
TEST_F(ServiceInstanceLockTest, OnlyTheRootsOwnerTakesItInAFolderOfItsOwn) {
  chmod(m_root.Path().c_str(), 0755);
  EXPECT_EQ(InChild([] { return BecomeNobody() ? TakeLock(FALSE) : 1; }), ERROR_ACCESS_DENIED + 1);
  EXPECT_FALSE(std::filesystem::exists(m_root / "run")) << "a refused run made folders in the root";
  ASSERT_EQ(InChild([] { return TakeLock(FALSE); }), 0);
  chmod((m_root / "run/trovanel").c_str(), 0777);
  EXPECT_EQ(InChild([] { return TakeLock(FALSE); }), ERROR_ACCESS_DENIED + 1);
  chmod((m_root / "run/trovanel").c_str(), 0755);
  EXPECT_EQ(InChild([] { return TakeLock(FALSE); }), 0);
}

}  // namespace
