// Confines the paths of the host's file and folder commands to the client's work folder. A host path
// has '\' as separator; its local form has '/'. It must be absolute, and after "." and ".." are
// resolved it must lie in the folder (or be the folder); its deepest existing part, with every
// symbolic link followed, must lie in the folder's real location too, so a link cannot lead out.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

class CWorkFolderGuard {
 public:
  explicit CWorkFolderGuard(LPCTSTR folder);

  // The local, normalised path; FALSE when it lies outside the folder.
  BOOL Resolve(LPCTSTR hostPath, CString& localPath) const;

 private:
  static CString Normalise(const CString& path);
  BOOL Inside(const CString& path, const CString& folder) const;
  BOOL ExistingPartInside(const CString& path) const;

  CString m_folder;
};
