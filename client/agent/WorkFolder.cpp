/*
 * Opens one folder, checks it through its own descriptor and then reaches what lies beneath it
 * relative to that descriptor. Open comes first; Locate turns a host path into a relative one by
 * text alone, and the other methods take that relative path. OpenParent walks it level by level
 * and hands back the last folder's descriptor with the remaining name, on which the *at system
 * calls then act. Failures are reported through the last error, where a link met on the way
 * becomes ERROR_ACCESS_DENIED.
 */
#include "client/agent/WorkFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "platform/WinError.h"

namespace {

// O_DIRECTORY and O_NOFOLLOW together make the open fail on a link, even on one that points to a
// folder.
const int kLevelFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Closes a descriptor at the end of its scope.
struct ScopedFd {
  int fd;
  ~ScopedFd() {
    // A negative value marks a failed open or a descriptor handed on, so there is nothing to
    // close.
    if (fd >= 0) close(fd);
  }
};

bool IsLink(int dir, const char* name) {
  struct stat st{};
  return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// After a failed call on `name` in `dir`: a link there is refused, else the system's error stands.
BOOL FailAt(int dir, const char* name) {
  // Saved first, because the fstatat in IsLink can overwrite errno.
  int error = errno;
  SetLastError(IsLink(dir, name) ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(error));
  return FALSE;
}

BOOL Refuse() {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// The absolute path with "." and ".." resolved and no empty part.
CString Normalise(const CString& path) {
  std::vector<CString> parts;
  for (const CString& part : SplitPath(path)) {
    if (part == "..") {
      // At the root ".." has nothing to drop and is ignored: "/../a/./b/../c" becomes "/a/c". This
      // works on the text only and looks up nothing on disk.
      if (!parts.empty()) parts.pop_back();
    } else if (part != ".") {
      parts.push_back(part);
    }
  }
  CString result;
  for (const CString& part : parts) result += "/" + part;
  return result.IsEmpty() ? CString("/") : result;
}

}  // namespace

CWorkFolder::~CWorkFolder() {
  if (m_fd >= 0) close(m_fd);
}

BOOL CWorkFolder::Open(LPCTSTR path, CString& error) {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_path = path;
  auto cannotOpen = [&] {
    SetLastErrorFromErrno();
    error.Format("Unable to open work folder '%s' (%s)", m_path.GetString(), GetLastErrorText());
    return FALSE;
  };
  if (m_path.Left(1) != "/") {
    errno = ENOENT;  // no folder of the user's own to hold it
    return cannotOpen();
  }
  m_path = Normalise(m_path);
  int slash = m_path.ReverseFind('/');
  CString name = m_path.Mid(slash + 1);
  // "/home/u/work" gives the parent "/home/u" and the name "work"; for "/work" the slash is at 0
  // and the parent is "/". Links are followed in the parent's path, but not at the folder itself.
  ScopedFd parent{open(slash > 0 ? m_path.Left(slash).GetString() : "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  // EEXIST is no failure here: whatever already has the name is judged below by opening it.
  if (parent.fd < 0 || (mkdirat(parent.fd, name, 0700) != 0 && errno != EEXIST)) return cannotOpen();
  ScopedFd folder{openat(parent.fd, name, kLevelFlags)};
  struct stat st{};
  // A link or a plain file at the name shows up as one of these two errors, and gets its own text
  // instead of the system's.
  if (folder.fd < 0 && (errno == ENOTDIR || errno == ELOOP)) {
    error.Format("Work folder '%s' refused: it is no folder", m_path.GetString());
  } else if (folder.fd < 0 || fstat(folder.fd, &st) != 0) {
    return cannotOpen();
  } else if (st.st_uid != geteuid()) {
    // Owner and mode come from fstat on the open descriptor, so they describe the very folder that
    // is kept, not whatever has its path later.
    error.Format("Work folder '%s' refused: it belongs to another account (uid %u)", m_path.GetString(),
                 static_cast<UINT>(st.st_uid));
  } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    error.Format("Work folder '%s' refused: other accounts may write it (mode %04o)", m_path.GetString(),
                 static_cast<UINT>(st.st_mode & 07777));
  } else {
    // m_fd is -1 here, so after the swap ScopedFd closes nothing and the object owns the
    // descriptor.
    std::swap(m_fd, folder.fd);
    return TRUE;
  }
  return FALSE;
}

BOOL CWorkFolder::Locate(LPCTSTR hostPath, CString& relative) const {
  CString path = hostPath;
  path.Replace('\\', '/');
  if (path.IsEmpty() || path[0] != '/') return FALSE;
  path = Normalise(path);
  if (path == m_path) {
    relative.Empty();
    return TRUE;
  }
  // The added "/" keeps a sibling out: with the folder "/u/work", "/u/work/a" gives "a" but
  // "/u/workshop/a" is refused.
  if (path.Left(m_path.GetLength() + 1) != m_path + "/") return FALSE;
  relative = path.Mid(m_path.GetLength() + 1);
  return TRUE;
}

int CWorkFolder::OpenParent(const CString& relative, CString& leaf) const {
  std::vector<CString> parts = SplitPath(relative);
  if (m_fd < 0 || parts.empty()) {
    Refuse();
    return -1;
  }
  // The walk closes each level as it leaves it, so it starts on a duplicate and m_fd stays open.
  // For "a/b/c" it opens a, then b, and returns b with the leaf "c"; the caller must close what it
  // gets.
  int dir = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
  for (size_t i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
    int next = openat(dir, parts[i], kLevelFlags);
    // Has to run before dir is closed, since it looks the name up in dir again. The -1 then taken
    // into dir ends the loop.
    if (next < 0) FailAt(dir, parts[i]);
    close(dir);
    dir = next;
  }
  leaf = parts.back();
  return dir;
}

unsigned CWorkFolder::KindOf(const CString& relative) const {
  struct stat st{};
  if (relative.IsEmpty()) return m_fd >= 0 && fstat(m_fd, &st) == 0 ? st.st_mode & S_IFMT : 0;
  CString leaf;
  ScopedFd parent{OpenParent(relative, leaf)};
  if (parent.fd < 0 || fstatat(parent.fd, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return st.st_mode & S_IFMT;
}

BOOL CWorkFolder::OpenFile(CFile& file, const CString& relative, UINT openFlags) const {
  CString leaf;
  ScopedFd parent{OpenParent(relative, leaf)};
  if (parent.fd < 0) return FALSE;
  if (file.OpenAt(parent.fd, leaf, m_path + "/" + relative, openFlags, 0600)) return TRUE;
  // Replaces the error left by OpenAt, so a link at the last part reads as access denied like one
  // further up.
  if (IsLink(parent.fd, leaf)) Refuse();
  return FALSE;
}

BOOL CWorkFolder::DeleteFile(const CString& relative) const {
  CString leaf;
  ScopedFd parent{OpenParent(relative, leaf)};
  if (parent.fd < 0) return FALSE;
  // A link is not a folder to KindOf, so it passes, and unlinkat then removes the link itself, not
  // its target.
  if (KindOf(relative) == S_IFDIR) return Refuse();
  return unlinkat(parent.fd, leaf, 0) == 0 ? TRUE : FailAt(parent.fd, leaf);
}

BOOL CWorkFolder::MoveFile(const CString& source, const CString& destination) const {
  CString sourceLeaf, destinationLeaf;
  ScopedFd from{OpenParent(source, sourceLeaf)};
  if (from.fd < 0) return FALSE;
  ScopedFd to{OpenParent(destination, destinationLeaf)};
  if (to.fd < 0) return FALSE;
  // RENAME_NOREPLACE makes the test for an existing destination and the rename one step in the
  // kernel; a separate test beforehand would leave a gap in which the destination could appear.
  if (renameat2(from.fd, sourceLeaf, to.fd, destinationLeaf, RENAME_NOREPLACE) == 0) return TRUE;
  SetLastErrorFromErrno();
  return FALSE;
}

BOOL CWorkFolder::CreateFolders(const CString& relative) const {
  if (m_fd < 0) return Refuse();
  ScopedFd dir{fcntl(m_fd, F_DUPFD_CLOEXEC, 0)};
  for (const CString& part : SplitPath(relative)) {
    if (dir.fd < 0) return FALSE;
    // EEXIST also comes for a file or a link of that name; the openat below then fails on it.
    // Levels made before a failure stay in place.
    if (mkdirat(dir.fd, part, 0700) != 0 && errno != EEXIST) return FailAt(dir.fd, part);
    int next = openat(dir.fd, part, kLevelFlags);
    if (next < 0) FailAt(dir.fd, part);
    close(dir.fd);
    dir.fd = next;
  }
  return dir.fd >= 0;
}

BOOL CWorkFolder::RemoveFolder(const CString& relative) const {
  CString leaf;
  ScopedFd parent{OpenParent(relative, leaf)};
  if (parent.fd < 0) return FALSE;
  // AT_REMOVEDIR removes an empty folder only; one with contents fails and is left as it was.
  return unlinkat(parent.fd, leaf, AT_REMOVEDIR) == 0 ? TRUE : FailAt(parent.fd, leaf);
}

BOOL CWorkFolder::FileExists(const CString& relative) const {
  unsigned kind = KindOf(relative);
  return kind != 0 && kind != S_IFDIR && kind != S_IFLNK;
}

BOOL CWorkFolder::FolderExists(const CString& relative) const { return KindOf(relative) == S_IFDIR; }
