// CFileEx: CFile with an open-or-create call, handle hand-over, and size and file-time calls; and the
// same size and time calls on a path.
#pragma once

#include "platform/File.h"
#include "platform/Win32Types.h"

class CFileEx : public CFile {
 public:
  ~CFileEx() override = default;

  // Open with the flags, and when that fails again with modeCreate added. FALSE without raising;
  // the last error is then that of the second attempt.
  BOOL OpenEx(const char* path, UINT openFlags, CFileException* error = nullptr);
  void Close() override;
  BOOL IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }
  // Takes a file handle when none is held.
  BOOL AttachHandle(HANDLE handle);
  // Forgets the handle without closing it; FALSE when none is held.
  BOOL DetachHandle();
  BOOL GetFileSize(DWORD& high, DWORD& low) const;
  BOOL GetFileTime(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) const;
  BOOL SetFileTime(const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);
  BOOL IsEndOfFile() const { return GetLength() == GetPosition(); }
};

// Each opens the file for the call; FALSE when it cannot be opened.
BOOL GetFileSizeOfPath(const char* path, DWORD& high, DWORD& low);
BOOL GetFileTimeOfPath(const char* path, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
BOOL SetFileTimeOfPath(const char* path, const FILETIME* creation, const FILETIME* lastAccess,
                       const FILETIME* lastWrite);
