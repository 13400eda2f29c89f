#include "console/setup/MadeFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <string>

#include "commonlibcpp/base/ShellFolders.h"
#include "platform/Environment.h"
#include "platform/FileReplace.h"
#include "platform/FolderWalk.h"
#include "platform/Module.h"

namespace {

const char kRecordFolder[] = "var/lib/trovanel";
const char kRecordName[] = "TrovanelAdmMadeFolders";
const char kNewRecordName[] = "TrovanelAdmMadeFolders.new";

CString RecordPath() { return TrovanelRootPath(kRecordFolder) + "/" + kRecordName; }

bool IsFolder(const CString& path) {
  struct stat st{};
  return lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The root, opened once for the whole of a recording or a removal: every walk starts from that one folder.
int OpenRoot() { return open(TrovanelRoot(), O_PATH | O_DIRECTORY | O_CLOEXEC); }

// Whether the opened file is the opened root's owner's and none of the write bits given is set.
bool IsOwnersAlone(int root, int fd, mode_t writers) {
  struct stat owner{}, info{};
  return fstat(root, &owner) == 0 && fstat(fd, &info) == 0 && info.st_uid == owner.st_uid && !(info.st_mode & writers);
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// The record's lines, read through no link from the opened root; FALSE (none) when there is no record or
// it is not a plain file of the root's owner which neither group nor others may write (it names what the
// uninstallation removes), as the descriptor read tells.
bool ReadRecord(int root, std::vector<CString>& folders) {
  folders.clear();
  CString reason;
  int folder = WalkDown(root, "", SplitPath(kRecordFolder), reason);
  int fd = folder < 0 ? -1 : openat(folder, kRecordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (folder >= 0) close(folder);
  if (fd < 0) return false;
  struct stat info{};
  bool trusted = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && IsOwnersAlone(root, fd, S_IWGRP | S_IWOTH);
  std::istringstream lines(trusted ? ReadAll(fd) : std::string());
  close(fd);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) folders.emplace_back(line.c_str());
  }
  return trusted;
}

// The record written new beside itself and renamed over it, in a folder of the root's owner that others
// may not write, reached (and made) from the opened root through no link. The record's new file of
// earlier releases (<record>.new), or a link at that name, is removed first.
void WriteRecord(int root, const std::vector<CString>& folders) {
  CString text, reason;
  for (const CString& folder : folders) text += folder + "\n";
  int folder = WalkDown(root, "", SplitPath(kRecordFolder), reason, 0755);
  if (folder < 0) return;
  if (IsOwnersAlone(root, folder, S_IWOTH)) {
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

// Removes the path below the root (unlinkat's flags: AT_REMOVEDIR for an empty folder) by a walk down from
// the opened root that follows no link, as any name inside the root may be its owner's link, the bases'
// own too (<root>/usr/local); "" when it went, was not there or (a folder) holds anything, else why it
// stays.
CString RemoveBelowTheRoot(int root, const CString& path, int flags) {
  CString walked = TrovanelRoot();
  if (walked == "/") walked.Empty();
  std::vector<CString> names = SplitPath(path.Mid(walked.GetLength()));
  if (path.Left(walked.GetLength() + 1) != walked + "/" || names.empty()) return "";
  CString name = names.back(), reason;
  names.pop_back();
  int at = WalkDown(root, walked, names, reason);
  if (at < 0) return reason;
  if (unlinkat(at, name, flags) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST) {
    reason = WalkRefusal(at, name, errno);
  }
  close(at);
  return reason;
}

// RemoveMadeFolders in the opened root.
std::vector<CString> RemoveRecorded(int root) {
  std::vector<CString> folders, left;
  if (!ReadRecord(root, folders)) return left;
  auto remove = [&](const CString& path, int flags) {
    CString reason = RemoveBelowTheRoot(root, path, flags);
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

}  // namespace

std::vector<CString> MissingFolders(const CString& folder) {
  std::vector<CString> missing;
  for (CString path = folder; path.GetLength() > 1 && !IsFolder(path); path = path.Left(path.ReverseFind('/'))) {
    missing.push_back(path);
  }
  return missing;
}

void RecordMadeFolders(const std::vector<CString>& missing) {
  int root = OpenRoot();
  if (root < 0) return;
  std::vector<CString> folders;
  ReadRecord(root, folders);
  size_t known = folders.size();
  for (const CString& folder : missing) {
    if (IsFolder(folder) && std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  if (folders.size() > known) WriteRecord(root, folders);
  close(root);
}

std::vector<CString> RemoveMadeFolders() {
  int root = OpenRoot();
  if (root < 0) return {};
  std::vector<CString> left = RemoveRecorded(root);
  close(root);
  return left;
}
