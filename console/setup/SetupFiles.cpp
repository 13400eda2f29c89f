#include "console/setup/SetupFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/FileReplace.h"
#include "commonlibcpp/base/PathUtils.h"
#include "platform/Handle.h"
#include "platform/Process.h"

namespace {

const size_t kMaxInstalledFile = 512u * 1024 * 1024;

BOOL OwnedSafely(const struct stat& info) { return info.st_uid == 0 || info.st_uid == geteuid(); }

CString ParentOf(const CString& path) {
  int slash = path.ReverseFind('/');
  return slash <= 0 ? CString("/") : path.Left(slash);
}

}  // namespace

CString CSetupFiles::ScriptName(LPCTSTR name) {
  CString script(name);
  if (script.Right(4).CompareNoCase(".cmd") == 0) script = script.Left(script.GetLength() - 4) + ".sh";
  return script;
}

std::vector<CString> CSetupFiles::ScriptArguments(LPCTSTR scriptName, LPCTSTR installDir, LPCTSTR supportDir) {
  return {"/bin/sh", CombinePath(supportDir, ScriptName(scriptName)), installDir, supportDir};
}

CString CSetupFiles::ArgumentsText(const std::vector<CString>& argv) {
  CString text;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) text += " ";
    text += i < 2 ? argv[i] : "\"" + argv[i] + "\"";
  }
  return text;
}

BOOL CSetupFiles::IsProtectedFolder(LPCTSTR folder, CString& reason) {
  char* real = realpath(folder, nullptr);
  if (!real) {
    reason.Format("folder '%s' not found (%s)", folder, GetLastErrorText());
    return FALSE;
  }
  CString path(real);
  free(real);
  for (BOOL first = TRUE;; first = FALSE) {
    struct stat info {};
    if (stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) {
      reason.Format("'%s' is not a folder", path.GetString());
      return FALSE;
    }
    BOOL othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (!OwnedSafely(info) || (othersWrite && (first || !(info.st_mode & S_ISVTX)))) {
      reason.Format("folder '%s' may be changed by other accounts", path.GetString());
      return FALSE;
    }
    if (path == "/") return TRUE;
    path = ParentOf(path);
  }
}

BOOL CSetupFiles::IsProtectedFile(LPCTSTR path, CString& reason) {
  struct stat info {};
  if (lstat(path, &info) != 0) {
    reason.Format("file '%s' not found (%s)", path, GetLastErrorText());
    return FALSE;
  }
  if (!S_ISREG(info.st_mode) || !OwnedSafely(info) || (info.st_mode & (S_IWGRP | S_IWOTH))) {
    reason.Format("file '%s' may be changed by other accounts", path);
    return FALSE;
  }
  return IsProtectedFolder(ParentOf(path), reason);
}

BOOL CSetupFiles::IsProtectedInstallation(LPCTSTR installDir, LPCTSTR supportDir, CString& reason) {
  if (!IsProtectedFolder(installDir, reason) || !IsProtectedFolder(supportDir, reason)) return FALSE;
  for (const CString& path : {CombinePath(installDir, "TrovanelSvc"), CombinePath(supportDir, "TrovanelSetup.sh")}) {
    struct stat info {};
    if (lstat(path, &info) != 0) continue;
    // A link (one of the protected folder's own) counts as what it leads to.
    char* real = realpath(path, nullptr);
    CString target = real ? CString(real) : path;
    free(real);
    if (!IsProtectedFile(target, reason)) return FALSE;
  }
  return TRUE;
}

BOOL CSetupFiles::ReadSecretFile(LPCTSTR path, CString& secret, CString& reason) {
  const size_t kMaxSecret = 4096;
  std::string bytes;
  if (strcmp(path, "-") == 0) {
    char buffer[kMaxSecret + 1];
    size_t length = fread(buffer, 1, sizeof(buffer), stdin);
    bytes.assign(buffer, length);
  } else {
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
      reason = GetLastErrorText();
      if (fd >= 0) close(fd);
      return FALSE;
    }
    if (!S_ISREG(info.st_mode) || !OwnedSafely(info) || (info.st_mode & 077)) {
      close(fd);
      reason = "not a file that only its owner may read (mode 0600)";
      return FALSE;
    }
    char buffer[kMaxSecret + 1];
    ssize_t length = read(fd, buffer, sizeof(buffer));
    close(fd);
    if (length > 0) bytes.assign(buffer, static_cast<size_t>(length));
  }
  if (bytes.size() > kMaxSecret) {
    reason = "longer than 4096 bytes";
    return FALSE;
  }
  bytes = bytes.substr(0, bytes.find('\n'));
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  if (bytes.empty()) {
    reason = "empty";
    return FALSE;
  }
  secret = CString(bytes.data(), static_cast<int>(bytes.size()));
  return TRUE;
}

int CSetupFiles::FileMode(LPCTSTR fileName) {
  CString name(fileName);
  for (LPCTSTR extension : {".exe", ".sh", ".cmd", ".so"}) {
    int length = static_cast<int>(strlen(extension));
    if (name.Right(length).CompareNoCase(extension) == 0) return 0755;
  }
  return 0644;
}

BOOL CSetupFiles::InstallFile(LPCTSTR source, LPCTSTR destination, int mode, CString& reason) {
  std::string bytes;
  if (!ReadFileBounded(source, kMaxInstalledFile, bytes)) {
    reason = GetLastErrorText();
    return FALSE;
  }
  return WriteFile(destination, CString(bytes.data(), static_cast<int>(bytes.size())), mode, reason);
}

BOOL CSetupFiles::WriteFile(LPCTSTR path, const CString& text, int mode, CString& reason) {
  if (!IsProtectedFolder(ParentOf(path), reason)) return FALSE;
  if (!WriteFileReplacing(path, std::string_view(text.GetString(), static_cast<size_t>(text.GetLength())), mode) ||
      chmod(path, static_cast<mode_t>(mode)) != 0) {
    reason = GetLastErrorText();
    return FALSE;
  }
  return TRUE;
}

BOOL CSetupFiles::RunProgram(const std::vector<CString>& argv, LPCTSTR workingDir, DWORD& exitCode) {
  HANDLE process = StartProcess(argv, workingDir);
  if (!process) return FALSE;
  WaitForSingleObject(process, INFINITE);
  GetExitCodeProcess(process, &exitCode);
  CloseHandle(process);
  return TRUE;
}
