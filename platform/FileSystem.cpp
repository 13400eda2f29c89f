#include "platform/FileSystem.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  if (errno != EINVAL && errno != ENOSYS) return Fail();
  // A file system without RENAME_NOREPLACE: check, then rename.
  struct stat st{};
  if (lstat(newName, &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  return rename(existingName, newName) == 0 ? TRUE : Fail();
}

BOOL DeleteFile(const char* path) {
  struct stat st{};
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
