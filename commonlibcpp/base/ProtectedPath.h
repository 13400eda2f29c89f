// Files and folders that no other account may change: a root process runs, loads or copies only such.
// A protected folder and every folder above it belong to root (or to the account running the program)
// and are writable by no one else; a folder above it that others may write is accepted only with the
// sticky bit (/tmp), which keeps others from replacing what they do not own. Links are resolved first:
// the resolved path, made of protected folders only, is the one to use from then on, as no other
// account can change where it leads.
#pragma once

#include <sys/types.h>

#include "platform/String.h"
#include "platform/Win32Types.h"

class CProtectedPath {
 public:
  // Root, or the account running the program.
  static BOOL IsSafeOwner(uid_t owner);
  // FALSE with the reason when others may change the folder or it is missing; resolved receives its
  // real path (no link left in it).
  static BOOL IsProtectedFolder(LPCTSTR folder, CString& resolved, CString& reason);
  static BOOL IsProtectedFolder(LPCTSTR folder, CString& reason);
  // Whether no other account may change where the path leads, the path itself anyone's: every name on
  // its way, a link's own and those of its target too, lies in a folder of root's or the caller's that
  // others may not write, or only with the sticky bit when the name is root's or the caller's (the
  // sticky bit keeps others from replacing only what they do not own). FALSE with the reason, and the
  // folder others may change in unprotected ("" when the path is missing); resolved receives the real
  // path, the one to use from then on.
  static BOOL IsProtectedPlace(LPCTSTR path, CString& resolved, CString& unprotected, CString& reason);
  // A regular file (not a link) of a protected folder, owned as above and writable by no one else.
  static BOOL IsProtectedFile(LPCTSTR path, CString& reason);
};
