#include "commonlibcpp/base/ProtectedPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"

namespace {

// The names of the path, in order ("" and "." left out).
std::deque<std::string> Names(const std::string& path) {
  std::deque<std::string> names;
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string name = path.substr(at, end - at);
    if (!name.empty() && name != ".") names.push_back(name);
    at = end + 1;
  }
  return names;
}

// Whether no other account may change the name of an entry of the given owner in the folder: the folder is
// root's or the caller's and others may not write it, or only with the sticky bit and the entry root's or
// the caller's (the sticky bit keeps others from replacing only what they do not own).
BOOL KeepsEntry(const struct stat& folder, uid_t entryOwner) {
  BOOL othersWrite = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return CProtectedPath::IsSafeOwner(folder.st_uid) &&
         (!othersWrite || ((folder.st_mode & S_ISVTX) && CProtectedPath::IsSafeOwner(entryOwner)));
}

}  // namespace

BOOL CProtectedPath::IsSafeOwner(uid_t owner) { return owner == 0 || owner == geteuid(); }

BOOL CProtectedPath::IsProtectedFolder(LPCTSTR folder, CString& resolved, CString& reason) {
  char* real = realpath(folder, nullptr);
  if (!real) {
    reason.Format("folder '%s' not found (%s)", folder, GetLastErrorText());
    return FALSE;
  }
  CString path(real);
  free(real);
  resolved = path;
  for (BOOL first = TRUE;; first = FALSE) {
    struct stat info {};
    if (lstat(path, &info) != 0 || !S_ISDIR(info.st_mode)) {
      reason.Format("'%s' is not a folder", path.GetString());
      return FALSE;
    }
    BOOL othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (!IsSafeOwner(info.st_uid) || (othersWrite && (first || !(info.st_mode & S_ISVTX)))) {
      reason.Format("folder '%s' may be changed by other accounts", path.GetString());
      return FALSE;
    }
    if (path == "/") return TRUE;
    path = GetPathPart(path, 0);
  }
}

BOOL CProtectedPath::IsProtectedFolder(LPCTSTR folder, CString& reason) {
  CString resolved;
  return IsProtectedFolder(folder, resolved, reason);
}

BOOL CProtectedPath::IsProtectedPlace(LPCTSTR path, CString& resolved, CString& unprotected, CString& reason) {
  unprotected.Empty();
  char cwd[PATH_MAX];
  std::string given = path;
  if (given[0] != '/') given = std::string(getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + given;
  // Walked down from "/" name by name, each link's target in place of its name, so that every name met,
  // a link's own too, is checked in the real folder that holds it.
  std::deque<std::string> names = Names(given);
  std::string at = "/";
  for (int links = 0; !names.empty();) {
    std::string name = names.front(), next = (at == "/" ? "" : at) + "/" + name;
    names.pop_front();
    if (name == "..") {
      if (at != "/") at = GetPathPart(at.c_str(), 0).GetString();
      continue;
    }
    struct stat folder {}, entry {};
    if (lstat(at.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
      reason.Format("'%s' is not a folder", at.c_str());
      return FALSE;
    }
    if (lstat(next.c_str(), &entry) != 0) {
      reason.Format("path '%s' not found (%s)", path, strerror(errno));
      return FALSE;
    }
    if (!KeepsEntry(folder, entry.st_uid)) {
      unprotected = at.c_str();
      reason.Format("folder '%s' may be changed by other accounts", at.c_str());
      return FALSE;
    }
    if (!S_ISLNK(entry.st_mode)) {
      at = next;
      continue;
    }
    char target[PATH_MAX];
    ssize_t length = ++links > 40 ? -1 : readlink(next.c_str(), target, sizeof target - 1);
    if (length <= 0) {
      reason.Format("path '%s' not found (%s)", path, strerror(links > 40 ? ELOOP : errno));
      return FALSE;
    }
    std::deque<std::string> through = Names(std::string(target, static_cast<size_t>(length)));
    names.insert(names.begin(), through.begin(), through.end());
    if (target[0] == '/') at = "/";
  }
  resolved = at.c_str();
  return TRUE;
}

BOOL CProtectedPath::IsProtectedFile(LPCTSTR path, CString& reason) {
  struct stat info {};
  if (lstat(path, &info) != 0) {
    reason.Format("file '%s' not found (%s)", path, GetLastErrorText());
    return FALSE;
  }
  if (!S_ISREG(info.st_mode) || !IsSafeOwner(info.st_uid) || (info.st_mode & (S_IWGRP | S_IWOTH))) {
    reason.Format("file '%s' may be changed by other accounts", path);
    return FALSE;
  }
  return IsProtectedFolder(GetPathPart(path, 0), reason);
}
