// The run lock of a service: who holds it is read from the lock, only the root's owner takes it, and no
// other account can hold it or keep a run out.
#include "platform/ServiceInstanceLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/WinError.h"
#include "platform/tests/OtherAccount.h"
#include "platform/tests/TempRoot.h"

namespace {

const char kName[] = "TrovanelSvc";

// A child process that runs body and, when it gives 0, waits until it is killed; the child's pid once
// body is done, or -1 with its exit status when body failed.
class Holder {
 public:
  explicit Holder(const std::function<int()>& body) {
    int ready[2];
    if (pipe(ready) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      close(ready[0]);
      char result = static_cast<char>(body());
      (void)!write(ready[1], &result, 1);
      if (result == 0) pause();
      _exit(result);
    }
    close(ready[1]);
    char result = 1;
    if (read(ready[0], &result, 1) != 1 || result != 0) End();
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
  pid_t m_pid = -1;
};

int TakeLock(BOOL foreground) {
  ServiceInstance holder;
  return LockServiceInstance(kName, foreground, holder) ? 0 : static_cast<int>(GetLastError() % 250 + 1);
}

// A run in a child: 0 when it is refused as a second run naming the holder.
int RefusedNaming(pid_t holder) {
  return InChild([holder] {
    ServiceInstance named;
    if (LockServiceInstance(kName, FALSE, named) || GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) return 1;
    return named.pid == holder ? 0 : 2;
  });
}

class ServiceInstanceLockTest : public ::testing::Test {
 protected:
  std::string LockPath() const { return m_root / "run/trovanel/TrovanelSvc.lock"; }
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
  chmod(m_root.Path().c_str(), 0755);
  ASSERT_EQ(mkdir((m_root / "run").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((m_root / "run/trovanel").c_str(), 0755), 0);
  std::ofstream(LockPath()) << "1 service\n";
  chmod(LockPath().c_str(), 0644);
  std::string path = LockPath();
  Holder stranger([path] {
    if (!BecomeNobody()) return 1;
    int fd = open(path.c_str(), O_RDONLY);
    struct flock reading{};
    reading.l_type = F_RDLCK;
    reading.l_whence = SEEK_SET;
    return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 && fcntl(fd, F_SETLK, &reading) == 0 ? 0 : 2;
  });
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
    Holder run([path, mode] {
      if (mode == 0) return TakeLock(TRUE);
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      int fd = open(path.c_str(), O_RDWR | O_CREAT, mode);
      return fd >= 0 && fchmod(fd, mode) == 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
    });
    ASSERT_GT(run.Pid(), 0);
    struct stat before{}, after{};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    pid_t pid = run.Pid();
    EXPECT_EQ(RefusedNaming(pid), 0);
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the held file was replaced";
    EXPECT_EQ(InChild([path] {
                int fd = open(path.c_str(), O_RDONLY);
                return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1;
              }),
              0)
        << "a run of the previous release would not be kept out";
    EXPECT_EQ(std::string(GetForegroundRunText(kName).GetString()),
              "TrovanelSvc runs in the foreground (pid " + std::to_string(pid) +
                  "): it stops with ESC or Ctrl-C in its terminal");
    run.End();
    EXPECT_EQ(InChild([] { return TakeLock(FALSE); }), 0);
  }
}

// Processes that take and drop fcntl locks of files of their own without pause, as any account's may:
// the kernel lists locks in /proc/locks a page at a time, and locks dropped between two pages move the
// ones after them out of the read.
class LockChurn {
 public:
  LockChurn(const std::string& folder, int processes, int files) {
    for (int p = 0; p < processes; ++p) {
      pid_t pid = fork();
      if (pid == 0) Churn(folder + "/churn" + std::to_string(p) + "-", files);
      m_pids.push_back(pid);
    }
  }
  ~LockChurn() {
    for (pid_t pid : m_pids) kill(pid, SIGKILL);
    for (pid_t pid : m_pids) waitpid(pid, nullptr, 0);
  }
  LockChurn(const LockChurn&) = delete;
  LockChurn& operator=(const LockChurn&) = delete;

 private:
  [[noreturn]] static void Churn(const std::string& prefix, int files) {
    std::vector<int> fds;
    for (int f = 0; f < files; ++f) fds.push_back(open((prefix + std::to_string(f)).c_str(), O_RDWR | O_CREAT, 0600));
    for (;;) {
      for (int fd : fds) (void)!lockf(fd, F_LOCK, 1);
      for (int fd : fds) (void)!lockf(fd, F_ULOCK, 1);
    }
  }
  std::vector<pid_t> m_pids;
};

// The holder of either release is found by every query while other processes' locks come and go, and
// the holder's own query names it without dropping its lock.
TEST_F(ServiceInstanceLockTest, TheHolderIsFoundWhileOtherProcessesTakeAndDropLocks) {
  Holder self([] { return TakeLock(TRUE) == 0 && QueryServiceInstance(kName).pid == getpid() ? 0 : 1; });
  ASSERT_GT(self.Pid(), 0) << "the holder did not name itself";
  EXPECT_EQ(RefusedNaming(self.Pid()), 0) << "the holder's own query dropped its lock";
  self.End();

  LockChurn churn(m_root.Path(), 3, 100);
  std::string path = LockPath();
  struct {
    const char* kind;
    std::function<int()> take;
  } holders[] = {
      {"this release's run", [] { return TakeLock(TRUE); }},
      {"the previous release's run", [path] {
         int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
         return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
       }},
  };
  for (const auto& h : holders) {
    SCOPED_TRACE(h.kind);
    Holder run(h.take);
    ASSERT_GT(run.Pid(), 0);
    int missed = 0;
    for (int query = 0; query < 2000; ++query) missed += QueryServiceInstance(kName).pid == run.Pid() ? 0 : 1;
    EXPECT_EQ(missed, 0) << "of 2000 queries";
  }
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
