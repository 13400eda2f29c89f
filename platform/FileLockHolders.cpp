#include "platform/FileLockHolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>

#include "platform/Deadline.h"
#include "platform/String.h"

namespace {

// The bounds of the one read of /proc/locks.
const size_t kLockListBytes = 256 * 1024;
const DWORD kLockListMilliseconds = 100;

void CloseKeepingError(int fd) {
  int error = errno;
  close(fd);
  errno = error;
}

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

BOOL ParseWriteLock(const std::string& line, const struct stat& file, FileWriteLock& lock) {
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
  lock.last = end == "EOF" ? LONG_MAX : atol(end.c_str());
  return TRUE;
}

// The first lines of /proc/locks in one read cut at its bounds (a line cut there left out).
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

// The uids of the "Uid:" line of a process's status: real, effective, saved, file system.
BOOL ReadUids(long pid, unsigned long (&uids)[4]) {
  std::string status;
  if (!ReadProcFile(FormatString("/proc/%ld/status", pid), status)) return FALSE;
  std::istringstream lines(status);
  std::string line;
  while (std::getline(lines, line)) {
    if (sscanf(line.c_str(), "Uid: %lu %lu %lu %lu", &uids[0], &uids[1], &uids[2], &uids[3]) == 4) return TRUE;
  }
  errno = EINVAL;
  return FALSE;
}

// A process or descriptor that ended while it was read holds nothing.
Flocking FailedRead() { return errno == ENOENT || errno == ESRCH ? Flocking::HoldsNone : Flocking::Unknown; }

// Whether the process is the account's (accounts), as its status tells; FALSE with errno when it cannot
// be read. A status the reader may not read (/proc mounted hidepid=1) is of another account's process: the
// account may read its own, and root every one.
BOOL ReadWhose(long pid, uid_t account, BOOL& accounts) {
  unsigned long uids[4] = {};
  accounts = FALSE;
  if (!ReadUids(pid, uids)) return errno == EPERM || errno == EACCES;
  accounts = std::all_of(std::begin(uids), std::end(uids), [account](unsigned long uid) { return uid == account; });
  return TRUE;
}

// The process runs the program: the last part of the first word of its command line is the program's
// name. A command line that cannot be read, other than by the process having ended, may be the program's.
BOOL RunsProgram(long pid, LPCTSTR program) {
  std::string words;
  if (!ReadProcFile(FormatString("/proc/%ld/cmdline", pid), words)) return errno != ENOENT && errno != ESRCH;
  std::string first = words.substr(0, words.find('\0'));
  return first.substr(first.rfind('/') + 1) == program;
}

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

// What a walk of processes looks for: an exclusive flock of the file, held through a descriptor by a
// process of the account's (accounts) or of any other account's.
struct Sought {
  const struct stat& file;
  uid_t account;
  BOOL accounts;
};

// The descriptor's fdinfo lists an exclusive flock of the file (taker: the pid of the process that took
// it, its thread group's). The fdinfo lists the locks taken through the descriptor's open file, which
// other processes may share (a child that inherited it, a program root runs with a descriptor another
// account passed it), with the pid of their taker, which may have ended.
BOOL ListsFlock(const std::string& info, const struct stat& file, long& taker) {
  std::istringstream lines(info);
  std::string line;
  FileWriteLock lock;
  while (std::getline(lines, line)) {
    if (line.rfind("lock:", 0) == 0 && ParseWriteLock(line.substr(5), file, lock) && lock.kind == "FLOCK") {
      taker = lock.pid;
      return TRUE;
    }
  }
  return FALSE;
}

// The descriptor was opened for writing (its fdinfo's "flags:", octal).
BOOL OpenForWriting(const std::string& info) {
  size_t at = info.find("flags:");
  unsigned flags = 0;
  return at != std::string::npos && sscanf(info.c_str() + at, "flags: %o", &flags) == 1 &&
         (flags & O_ACCMODE) != O_RDONLY;
}

// No account but the account (and a privileged process: root) could have opened the descriptor of its
// file: no other may open the file, or the descriptor writes and no other may write it (no group or other
// write bit; an ACL's entries show in the group bits).
BOOL OpenedByAccount(const std::string& info, const struct stat& file, uid_t account) {
  return OnlyAccountCouldOpen(file, account) ||
         (file.st_uid == account && (file.st_mode & (S_IWGRP | S_IWOTH)) == 0 && OpenForWriting(info));
}

// A descriptor of the process, in the folder of the process or of one of its threads: Holds when it
// leads to the file and its fdinfo lists an exclusive flock of the file that the process took itself or,
// for a process of the account's, that a descriptor only the account could have opened holds, whichever
// of its processes took it (a run's child, its taker ended). The descriptor's file is looked at without
// asking its file system (AT_STATX_DONT_SYNC), which may be another account's (FUSE) and never answer.
Flocking ReadDescriptor(long pid, const CString& folder, int descriptors, const char* number, const Sought& sought) {
  struct statx opened{};
  if (statx(descriptors, number, AT_STATX_DONT_SYNC, STATX_INO, &opened) != 0) return FailedRead();
  if (makedev(opened.stx_dev_major, opened.stx_dev_minor) != sought.file.st_dev ||
      opened.stx_ino != sought.file.st_ino) {
    return Flocking::HoldsNone;
  }
  std::string info;
  if (!ReadProcFile(folder + "/fdinfo/" + number, info)) return FailedRead();
  long taker = 0;
  if (!ListsFlock(info, sought.file, taker)) return Flocking::HoldsNone;
  BOOL accountsOwn = sought.accounts && OpenedByAccount(info, sought.file, sought.account);
  return taker == pid || accountsOwn ? Flocking::Holds : Flocking::HoldsNone;
}

// Whether one of the descriptors in the folder (of the process or of one of its threads) holds the
// flock; listed: whether the folder listed any.
Flocking ReadFolderDescriptors(long pid, const CString& folder, const Sought& sought, BOOL& listed) {
  DIR* descriptors = opendir(folder + "/fd");
  if (!descriptors) return FailedRead();
  return ReadEach(descriptors, [&](int fds, const char* fd) {
    listed = TRUE;
    return ReadDescriptor(pid, folder, fds, fd, sought);
  });
}

// Whether one of the process's descriptors holds the flock. A process whose first thread has ended lists
// none in its own folder: its threads that live list theirs.
Flocking ReadDescriptors(long pid, const Sought& sought) {
  CString folder = FormatString("/proc/%ld", pid);
  BOOL listed = FALSE;
  Flocking found = ReadFolderDescriptors(pid, folder, sought, listed);
  if (listed || found != Flocking::HoldsNone) return found;
  DIR* threads = opendir(folder + "/task");
  if (!threads) return FailedRead();
  return ReadEach(threads, [&](int, const char* thread) {
    BOOL any = FALSE;
    return ReadFolderDescriptors(pid, folder + "/task/" + thread, sought, any);
  });
}

// The processes of the account (accounts: TRUE) or of every other account, each read by read (its pid);
// holder: the pid of the one that holds the flock.
Flocking ReadProcesses(uid_t account, BOOL accounts, const std::function<Flocking(long pid)>& read, long& holder) {
  DIR* processes = opendir("/proc");
  if (!processes) return Flocking::Unknown;
  return ReadEach(processes, [&](int, const char* number) {
    holder = atol(number);
    BOOL whose = FALSE;
    if (!ReadWhose(holder, account, whose)) return FailedRead();
    return whose == accounts ? read(holder) : Flocking::HoldsNone;
  });
}

}  // namespace

BOOL OnlyAccountCouldOpen(const struct stat& file, uid_t account) {
  return file.st_uid == account && (file.st_mode & 077) == 0;
}

std::vector<FileWriteLock> ReadListedWriteLocks(const struct stat& file, BOOL& whole) {
  std::vector<FileWriteLock> locks;
  std::istringstream lines(ReadLockList(whole));
  std::string line;
  FileWriteLock lock;
  while (std::getline(lines, line)) {
    if (ParseWriteLock(line, file, lock)) locks.push_back(lock);
  }
  return locks;
}

Flocking FindAccountsFlockHolder(const struct stat& file, uid_t account, LPCTSTR program, long& holder) {
  Sought sought{file, account, TRUE};
  return ReadProcesses(account, TRUE, [&](long pid) {
    Flocking found = ReadDescriptors(pid, sought);
    return found != Flocking::Unknown || RunsProgram(pid, program) ? found : Flocking::HoldsNone;
  }, holder);
}

Flocking FindOtherAccountsFlockHolder(const struct stat& file, uid_t account) {
  long holder = 0;
  Sought sought{file, account, FALSE};
  return ReadProcesses(account, FALSE, [&](long pid) { return ReadDescriptors(pid, sought); }, holder);
}
