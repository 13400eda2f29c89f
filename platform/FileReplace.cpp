#include "platform/FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/String.h"
#include "platform/WinError.h"

namespace {

BOOL FailWith(int error) {
  SetLastError(Win32ErrorFromErrno(error));
  return FALSE;
}

// The permissions the new file takes.
mode_t ChosenMode(int folder, const char* name, int mode) {
  if (mode != FILE_REPLACE_KEEP_MODE) return static_cast<mode_t>(mode) & 07777;
  struct stat existing;
  if (fstatat(folder, name, &existing, 0) == 0 && S_ISREG(existing.st_mode)) return existing.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A new file "<name>.XXXXXX" of a free name beside the file (0600), as mkostemp makes one.
int CreateTemporary(int folder, const char* name, CString& temporary) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int tries = 0; tries < 100; ++tries) {
    unsigned char random[6];
    if (getrandom(random, sizeof(random), 0) != static_cast<ssize_t>(sizeof(random))) return -1;
    temporary = CString(name) + ".";
    for (unsigned char r : random) temporary += kLetters[r % (sizeof(kLetters) - 1)];
    int fd = openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// A new file "<name>.new.<pid>.<count>" of this process's own beside the file (0666 less the umask): two
// processes may write one file at once, and with a shared name the later rename finds nothing. A name
// taken already is no live writer's (no other process has this pid, and each write of this one counts
// on): a file that a run of this pid left, before it ended or executed another program, or anything else
// made there. It goes, and the name is tried again; one made there again meanwhile gives way to the next
// count.
int CreateOwnTemporary(int folder, const char* name, CString& temporary) {
  static std::atomic<unsigned> written{0};
  unsigned count = written++;
  for (int tries = 0; tries < 100; ++tries) {
    temporary = FormatString("%s.new.%ld.%u", name, static_cast<long>(getpid()), count);
    int fd = openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
    if (unlinkat(folder, temporary, 0) != 0 || tries % 2 == 1) count = written++;
  }
  errno = EEXIST;
  return -1;
}

// The pid of a new file "<name>.new.<pid>.<count>" of a writer of the file, 0 for any other name.
pid_t OwnTemporaryPid(const char* name, const char* entry) {
  size_t length = strlen(name);
  if (strncmp(entry, name, length) != 0 || strncmp(entry + length, ".new.", 5) != 0) return 0;
  const char* pid = entry + length + 5;
  char* end = nullptr;
  long number = strtol(pid, &end, 10);
  if (*pid < '1' || *pid > '9' || end - pid > 9 || *end != '.' || end[1] == '\0') return 0;
  return strspn(end + 1, "0123456789") == strlen(end + 1) ? static_cast<pid_t>(number) : 0;
}

// Removes the new files of writers of the file whose processes have ended: one that ended between its
// new file and the rename left it there.
void RemoveEndedWritersFiles(int folder, const char* name) {
  int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = listed < 0 ? nullptr : fdopendir(listed);
  if (!entries) {
    if (listed >= 0) close(listed);
    return;
  }
  while (dirent* entry = readdir(entries)) {
    pid_t pid = OwnTemporaryPid(name, entry->d_name);
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) unlinkat(folder, entry->d_name, 0);
  }
  closedir(entries);
}

bool WriteAll(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The bytes written to the new file (its mode set first unless it is -1, synced to the disk when
// durable), closed, and renamed over the file; the new file removed when that fails.
BOOL PutInPlace(int folder, const char* name, int fd, const CString& temporary, std::string_view bytes, int mode,
                bool durable) {
  bool written = (mode < 0 || fchmod(fd, static_cast<mode_t>(mode)) == 0) && WriteAll(fd, bytes) &&
                 (!durable || fsync(fd) == 0);
  int error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && renameat(folder, temporary, folder, name) == 0) return TRUE;
  if (written) error = errno;
  unlinkat(folder, temporary, 0);
  return FailWith(error);
}

}  // namespace

BOOL WriteFileReplacing(const char* path, std::string_view bytes, int mode) {
  return WriteFileReplacingAt(AT_FDCWD, path, bytes, mode);
}

BOOL WriteFileReplacingAt(int folder, const char* name, std::string_view bytes, int mode) {
  mode_t chosen = ChosenMode(folder, name, mode);
  CString temporary;
  int fd = CreateTemporary(folder, name, temporary);
  if (fd < 0) return FailWith(errno);
  return PutInPlace(folder, name, fd, temporary, bytes, static_cast<int>(chosen), true);
}

BOOL WriteProcessFileReplacingAt(int folder, const char* name, std::string_view bytes) {
  CString temporary;
  int fd = CreateOwnTemporary(folder, name, temporary);
  if (fd < 0) return FailWith(errno);
  BOOL written = PutInPlace(folder, name, fd, temporary, bytes, -1, false);
  DWORD error = GetLastError();
  RemoveEndedWritersFiles(folder, name);
  SetLastError(error);
  return written;
}

BOOL ReadFileBounded(const char* path, size_t maxBytes, std::string& bytes) {
  bytes.clear();
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FailWith(errno);
  struct stat status;
  int error = fstat(fd, &status) != 0 ? errno : S_ISREG(status.st_mode) ? 0 : EISDIR;
  if (error != 0) {
    close(fd);
    return FailWith(error);
  }
  char block[65536];
  for (;;) {
    ssize_t n = read(fd, block, sizeof(block));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      close(fd);
      return FailWith(error);
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > maxBytes) {
      close(fd);
      bytes.clear();
      SetLastError(ERROR_FILE_TOO_LARGE);
      return FALSE;
    }
    bytes.append(block, static_cast<size_t>(n));
  }
  close(fd);
  return TRUE;
}
