/*
 * Replaces a file by writing a temporary one in the same folder and renaming it over the target,
 * so readers find either the old contents or the new. Failures remove the temporary file and set
 * the last error. The bounded reader is separate and loads a regular file up to a given size.
 */
#include "commonlibcpp/base/FileReplace.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
  // The mask can only be read by setting it, so the second call puts it back. A mask of 022 gives
  // 0644.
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
    // Only a name already in use is worth another try; other errors go back with errno intact.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool WriteAll(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    // A write may take only part of the data, so the loop goes on from what is done.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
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
  // fchmod sets the mode exactly, whatever the mask. fsync comes before the rename, so the name
  // doesn't move to data that hasn't reached the disk.
  bool written = fchmod(fd, chosen) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
  // Saved now because close and unlinkat may change errno.
  int error = errno;
  // close can report a late write error; it counts only if nothing failed earlier.
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && renameat(folder, temporary, folder, name) == 0) return TRUE;
  if (written) error = errno;
  unlinkat(folder, temporary, 0);
  return FailWith(error);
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
    // The limit applies to bytes actually read, so a file that grows meanwhile is caught too. With
    // a limit of 10, 10 bytes pass and 11 fail.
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
