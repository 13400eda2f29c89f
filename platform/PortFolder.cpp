/*
 * Walks from "/" to the folder of a file, holding one descriptor at a time, and works out whose
 * rights the file is written with. Open splits the path and calls Enter for each folder; Enter
 * opens it relative to the previous one and has Check judge owner and mode. The outcome stays in
 * m_fd, m_foreign, m_writer and m_group.
 */
#include "platform/PortFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/WinError.h"

namespace {

// Every level is opened as a path only (no read right needed, no device opened) and never through a link.
const int kLevelFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

PortFolder::~PortFolder() {
  if (m_fd >= 0) close(m_fd);
}

DWORD PortFolder::Open(const CString& path, CString& name, mode_t createMode) {
  std::string text = path.str();
  std::vector<CString> parts = SplitPath(path);
  if (text.empty() || text[0] != '/' || text.back() == '/' || parts.empty()) return ERROR_INVALID_NAME;
  for (const CString& part : parts) {
    if (part == "." || part == "..") return ERROR_INVALID_NAME;
  }
  m_writer = geteuid();
  m_group = getegid();
  DWORD rc = Enter("/", parts.size() == 1, 0);
  for (size_t i = 0; rc == ERROR_SUCCESS && i + 1 < parts.size(); ++i) {
    // The last part is the file name and is not entered. For "/a/b/f" the folder "b" (i = 1) is
    // the last one.
    rc = Enter(parts[i], i + 2 == parts.size(), createMode);
  }
  if (rc == ERROR_SUCCESS && m_foreign && geteuid() != 0) rc = ERROR_ACCESS_DENIED;
  name = parts.back();
  return rc;
}

DWORD PortFolder::Enter(const char* name, bool last, mode_t createMode) {
  int at = m_fd >= 0 ? m_fd : AT_FDCWD;
  int next = openat(at, name, kLevelFlags);
  // EEXIST means that another process made the folder in between; it is opened and checked like
  // any other.
  if (next < 0 && errno == ENOENT && createMode && (mkdirat(at, name, createMode) == 0 || errno == EEXIST)) {
    next = openat(at, name, kLevelFlags);
  }
  if (next < 0) return Win32ErrorFromErrno(errno);
  // The old descriptor is the base of openat, so it is closed only after the new one is open.
  if (m_fd >= 0) close(m_fd);
  m_fd = next;
  return Check(last);
}

DWORD PortFolder::Check(bool last) {
  struct stat st{};
  if (fstat(m_fd, &st) != 0) return Win32ErrorFromErrno(errno);
  // With O_PATH, O_NOFOLLOW opens the link itself instead of failing, so links have to be caught
  // here.
  if (S_ISLNK(st.st_mode)) return ERROR_ACCESS_DENIED;
  if (!S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  // A folder of mode 1777 may be passed through but may not be the last one.
  if (othersWrite && (last || !(st.st_mode & S_ISVTX))) return ERROR_ACCESS_DENIED;
  if (st.st_uid == 0 || st.st_uid == geteuid()) return ERROR_SUCCESS;
  if (m_foreign && st.st_uid != m_writer) return ERROR_ACCESS_DENIED;
  m_foreign = true;
  m_writer = st.st_uid;
  m_group = st.st_gid;
  return ERROR_SUCCESS;
}
