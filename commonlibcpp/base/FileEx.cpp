/*
 * Adds handle hand-over, size and time calls to a file object, with m_hFile as the shared state:
 * INVALID_HANDLE_VALUE means that nothing is held. The path functions open a local object and use
 * its methods.
 */
#include "commonlibcpp/base/FileEx.h"

#include "platform/WinError.h"

BOOL CFileEx::OpenEx(const char* path, UINT openFlags, CFileException* error) {
  // Any failure of the first attempt leads to the second, not only a missing file.
  return Open(path, openFlags, error) || Open(path, openFlags | modeCreate, error);
}

void CFileEx::Close() {
  CFile::Close();
  m_hFile = INVALID_HANDLE_VALUE;
}

BOOL CFileEx::AttachHandle(HANDLE handle) {
  // Refusing here keeps a held handle from being overwritten and lost.
  if (IsOpen()) return FALSE;
  m_hFile = handle;
  return TRUE;
}

BOOL CFileEx::DetachHandle() {
  if (!IsOpen()) return FALSE;
  // From here on, closing the handle is up to the caller.
  m_hFile = INVALID_HANDLE_VALUE;
  return TRUE;
}

BOOL CFileEx::GetFileSize(DWORD& high, DWORD& low) const {
  DWORD highPart = 0;
  low = ::GetFileSize(m_hFile, &highPart);
  // 0xFFFFFFFF can also be a real low half: a size of 0x1FFFFFFFF gives it with high 1. Only the
  // last error tells the two apart.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return FALSE;
  high = highPart;
  return TRUE;
}

BOOL CFileEx::GetFileTime(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) const {
  return ::GetFileTime(m_hFile, creation, lastAccess, lastWrite);
}

BOOL CFileEx::SetFileTime(const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  return ::SetFileTime(m_hFile, creation, lastAccess, lastWrite);
}

BOOL GetFileSizeOfPath(const char* path, DWORD& high, DWORD& low) {
  CFileEx file;
  return file.Open(path, CFile::modeRead | CFile::shareDenyNone) && file.GetFileSize(high, low);
}

BOOL GetFileTimeOfPath(const char* path, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  CFileEx file;
  return file.Open(path, CFile::modeRead | CFile::shareDenyNone) && file.GetFileTime(creation, lastAccess, lastWrite);
}

BOOL SetFileTimeOfPath(const char* path, const FILETIME* creation, const FILETIME* lastAccess,
                       const FILETIME* lastWrite) {
  CFileEx file;
  return file.Open(path, CFile::modeWrite | CFile::shareExclusive) &&
         file.SetFileTime(creation, lastAccess, lastWrite);
}
