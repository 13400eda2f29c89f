#include "platform/ServiceInstanceLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "platform/Deadline.h"
#include "platform/Module.h"
#include "platform/WinError.h"

namespace {

// The bytes of the lock file: the instance, and the mark of a run in the foreground.
const off_t kInstanceByte = 0;
const off_t kForegroundByte = 1;
// Rounds of open, lock and check before a run gives up (each lost to a run that replaced the file or
// held its replacement).
const int kLockRounds = 8;
// The one read of /proc/locks, for what a reader cannot read of the owner's processes, stops after so many
// bytes or so long: the kernel lists a page at a time from the list's start, so a read takes time that grows
// with the square of the list, which any account can make long (200,000 locks of one account: 19 s to
// read whole).
const size_t kLockListBytes = 256 * 1024;
const DWORD kLockListMilliseconds = 100;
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

// A whole file of /proc; FALSE with errno when it cannot be read.
BOOL ReadProcFile(const CString& path, std::string& text) {
  text.clear();
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FALSE;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(got));
  CloseKeepingError(fd);
  return got == 0;
}

// The effective uid of a process, from its status, not the owner of its /proc folder, which is root for a
// process that made itself undumpable; FALSE with errno when it cannot be read.
BOOL ReadEffectiveUid(long pid, uid_t& uid) {
  std::string status;
  if (!ReadProcFile(FormatString("/proc/%ld/status", pid), status)) return FALSE;
  std::istringstream lines(status);
  std::string line;
  while (std::getline(lines, line)) {
    unsigned long real = 0, effective = 0;
    if (sscanf(line.c_str(), "Uid: %lu %lu", &real, &effective) != 2) continue;
    uid = static_cast<uid_t>(effective);
    return TRUE;
  }
  errno = EINVAL;
  return FALSE;
}

// A flock of the file is a run's (of an earlier release) when only the owner could open the file, or
// when its holder is of the owner's account: another account may have opened a file left readable, and
// its flock keeps no run out.
BOOL FlockOfRun(const struct stat& file, long pid, uid_t owner) {
  if (file.st_uid == owner && (file.st_mode & 077) == 0) return TRUE;
  uid_t uid = 0;
  return pid > 0 && ReadEffectiveUid(pid, uid) && uid == owner;
}

// A held write lock of the file, as a line of the kernel's lock lists gives it: "1: FLOCK  ADVISORY  WRITE
// 2301 fe:00:10952818 0 EOF" (in /proc/locks, and in a descriptor's fdinfo after "lock:"). A request
// waiting for a lock, whose kind is "->", is none.
struct WriteLock {
  std::string kind;
  long pid = 0;
  long first = 0, last = 0;  // the bytes; a lock to the end of the file reaches the foreground byte
};

BOOL ReadWriteLock(const std::string& line, const struct stat& file, WriteLock& lock) {
  std::istringstream fields(line);
  std::string number, mode, access, name, start, end;
  if (!(fields >> number >> lock.kind) || lock.kind == "->") return FALSE;
  if (!(fields >> mode >> access >> lock.pid >> name >> start >> end) || access != "WRITE") return FALSE;
  unsigned high = 0, low = 0;
  unsigned long node = 0;
  if (sscanf(name.c_str(), "%x:%x:%lu", &high, &low, &node) != 3 || high != major(file.st_dev) ||
      low != minor(file.st_dev) || node != file.st_ino) {
    return FALSE;
  }
  lock.first = atol(start.c_str());
  lock.last = end == "EOF" ? kForegroundByte : atol(end.c_str());
  return TRUE;
}

// What a walk of processes found of the file's exclusive flock: no holder; a process it could not read
// (other than by having ended: a process more privileged than the reader refuses it), which may hold it;
// the holder.
enum class Flocking { HoldsNone, Unknown, Holds };

// A process or descriptor that ended while it was read holds nothing.
Flocking FailedRead() { return errno == ENOENT || errno == ESRCH ? Flocking::HoldsNone : Flocking::Unknown; }

