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

// A descriptor of the process: Holds when it leads to the file and its fdinfo lists an exclusive flock of
// the file that the process took itself. The fdinfo lists the locks taken through the descriptor's open
// file with the pid of their taker, which may be another process that shared the open file with it (a
// program root runs with a descriptor another account passed it) and may have ended. The descriptor's
// file is looked at without asking its file system (AT_STATX_DONT_SYNC), which may be another account's
// (FUSE) and never answer.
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
  FileWriteLock lock;
  while (std::getline(lines, line)) {
    if (line.rfind("lock:", 0) == 0 && ParseWriteLock(line.substr(5), file, lock) && lock.kind == "FLOCK" &&
        lock.pid == pid) {
      return Flocking::Holds;
    }
  }
  return Flocking::HoldsNone;
}

// Whether one of the process's descriptors holds an exclusive flock of the file.
Flocking ReadDescriptors(long pid, const struct stat& file) {
  DIR* descriptors = opendir(FormatString("/proc/%ld/fd", pid));
  if (!descriptors) return FailedRead();
  return ReadEach(descriptors, [&](int folder, const char* fd) { return ReadDescriptor(pid, folder, fd, file); });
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
  return ReadProcesses(account, TRUE, [&](long pid) {
    Flocking found = ReadDescriptors(pid, file);
    return found != Flocking::Unknown || RunsProgram(pid, program) ? found : Flocking::HoldsNone;
  }, holder);
}

Flocking FindOtherAccountsFlockHolder(const struct stat& file, uid_t account) {
  long holder = 0;
  return ReadProcesses(account, FALSE, [&](long pid) { return ReadDescriptors(pid, file); }, holder);
}
