/*
 * Keeps one run per title by a non-blocking exclusive flock, held as long as the object's
 * descriptor stays open.
 */
#include "client/tray/TrayInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Environment.h"

CTrayInstanceLock::~CTrayInstanceLock() {
  if (m_fd >= 0) close(m_fd);
}

CString CTrayInstanceLock::GetLockPath(LPCTSTR title) {
  CString folder = GetPrivateTempFolder();
  if (folder.IsEmpty()) return CString();
  CString name(title);
  // "TrovanelTray Version 4.7" gives the file name "TrovanelTray_Version_4.7.lock".
  name.Replace(' ', '_');
  name.Replace('/', '_');
  return folder + "/" + name + ".lock";
}

BOOL CTrayInstanceLock::Acquire(LPCTSTR title) {
  if (m_fd >= 0) return TRUE;
  CString path = GetLockPath(title);
  if (path.IsEmpty()) return FALSE;
  int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return FALSE;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // m_fd stays -1 here, so a later call can try again.
    close(fd);
    return FALSE;
  }
  m_fd = fd;
  return TRUE;
}