// Reads the entries of a folder of /proc whose names are numbers (processes, descriptors), in turn, until
// one holds the flock; closes the folder.
Flocking ReadEach(DIR* folder, const std::function<Flocking(int folder, const char* number)>& read) {
  Flocking flocking = Flocking::HoldsNone;
  dirent* entry = nullptr;
  for (errno = 0; flocking != Flocking::Holds && (entry = readdir(folder)) != nullptr; errno = 0) {
    if (strspn(entry->d_name, "0123456789") != strlen(entry->d_name)) continue;
    flocking = std::max(flocking, read(dirfd(folder), entry->d_name));
  }
  if (flocking != Flocking::Holds && errno != 0) flocking = std::max(flocking, FailedRead());
  closedir(folder);
  return flocking;
}

// A descriptor of the process: Holds when it leads to the file and its fdinfo lists an exclusive flock of
// the file (the locks taken through the descriptor's open file, whichever process took them). The
// descriptor's file is looked at without asking its file system (AT_STATX_DONT_SYNC), which may be
// another account's (FUSE) and never answer.
Flocking ReadDescriptor(long pid, int descriptors, const char* number, const struct stat& file) {
  struct statx opened{};
  if (statx(descriptors, number, AT_STATX_DONT_SYNC, STATX_INO, &opened) != 0) return FailedRead();
  if (makedev(opened.stx_dev_major, opened.stx_dev_minor) != file.st_dev || opened.stx_ino != file.st_ino) {
    return Flocking::HoldsNone;
  }
  std::string info;
  if (!ReadProcFile(FormatString("/proc/%ld/fdinfo/%s", pid, number), info)) return FailedRead();
  std::istringstream lines(info);
  std::string line;
  WriteLock lock;
  while (std::getline(lines, line)) {
    if (line.rfind("lock:", 0) == 0 && ReadWriteLock(line.substr(5), file, lock) && lock.kind == "FLOCK") {
      return Flocking::Holds;
    }
  }
  return Flocking::HoldsNone;
}

// The processes of the owner's account (owners: TRUE), or of every other account, whose descriptors
// lead to the file: whether one holds an exclusive flock of it (holder: its pid). Bounded by those
// processes and their descriptors, never by any account's locks elsewhere.
Flocking ReadProcesses(const struct stat& file, uid_t owner, BOOL owners, long& holder) {
  DIR* processes = opendir("/proc");
  if (!processes) return Flocking::Unknown;
  return ReadEach(processes, [&](int, const char* number) {
    holder = atol(number);
    uid_t uid = 0;
    if (!ReadEffectiveUid(holder, uid)) return FailedRead();
    if ((uid == owner) != owners) return Flocking::HoldsNone;
    DIR* descriptors = opendir(FormatString("/proc/%ld/fd", holder));
    if (!descriptors) return FailedRead();
    return ReadEach(descriptors,
                    [&](int folder, const char* fd) { return ReadDescriptor(holder, folder, fd, file); });
  });
}

// A reader of the owner's account, or root, may read the owner's processes.
BOOL MayReadOwnersProcesses(uid_t owner) { return geteuid() == owner || geteuid() == 0; }

// The first lines of /proc/locks, which every account may read, in one read cut at its bounds (a line cut
// there left out); whole when it reached the end.
std::string ReadLockList(BOOL& whole) {
  std::string text;
  whole = FALSE;
  int fd = open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  CDeadline deadline(kLockListMilliseconds);
  char buffer[16384];
  ssize_t got = -1;
  while (text.size() < kLockListBytes && !deadline.HasPassed() && (got = read(fd, buffer, sizeof(buffer))) > 0) {
    text.append(buffer, static_cast<size_t>(got));
  }
  whole = got == 0;
  close(fd);
  size_t last = text.rfind('\n');
  text.resize(last == std::string::npos ? 0 : last + 1);
  return text;
}

