// One run of a tray program per user: a lock on a file of the user's private runtime folder, named
// after the program's title, held until the process ends. The kernel drops it with the process, so a
// crashed run never keeps the next one out.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

class CTrayInstanceLock {
 public:
  CTrayInstanceLock() = default;
  ~CTrayInstanceLock();
  CTrayInstanceLock(const CTrayInstanceLock&) = delete;
  CTrayInstanceLock& operator=(const CTrayInstanceLock&) = delete;

  // TRUE when this process now holds the lock of the title; FALSE when another run holds it or the
  // lock file cannot be opened (the runtime folder missing, or the name a link).
  BOOL Acquire(LPCTSTR title);
  static CString GetLockPath(LPCTSTR title);

 private:
  int m_fd = -1;
};
