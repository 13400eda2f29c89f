#include "platform/ServiceInstanceLock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/FileLockHolders.h"
#include "platform/Module.h"
#include "platform/WinError.h"

namespace {

// The bytes of the lock file: the instance, and the mark of a run in the foreground.
const off_t kInstanceByte = 0;
const off_t kForegroundByte = 1;
// Rounds of open, lock and check before a run gives up (each lost to a run that replaced the file or
// held its replacement).
const int kLockRounds = 8;
// Tries of a run's flock, a pause apart: a reader's probe holds the flock for a moment.
const int kFlockTries = 200;
const useconds_t kFlockPause = 5000;
// How often a wait for a run's end asks the lock again while its holder goes unnamed.
const int kUnnamedHolderPollMilliseconds = 1000;

// The descriptor this process holds the lock by, for its whole life, and whether as a foreground run.
int g_held = -1;
BOOL g_heldForeground = FALSE;

CString RunFolder() { return TrovanelRootPath("run/trovanel"); }
CString LockFileName(LPCTSTR serviceName) { return CString(serviceName) + ".lock"; }
// Where a run makes the replacement of a lock file of another owner or mode.
CString ReplacementName(const CString& lockFileName) { return lockFileName + ".new"; }

BOOL FailWith(DWORD code) {
  SetLastError(code);
  return FALSE;
}

BOOL FailFromErrno() {
  SetLastErrorFromErrno();
  return FALSE;
}

void CloseKeepingError(int fd) {
  int error = errno;
  close(fd);
  errno = error;
}

// The run folder, made when missing; -1 with ERROR_ACCESS_DENIED when it is not the owner's alone
// (another account could replace the lock file there).
int OpenRunFolder(uid_t owner) {
  CString path = RunFolder();
  if (!CreateFolderTree(path)) return -1;
  int folder = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info{};
  if (folder < 0 || fstat(folder, &info) != 0) {
    SetLastErrorFromErrno();
    if (folder >= 0) close(folder);
    return -1;
  }
  if (info.st_uid != owner || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    close(folder);
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  return folder;
}

// The exclusive flock, tried again while it is held for up to a second: a reader's probe (see
// ExclusivelyFlocked) holds it for a moment, and a run that met one would be refused for none.
BOOL TakeFlock(int fd) {
  for (int tries = 1; flock(fd, LOCK_EX | LOCK_NB) != 0; ++tries) {
    if (errno != EWOULDBLOCK || tries == kFlockTries) return FALSE;
    usleep(kFlockPause);
  }
  return TRUE;
}

// The fcntl lock, and flock on the same descriptor: an earlier release locked the file by flock alone,
// so each release's run keeps the other's out. FALSE (EAGAIN) when another process holds either; the
// caller's close drops what was taken. The fcntl lock comes first: a reader that finds it probes no flock.
BOOL TakeLocks(int fd, BOOL foreground) {
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kInstanceByte;
  lock.l_len = foreground ? kForegroundByte + 1 : kInstanceByte + 1;
  return fcntl(fd, F_SETLK, &lock) == 0 && TakeFlock(fd);
}

// The name still leads to the open file (no run replaced it meanwhile).
BOOL StillNamed(int folder, const CString& name, int fd) {
  struct stat named{}, opened{};
  return fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

BOOL IsOwnLockFile(int fd, uid_t owner) {
  struct stat info{};
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == owner && (info.st_mode & 07777) == 0600 &&
         info.st_nlink == 1;
}

// What lies at the name is no file that can be locked (a link, a folder): it goes.
BOOL RemoveUnlockable(int folder, const CString& name, int openError) {
  if (openError != ELOOP && openError != EISDIR && openError != ENXIO) return FALSE;
  return unlinkat(folder, name, openError == EISDIR ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT;
}

// The locks of the file opened at the name: its descriptor while the name still leads to it, -1 with the
// error when they cannot be had, -2 when the file went meanwhile (closed in either case).
int LockNamed(int folder, const CString& name, int fd, BOOL foreground) {
  if (!TakeLocks(fd, foreground)) {
    CloseKeepingError(fd);
    return -1;
  }
  if (!StillNamed(folder, name, fd)) {
    close(fd);
    return -2;
  }
  return fd;
}

// The file at the name, opened to be locked (made 0600 when missing): its descriptor, -2 when something
// that cannot be locked lay there and went (the round is tried again), -1 with the error.
int OpenToLock(int folder, const CString& name) {
  int fd = openat(folder, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  return RemoveUnlockable(folder, name, errno) ? -2 : -1;
}

// Another process's write lock of the byte: its pid (-1 when of another pid namespace), 0 when none
// (a lock for reading is of whoever could open the file). The kernel answers at once, unlike a read of
// /proc/locks.
long WriteLockHolder(int fd, off_t byte) {
  struct flock probe{};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = byte;
  probe.l_len = 1;
  if (fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_WRLCK) return 0;
  return probe.l_pid > 0 ? probe.l_pid : -1;
}

// Byte 0 locked for writing: a run holds it.
BOOL HeldForWriting(int fd) { return WriteLockHolder(fd, kInstanceByte) != 0; }

// A reader of the owner's account, or root, may read the owner's processes.
BOOL MayReadOwnersProcesses(uid_t owner) { return geteuid() == owner || geteuid() == 0; }

// The holder of the file in one read of /proc/locks (whole: the read reached its end): the fcntl write
// lock of byte 0 (byte 1 marks a run in the foreground), else an exclusive flock, of a run (one of an
// earlier release, which marks nothing; the control manager cannot stop it, as it cannot stop a run in
// the foreground) when only the owner could open the file. Of a file others could open, the list cannot
// tell whose a flock is (its taker may have handed the open file on, or ended and left its number to
// another process): a run's that goes unnamed (-1).
ServiceInstance ListedHolder(const struct stat& file, uid_t owner, BOOL& whole) {
  ServiceInstance holder, flocked;
  for (const FileWriteLock& lock : ReadListedWriteLocks(file, whole)) {
    long pid = lock.pid > 0 ? lock.pid : -1;
    if (lock.kind == "FLOCK") flocked = {OnlyAccountCouldOpen(file, owner) ? pid : -1, TRUE};
    if (lock.kind != "POSIX") continue;
    if (lock.first <= kInstanceByte) holder.pid = pid;
    if (lock.first <= kForegroundByte && lock.last >= kForegroundByte) holder.foreground = TRUE;
  }
  if (holder.pid == 0) return flocked;
  return holder;
}

// The holder of a file found held by an exclusive flock, a whole answer: found among the owner's
// processes by a reader that may read them, where one that could not be read may be the holder only as a
// run of the service's program, whose name is the service's; then, unless another account's process holds
// the flock (a flock held exclusively has one holder), the holder is unknown (-1) and the file kept. A
// run's, named or not, when only the owner could open the file. Any other reader opened a file others
// could open, and cannot tell whose the flock is: unknown, whatever the kernel's list of locks holds (a
// read of it that others' locks cut, or a taker's number that another process took over, would decide it).
ServiceInstance FlockHolder(const struct stat& file, uid_t owner, LPCTSTR serviceName) {
  if (!MayReadOwnersProcesses(owner)) return {-1, TRUE};
  long pid = 0;
  Flocking found = FindAccountsFlockHolder(file, owner, serviceName, pid);
  if (found == Flocking::Holds) return {pid, TRUE};
  BOOL unknown = found == Flocking::Unknown && FindOtherAccountsFlockHolder(file, owner) != Flocking::Holds;
  return unknown || OnlyAccountCouldOpen(file, owner) ? ServiceInstance{-1, TRUE} : ServiceInstance{};
}

// For a reader that may not open the file: the holder the list names, unknown (-1) when the read was cut
// before its end.
ServiceInstance ListedHolderOrUnknown(const struct stat& file, uid_t owner) {
  BOOL whole = FALSE;
  ServiceInstance holder = ListedHolder(file, owner, whole);
  if (!holder.pid && !whole) holder.pid = -1;
  return holder;
}

// The fcntl holder of the file, asked of the kernel.
ServiceInstance FcntlHolder(int fd) {
  ServiceInstance holder;
  holder.pid = WriteLockHolder(fd, kInstanceByte);
  holder.foreground = holder.pid != 0 && WriteLockHolder(fd, kForegroundByte) != 0;
  return holder;
}

// Another process holds an exclusive flock of the file (a run of an earlier release): a probe by a shared
// flock, dropped at once. Shared, so that two readers never take each other for a holder; a run that
// meets the probe tries again (TakeFlock).
BOOL ExclusivelyFlocked(int fd) {
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  flock(fd, LOCK_UN);
  return FALSE;
}

// The holder of the opened lock file, asked of the kernel: its fcntl lock, else a flock, whose holder
// FlockHolder names.
ServiceInstance ProbedHolder(int fd, uid_t owner, LPCTSTR serviceName) {
  ServiceInstance holder = FcntlHolder(fd);
  if (holder.pid || !ExclusivelyFlocked(fd)) return holder;
  holder = FcntlHolder(fd);  // a run of this release that took both locks since the first question
  struct stat file{};
  if (holder.pid || fstat(fd, &file) != 0) return holder;
  return FlockHolder(file, owner, serviceName);
}

// This process holds the lock of that file.
BOOL HeldHere(const struct stat& file) {
  struct stat held{};
  return g_held >= 0 && fstat(g_held, &held) == 0 && held.st_dev == file.st_dev && held.st_ino == file.st_ino;
}

// Held by flock for another run: none but a run of an earlier release keeps a flock of its own, and it
// holds it exclusively (another account's shared flock, which keeps this run's out, is none). A run is of
// the owner's account, so the holder is found among the owner's processes, whatever others lock.
BOOL FlockedByRun(int fd, uid_t owner, LPCTSTR serviceName) {
  if (TakeFlock(fd) || !ExclusivelyFlocked(fd)) return FALSE;
  struct stat file{};
  return fstat(fd, &file) != 0 || FlockHolder(file, owner, serviceName).pid != 0;
}

// The replacement at its name, locked and still named there: its descriptor, -2 when another run holds
// it or it went meanwhile (the round is tried again), -1 with the error. Anything else at that name (no
// file of the owner's alone: another account may have opened it) goes.
int TakeReplacement(int folder, const CString& fresh, uid_t owner, BOOL foreground) {
  int fd = OpenToLock(folder, fresh);
  if (fd < 0) return fd;
  if (!IsOwnLockFile(fd, owner)) {
    close(fd);
    return unlinkat(folder, fresh, 0) == 0 || errno == ENOENT ? -2 : -1;
  }
  int locked = LockNamed(folder, fresh, fd, foreground);
  return locked == -1 && (errno == EAGAIN || errno == EACCES) ? -2 : locked;
}

// The replacement of the found lock file, put in its place by the run that holds the replacement's locks
// while the lock file's name still leads to the found file; a run that finds the name moved removes the
// replacement (still holding it) and tries the round again, which finds the other run's file held.
int PutReplacement(int folder, const CString& name, int found, uid_t owner, BOOL foreground) {
  CString fresh = ReplacementName(name);
  int fd = TakeReplacement(folder, fresh, owner, foreground);
  if (fd < 0) return fd;
  if (!StillNamed(folder, name, found)) {
    unlinkat(folder, fresh, 0);
    close(fd);
    return -2;
  }
  if (renameat(folder, fresh, folder, name) != 0) {
    CloseKeepingError(fd);
    return -1;
  }
  return fd;
}

// A lock file of another owner or mode: replaced, unless a run holds it. Its locks are taken when they can
// be had, which keeps a second run out at once; a lock for reading (of an account that opened the file
// while others could) keeps no run out but may keep every run from those locks, so the replacement's
// locks decide which run replaces it.
int ReplaceFoundFile(int folder, LPCTSTR serviceName, int found, uid_t owner, BOOL foreground) {
  if (HeldForWriting(found) || FlockedByRun(found, owner, serviceName)) {
    close(found);
    errno = EAGAIN;
    return -1;
  }
  TakeLocks(found, foreground);
  // Whoever opened the found file keeps a descriptor of one that no longer counts.
  int replaced = PutReplacement(folder, LockFileName(serviceName), found, owner, foreground);
  CloseKeepingError(found);
  return replaced;
}

// One round: the descriptor of the locked lock file at the name (>= 0), -1 with the error when the
// lock cannot be had, -2 when the file was replaced meanwhile and the round must be tried again.
int LockRound(int folder, LPCTSTR serviceName, uid_t owner, BOOL foreground) {
  CString name = LockFileName(serviceName);
  int found = OpenToLock(folder, name);
  if (found < 0) return found;
  if (!IsOwnLockFile(found, owner)) return ReplaceFoundFile(folder, serviceName, found, owner, foreground);
  return LockNamed(folder, name, found, foreground);
}

}  // namespace

BOOL GetTrovanelRootOwner(uid_t& owner) {
  struct stat info{};
  if (stat(TrovanelRootPath(""), &info) != 0) return FailFromErrno();
  owner = info.st_uid;
  return TRUE;
}

BOOL LockServiceInstance(LPCTSTR serviceName, BOOL foreground, ServiceInstance& holder) {
  holder = ServiceInstance{};
  if (g_held >= 0) return TRUE;  // one service per process: a second run of this process keeps the lock
  uid_t owner = 0;
  if (!GetTrovanelRootOwner(owner)) return FALSE;
  if (geteuid() != owner) return FailWith(ERROR_ACCESS_DENIED);
  int folder = OpenRunFolder(owner);
  if (folder < 0) return FALSE;
  int fd = -2;
  for (int round = 0; round < kLockRounds && fd == -2; ++round) fd = LockRound(folder, serviceName, owner, foreground);
  int error = errno;
  close(folder);
  if (fd >= 0) {
    // Held until the process ends or executes another program (close-on-exec: a restart takes it again).
    g_held = fd;
    g_heldForeground = foreground;
    return TRUE;
  }
  if (fd == -1 && (error == EAGAIN || error == EACCES)) {
    holder = QueryServiceInstance(serviceName);
    return FailWith(ERROR_SERVICE_ALREADY_RUNNING);
  }
  errno = fd == -2 ? EBUSY : error;
  return FailFromErrno();
}

ServiceInstance QueryServiceInstance(LPCTSTR serviceName) {
  struct stat info{};
  uid_t owner = 0;
  CString path = RunFolder() + "/" + LockFileName(serviceName);
  if (lstat(path, &info) != 0 || !S_ISREG(info.st_mode) || !GetTrovanelRootOwner(owner)) return {};
  if (HeldHere(info)) return {static_cast<long>(getpid()), g_heldForeground};
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ListedHolderOrUnknown(info, owner);
  ServiceInstance holder = ProbedHolder(fd, owner, serviceName);
  close(fd);
  return holder;
}

CString GetForegroundRunText(LPCTSTR serviceName) {
  ServiceInstance holder = QueryServiceInstance(serviceName);
  if (!holder.pid || !holder.foreground) return "";
  CString pid = holder.pid > 0 ? FormatString(" (pid %ld)", holder.pid) : CString();
  return FormatString("%s runs in the foreground%s: it stops with ESC or Ctrl-C in its terminal", serviceName,
                      pid.GetString());
}

CString GetRunText(LPCTSTR serviceName) {
  ServiceInstance holder = QueryServiceInstance(serviceName);
  if (!holder.pid) return "";
  if (holder.foreground) return GetForegroundRunText(serviceName);
  CString pid = holder.pid > 0 ? FormatString(" (pid %ld)", holder.pid) : CString();
  return FormatString("%s already runs as a service%s", serviceName, pid.GetString());
}

BOOL WaitForServiceInstanceEnd(LPCTSTR serviceName, long pid) {
  int run = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (run < 0) return errno == ESRCH ? TRUE : FailFromErrno();
  // Opened first: a pidfd of the holder is of that run, which ends once; if the holder is another now,
  // the number's run has ended already.
  BOOL watched = TRUE;
  long holder = 0;
  // A holder this reader cannot name may be that run: the lock is asked again while the run lives.
  while (watched && ((holder = QueryServiceInstance(serviceName).pid) == pid || holder == -1)) {
    pollfd ended{run, POLLIN, 0};
    int ready = poll(&ended, 1, holder == pid ? -1 : kUnnamedHolderPollMilliseconds);
    if (ready > 0) break;
    if (ready < 0 && errno != EINTR) watched = FailFromErrno();
  }
  close(run);
  return watched;
}
