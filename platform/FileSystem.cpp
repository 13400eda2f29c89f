/*
 * Answers Win32 file calls with POSIX ones, turning errno into the thread's last error, mostly
 * through Fail. Where the two systems differ, as in renaming over an existing name, the code
 * refuses the case itself. A caller must read the error before another call that may set it.
 */
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/WinError.h"

namespace {

BOOL Fail() {
  SetLastErrorFromErrno();
  return FALSE;
}

}  // namespace

DWORD GetFileAttributes(const char* path) {
  struct stat st{};
  if (!path || stat(path, &st) != 0) {
    SetLastErrorFromErrno();
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return access(path, W_OK) == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY;
}

BOOL MoveFile(const char* existingName, const char* newName) {
  if (renameat2(AT_FDCWD, existingName, AT_FDCWD, newName, RENAME_NOREPLACE) == 0) return TRUE;
  // EINVAL can also mean a folder moved into itself; the plain rename below then fails with it
  // again.
  if (errno != EINVAL && errno != ENOSYS) return Fail();
  // A file system without RENAME_NOREPLACE: check, then rename.
  struct stat st{};
  // With lstat, a dangling link at the new name counts as existing too.
  if (lstat(newName, &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  return rename(existingName, newName) == 0 ? TRUE : Fail();
}

BOOL DeleteFile(const char* path) {
  struct stat st{};
  // lstat sees a link itself, so a link to a folder passes this check and unlink removes only the
  // link.
  if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return unlink(path) == 0 ? TRUE : Fail();
}

BOOL CreateDirectory(const char* path, void*) { return mkdir(path, 0755) == 0 ? TRUE : Fail(); }

BOOL RemoveDirectory(const char* path) { return rmdir(path) == 0 ? TRUE : Fail(); }

UINT GetDriveType(const char* rootPath) {
  return rootPath && std::string_view(rootPath) == "/" ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

UINT GetTempFileName(const char* folder, const char* prefix, UINT unique, char* tempFileName) {
  std::string base = std::string(folder ? folder : "") + "/" + std::string(prefix ? prefix : "").substr(0, 3);
  if (base.size() + 9 > MAX_PATH - 1) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  auto nameOf = [&](UINT number) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%X.TMP", number & 0xFFFFu);
    std::snprintf(tempFileName, MAX_PATH, "%s%s", base.c_str(), hex);
  };
  if (unique != 0) {
    nameOf(unique);
    return unique & 0xFFFFu;
  }
  UINT start = (static_cast<UINT>(getpid()) * 7919u + static_cast<UINT>(time(nullptr))) & 0xFFFFu;
  for (UINT step = 0; step < 0xFFFFu; ++step) {
    // Runs through 1 to 65535 once each, leaving out 0, which means failure: a start of 65534
    // gives 65535, then 1.
    UINT number = (start + step) % 0xFFFFu + 1;
    nameOf(number);
    int fd = open(tempFileName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      close(fd);
      return number;
    }
    if (errno != EEXIST) return Fail();
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}
