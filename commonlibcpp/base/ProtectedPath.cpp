#include "commonlibcpp/base/ProtectedPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"

BOOL CProtectedPath::IsSafeOwner(uid_t owner) { return owner == 0 || owner == geteuid(); }

BOOL CProtectedPath::IsProtectedFolder(LPCTSTR folder, CString& resolved, CString& reason) {
  char* real = realpath(folder, nullptr);
  if (!real) {
    reason.Format("folder '%s' not found (%s)", folder, GetLastErrorText());
    return FALSE;
  }
  CString path(real);
  free(real);
  resolved = path;
  for (BOOL first = TRUE;; first = FALSE) {
    struct stat info {};
    if (lstat(path, &info) != 0 || !S_ISDIR(info.st_mode)) {
      reason.Format("'%s' is not a folder", path.GetString());
      return FALSE;
    }
    BOOL othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (!IsSafeOwner(info.st_uid) || (othersWrite && (first || !(info.st_mode & S_ISVTX)))) {
      reason.Format("folder '%s' may be changed by other accounts", path.GetString());
      return FALSE;
    }
    if (path == "/") return TRUE;
    path = GetPathPart(path, 0);
  }
}

BOOL CProtectedPath::IsProtectedFolder(LPCTSTR folder, CString& reason) {
  CString resolved;
  return IsProtectedFolder(folder, resolved, reason);
}

BOOL CProtectedPath::IsProtectedFile(LPCTSTR path, CString& reason) {
  struct stat info {};
  if (lstat(path, &info) != 0) {
    reason.Format("file '%s' not found (%s)", path, GetLastErrorText());
    return FALSE;
  }
  if (!S_ISREG(info.st_mode) || !IsSafeOwner(info.st_uid) || (info.st_mode & (S_IWGRP | S_IWOTH))) {
    reason.Format("file '%s' may be changed by other accounts", path);
    return FALSE;
  }
  return IsProtectedFolder(GetPathPart(path, 0), reason);
}
