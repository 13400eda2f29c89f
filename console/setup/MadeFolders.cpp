#include "console/setup/MadeFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

#include "commonlibcpp/base/FileReplace.h"
#include "commonlibcpp/base/ShellFolders.h"
#include "platform/Environment.h"
#include "platform/Module.h"
#include "platform/ServiceInstanceLock.h"

namespace {

const char kRecordFolder[] = "var/lib/trovanel";
const char kRecordName[] = "TrovanelAdmMadeFolders";
const char kNewRecordName[] = "TrovanelAdmMadeFolders.new";

CString RecordPath() { return TrovanelRootPath(kRecordFolder) + "/" + kRecordName; }

bool IsFolder(const CString& path) {
  struct stat st{};
  return lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the opened file is the root's owner's and none of the write bits given is set.
bool IsOwnersAlone(int fd, mode_t writers) {
  struct stat info{};
  uid_t owner = 0;
  return fstat(fd, &info) == 0 && GetTrovanelRootOwner(owner) && info.st_uid == owner && !(info.st_mode & writers);
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// The record's lines; FALSE (none) when there is no record or it is not a plain file of the root's
// owner which neither group nor others may write (it names what the uninstallation removes), as the
// descriptor read tells.
bool ReadRecord(std::vector<CString>& folders) {
  folders.clear();
  int fd = open(RecordPath(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info{};
  bool trusted = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && IsOwnersAlone(fd, S_IWGRP | S_IWOTH);
  std::istringstream lines(trusted ? ReadAll(fd) : std::string());
  close(fd);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) folders.emplace_back(line.c_str());
  }
  return trusted;
}

// The record written new beside itself and renamed over it, in a folder of the root's owner that others
// may not write, never through a link. The record's new file of earlier releases (<record>.new), or a
// link at that name, is removed first.
void WriteRecord(const CString& text) {
  CString path = TrovanelRootPath(kRecordFolder);
  CreateFolderTree(path);
  int folder = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return;
  if (IsOwnersAlone(folder, S_IWOTH)) {
    unlinkat(folder, kNewRecordName, 0);
    WriteFileReplacingAt(folder, kRecordName, std::string_view(text.GetString(), text.GetLength()), 0644);
  }
  close(folder);
}

// Whether the setup may have made the folder: a path without "." or ".." at or below the base of the
// menu's folder (the programs' prefix) or of the autostart folder (the first configuration folder).
bool IsBelowTheBases(const CString& folder, const std::vector<CString>& bases) {
  std::string path = std::string(folder.GetString()) + "/";
  if (path[0] != '/' || path.find("/./") != std::string::npos || path.find("/../") != std::string::npos) return false;
  return std::any_of(bases.begin(), bases.end(), [&](const CString& base) {
    return folder == base || folder.Left(base.GetLength() + 1) == base + "/";
  });
}

// Why a name in the folder cannot be walked into or removed.
CString Refusal(int at, const CString& name, int error) {
  struct stat info{};
  if (error == ENOTDIR && fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) return "a link";
  return error == ENOTDIR ? CString("not a folder") : CString(strerror(error));
}

// Removes the path below the root (unlinkat's flags: AT_REMOVEDIR for an empty folder), walking down from
// the root and following no link; "" when it went, was not there or (a folder) holds anything, else why it
// stays. The walk starts at the root, opened by the path the installation gives: the bases lie inside it
// (GetInstallPrefix, ShellFolders.h), and it is the deepest folder its owner cannot have replaced, as any
// name inside it may be the owner's link, the bases' own too (<root>/usr/local).
CString RemoveBelowTheRoot(const CString& path, int flags) {
  CString root = TrovanelRoot(), walked = root == "/" ? CString() : root;
  std::vector<CString> names = SplitPath(path.Mid(walked.GetLength()));
  if (path.Left(walked.GetLength() + 1) != walked + "/" || names.empty()) return "";
  int at = open(root, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return strerror(errno);
  CString reason;
  for (size_t i = 0; at >= 0 && i + 1 < names.size(); ++i) {
    walked += "/" + names[i];
    int folder = openat(at, names[i], O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0 && errno != ENOENT) {
      reason = FormatString("'%s' on its way is %s", walked.GetString(), Refusal(at, names[i], errno).GetString());
    }
    close(at);
    at = folder;
  }
  if (at < 0) return reason;
  if (unlinkat(at, names.back(), flags) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST) {
    reason = Refusal(at, names.back(), errno);
  }
  close(at);
  return reason;
}

}  // namespace

std::vector<CString> MissingFolders(const CString& folder) {
  std::vector<CString> missing;
  for (CString path = folder; path.GetLength() > 1 && !IsFolder(path); path = path.Left(path.ReverseFind('/'))) {
    missing.push_back(path);
  }
  return missing;
}

void RecordMadeFolders(const std::vector<CString>& missing) {
  std::vector<CString> folders;
  ReadRecord(folders);
  size_t known = folders.size();
  for (const CString& folder : missing) {
    if (IsFolder(folder) && std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  if (folders.size() == known) return;
  CString text;
  for (const CString& folder : folders) text += folder + "\n";
  WriteRecord(text);
}

std::vector<CString> RemoveMadeFolders() {
  std::vector<CString> folders, left;
  if (!ReadRecord(folders)) return left;
  auto remove = [&](const CString& path, int flags) {
    CString reason = RemoveBelowTheRoot(path, flags);
    if (!reason.IsEmpty()) left.push_back(FormatString("'%s' stays: %s", path.GetString(), reason.GetString()));
  };
  std::vector<CString> bases = {GetInstallPrefix(), GetSpecialFolderPath(CSIDL_COMMON_APPDATA)};
  // A deeper folder has the longer path: it goes before the one that holds it.
  std::sort(folders.begin(), folders.end(), [](const CString& a, const CString& b) { return a.GetLength() > b.GetLength(); });
  for (const CString& folder : folders) {
    if (IsBelowTheBases(folder, bases)) remove(folder, AT_REMOVEDIR);
  }
  remove(RecordPath(), 0);
  return left;
}
