/*
 * Decides in two steps whether a host path stays in the folder. Resolve first normalises the text
 * and compares it with m_folder, then ExistingPartInside asks the file system where the part that
 * already exists really lies. localPath may be written even when Resolve returns FALSE, so only
 * the result tells whether to use it.
 */
#include "client/agent/WorkFolderGuard.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <vector>

namespace {

// The real location of an existing path; FALSE for a dangling link or a missing path.
BOOL RealPath(const CString& path, CString& real) {
  char buffer[PATH_MAX];
  if (!realpath(path, buffer)) return FALSE;
  real = buffer;
  return TRUE;
}

}  // namespace

CWorkFolderGuard::CWorkFolderGuard(LPCTSTR folder) : m_folder(Normalise(folder)) {}

CString CWorkFolderGuard::Normalise(const CString& path) {
  std::vector<CString> parts;
  int position = 0;
  for (CString part = path.Tokenize("/", position); position >= 0; part = path.Tokenize("/", position)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  CString result;
  for (const CString& part : parts) result += "/" + part;
  return result.IsEmpty() ? CString("/") : result;
}

BOOL CWorkFolderGuard::Inside(const CString& path, const CString& folder) const {
  if (folder == "/") return TRUE;
  // The character after the prefix must be a slash, or "/workshop" would count as inside "/work".
  return path == folder || (path.GetLength() > folder.GetLength() && path.Left(folder.GetLength()) == folder &&
                            path[folder.GetLength()] == '/');
}

BOOL CWorkFolderGuard::ExistingPartInside(const CString& path) const {
  CString realFolder;
  if (!RealPath(m_folder, realFolder)) realFolder = m_folder;
  CString existing = path;
  struct stat info;
  // Cuts parts off the end until something exists: for "/w/a/b" with only "/w/a" present it stops
  // at "/w/a". lstat also counts a dangling link as existing, so RealPath then fails on it and the
  // path is refused.
  while (lstat(existing, &info) != 0) {
    if (existing == m_folder) return TRUE;  // nothing of the path exists yet
    if (existing.GetLength() <= 1) return FALSE;
    existing = existing.Left(existing.ReverseFind('/'));
  }
  CString real;
  return RealPath(existing, real) && Inside(real, realFolder);
}

BOOL CWorkFolderGuard::Resolve(LPCTSTR hostPath, CString& localPath) const {
  CString path = hostPath;
  path.Replace('\\', '/');
  if (path.IsEmpty() || path[0] != '/') return FALSE;
  localPath = Normalise(path);
  return Inside(localPath, m_folder) && ExistingPartInside(localPath);
}