// The holder of the file in one read of /proc/locks (whole: the read reached its end): the fcntl write
// lock of byte 0 (byte 1 marks a run in the foreground), else an exclusive flock of a run (one of an
// earlier release, which marks nothing; the control manager cannot stop it, as it cannot stop a run in
// the foreground).
ServiceInstance ListedHolder(const struct stat& file, uid_t owner, BOOL& whole) {
  ServiceInstance holder, flocked;
  std::istringstream locks(ReadLockList(whole));
  std::string line;
  while (std::getline(locks, line)) {
    WriteLock lock;
    if (!ReadWriteLock(line, file, lock)) continue;
    long pid = lock.pid > 0 ? lock.pid : -1;
    if (lock.kind == "FLOCK" && FlockOfRun(file, lock.pid, owner)) flocked = {pid, TRUE};
    if (lock.kind != "POSIX") continue;
    if (lock.first <= kInstanceByte) holder.pid = pid;
    if (lock.first <= kForegroundByte && lock.last >= kForegroundByte) holder.foreground = TRUE;
  }
  if (holder.pid == 0) return flocked;
  return holder;
}

// The holder of a file found held by an exclusive flock, a whole answer: found among the owner's
// processes by a reader that may read them. When one of those could not be read it may be the holder,
// unless another account's process holds the flock (a flock held exclusively has one holder): the
// holder is then unknown (-1), and the file kept. Any other reader has the one read of the list, unknown
// when it was cut before its end. A run's, named or not, when only the owner could open the file.
ServiceInstance FlockHolder(const struct stat& file, uid_t owner) {
  ServiceInstance holder;
  BOOL whole = TRUE;
  long pid = 0;
  if (!MayReadOwnersProcesses(owner)) {
    holder = ListedHolder(file, owner, whole);
  } else if (Flocking found = ReadProcesses(file, owner, TRUE, pid); found == Flocking::Holds) {
    holder = {pid, TRUE};
  } else if (found == Flocking::Unknown && ReadProcesses(file, owner, FALSE, pid) != Flocking::Holds) {
    whole = FALSE;
  }
  if (!holder.pid && (!whole || FlockOfRun(file, 0, owner))) holder = {-1, TRUE};
  return holder;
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
ServiceInstance ProbedHolder(int fd, uid_t owner) {
  ServiceInstance holder = FcntlHolder(fd);
  if (holder.pid || !ExclusivelyFlocked(fd)) return holder;
  holder = FcntlHolder(fd);  // a run of this release that took both locks since the first question
  struct stat file{};
  if (holder.pid || fstat(fd, &file) != 0) return holder;
  return FlockHolder(file, owner);
}

// This process holds the lock of that file.
BOOL HeldHere(const struct stat& file) {
  struct stat held{};
  return g_held >= 0 && fstat(g_held, &held) == 0 && held.st_dev == file.st_dev && held.st_ino == file.st_ino;
}

// Held by flock for another run: none but a run of an earlier release keeps a flock of its own, and it
// holds it exclusively (another account's shared flock, which keeps this run's out, is none). A run is of
// the owner's account, so the holder is found among the owner's processes, whatever others lock.
BOOL FlockedByRun(int fd, uid_t owner) {
  if (TakeFlock(fd) || !ExclusivelyFlocked(fd)) return FALSE;
  struct stat file{};
  return fstat(fd, &file) != 0 || FlockHolder(file, owner).pid != 0;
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
int ReplaceFoundFile(int folder, const CString& name, int found, uid_t owner, BOOL foreground) {
  if (HeldForWriting(found) || FlockedByRun(found, owner)) {
    close(found);
    errno = EAGAIN;
    return -1;
  }
  TakeLocks(found, foreground);
  // Whoever opened the found file keeps a descriptor of one that no longer counts.
  int replaced = PutReplacement(folder, name, found, owner, foreground);
  CloseKeepingError(found);
  return replaced;
}

// One round: the descriptor of the locked lock file at the name (>= 0), -1 with the error when the
// lock cannot be had, -2 when the file was replaced meanwhile and the round must be tried again.
int LockRound(int folder, const CString& name, uid_t owner, BOOL foreground) {
  int found = OpenToLock(folder, name);
  if (found < 0) return found;
  if (!IsOwnLockFile(found, owner)) return ReplaceFoundFile(folder, name, found, owner, foreground);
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
  CString name = LockFileName(serviceName);
  int fd = -2;
  for (int round = 0; round < kLockRounds && fd == -2; ++round) fd = LockRound(folder, name, owner, foreground);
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
  ServiceInstance holder = ProbedHolder(fd, owner);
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
