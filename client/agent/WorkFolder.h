// A work folder of the client (the agent's "TrovanelClient", the gateway relay's "TrovanelGateway"),
// opened and checked at every start: a folder, not a link, of the running account that no other account
// may write, made 0700 when missing. The host's paths are reached beneath the folder's descriptor, each
// level opened without following a link (O_NOFOLLOW), so a link put in after the check is never
// followed, and a folder renamed away or replaced at its path is not left. Files it creates are 0600,
// folders 0700. A host path has '\' as separator; it must be absolute and, with "." and ".." resolved,
// lie in the folder's path.
#pragma once

#include "platform/File.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CWorkFolder {
 public:
  CWorkFolder() = default;
  ~CWorkFolder();
  CWorkFolder(const CWorkFolder&) = delete;
  CWorkFolder& operator=(const CWorkFolder&) = delete;

  // Makes the folder when missing (its parent must exist) and opens it; FALSE with the refusal's text.
  BOOL Open(LPCTSTR path, CString& error);
  BOOL IsOpen() const { return m_fd >= 0; }
  const CString& GetPath() const { return m_path; }

  // The host path relative to the folder ("" for the folder itself); FALSE when it lies outside.
  BOOL Locate(LPCTSTR hostPath, CString& relative) const;

  // On a relative path of Locate; FALSE with the last error set, ERROR_ACCESS_DENIED when a link is on
  // the way, the path is the folder itself or the folder is not open.
  BOOL OpenFile(CFile& file, const CString& relative, UINT openFlags) const;
  BOOL DeleteFile(const CString& relative) const;
  // Fails when the destination exists.
  BOOL MoveFile(const CString& source, const CString& destination) const;
  // The folder and every missing level; an existing folder is success.
  BOOL CreateFolders(const CString& relative) const;
  BOOL RemoveFolder(const CString& relative) const;
  // Present as something other than a folder, or as a folder; a link counts as neither.
  BOOL FileExists(const CString& relative) const;
  BOOL FolderExists(const CString& relative) const;

 private:
  // The folder holding the path's last part (a new descriptor, -1 on failure) and that part.
  int OpenParent(const CString& relative, CString& leaf) const;
  // The kind of the path's last part (S_IFREG, S_IFDIR ...; 0 when missing or on failure).
  unsigned KindOf(const CString& relative) const;

  CString m_path;
  int m_fd = -1;
};
