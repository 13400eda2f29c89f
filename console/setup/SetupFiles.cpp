/*
 * Copies files, reads a password file and runs programs for the setup, with checks on who may
 * change the paths involved. The folder check hands back resolved paths for the later steps to
 * use. Copying passes through the same write routine as generated text, so the target folder is
 * checked in both cases. Functions with a reason parameter return FALSE and put the cause there,
 * leaving the report to the caller.
 */
#include "console/setup/SetupFiles.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/ProtectedPath.h"
#include "platform/FileReplace.h"
#include "platform/Handle.h"
#include "platform/Process.h"

namespace {

// 512 MB is 536870912 bytes, which still fits the int length that InstallFile casts to; a limit
// above 2147483647 would break that cast.
const size_t kMaxInstalledFile = 512u * 1024 * 1024;

}  // namespace

CString CSetupFiles::ScriptName(LPCTSTR name) {
  CString script(name);
  // "Setup.CMD" becomes "Setup.sh"; a name with another ending is returned unchanged.
  if (script.Right(4).CompareNoCase(".cmd") == 0) script = script.Left(script.GetLength() - 4) + ".sh";
  return script;
}

std::vector<CString> CSetupFiles::ScriptArguments(LPCTSTR scriptName, LPCTSTR installDir, LPCTSTR supportDir) {
  // The script is handed to /bin/sh as a file to read, so it needs no execute permission. It sees
  // the install folder as $1 and the support folder as $2.
  return {"/bin/sh", CombinePath(supportDir, ScriptName(scriptName)), installDir, supportDir};
}

// Meant for reading, not for a shell, since quotes inside an argument are not escaped. The program
// and script stay bare and the rest is quoted: /bin/sh /s/a.sh "/i" "/s".
CString CSetupFiles::ArgumentsText(const std::vector<CString>& argv) {
  CString text;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) text += " ";
    text += i < 2 ? argv[i] : "\"" + argv[i] + "\"";
  }
  return text;
}

BOOL CSetupFiles::IsProtectedInstallation(CString& installDir, CString& supportDir, CString& reason) {
  CString install, support;
  if (!CProtectedPath::IsProtectedFolder(installDir, install, reason) ||
      !CProtectedPath::IsProtectedFolder(supportDir, support, reason)) {
    return FALSE;
  }
  // The caller's folders change once both have passed, even if one of the files below is then
  // refused.
  installDir = install;
  supportDir = support;
  for (const CString& path : {CombinePath(installDir, "TrovanelSvc"), CombinePath(supportDir, "TrovanelSetup.sh"),
                              CombinePath(supportDir, "TrovanelServer.sh")}) {
    struct stat info {};
    // A file that does not exist yet is no obstacle, so a first installation passes. lstat also
    // sees a link whose target is gone; realpath then fails and the link's own path is checked.
    if (lstat(path, &info) != 0) continue;
    // A link (one of the protected folder's own) counts as what it leads to.
    char* real = realpath(path, nullptr);
    CString target = real ? CString(real) : path;
    free(real);
    if (!CProtectedPath::IsProtectedFile(target, reason)) return FALSE;
  }
  return TRUE;
}

namespace {

// The secret file's descriptor, opened without following a link and without waiting on a FIFO, then
// checked on the descriptor itself: a plain file of root or the caller that no one else may read or
// write. -1 with the reason.
int OpenSecretFile(LPCTSTR path, CString& reason) {
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    reason = errno == ELOOP ? CString("a link: the password is read from a plain file only") : CString(strerror(errno));
    return -1;
  }
  struct stat info {};
  struct statfs system {};
  if (fstat(fd, &info) != 0 || fstatfs(fd, &system) != 0) {
    reason = strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    reason = "not a plain file (a FIFO, a device, a socket or a folder)";
  } else if (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC) {
    // Files there can report themselves as regular and pass the test above, so the file system's
    // type is compared as well.
    reason = "a file of the kernel's (/proc, /sys), not a plain file";
  } else if (!CProtectedPath::IsSafeOwner(info.st_uid)) {
    reason.Format("owned by another account (uid %u): the file must be root's or the caller's", info.st_uid);
  } else if (info.st_mode & 077) {
    reason.Format("other accounts may read or write it (mode %04o): make it 0600", info.st_mode & 07777);
  } else {
    return fd;
  }
  close(fd);
  return -1;
}

}  // namespace

BOOL CSetupFiles::ReadSecretFile(LPCTSTR path, CString& secret, CString& reason) {
  const size_t kMaxSecret = 4096;
  std::string bytes;
  // One byte more than the limit, so that content that is too long shows up as 4097 bytes instead
  // of being cut unnoticed. The limit applies to what was read, not just to the first line.
  char buffer[kMaxSecret + 1];
  if (strcmp(path, "-") == 0) {
    bytes.assign(buffer, fread(buffer, 1, sizeof(buffer), stdin));
  } else {
    int fd = OpenSecretFile(path, reason);
    if (fd < 0) return FALSE;
    ssize_t length = read(fd, buffer, sizeof(buffer));
    close(fd);
    if (length > 0) bytes.assign(buffer, static_cast<size_t>(length));
  }
  if (bytes.size() > kMaxSecret) {
    reason = "longer than 4096 bytes";
    return FALSE;
  }
  // Without a newline, find returns npos and the whole text is kept. "abc\r\nx" is cut to "abc\r"
  // and then to "abc", so a file with Windows line ends gives the same password.
  bytes = bytes.substr(0, bytes.find('\n'));
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  if (bytes.empty()) {
    reason = "empty";
    return FALSE;
  }
  secret = CString(bytes.data(), static_cast<int>(bytes.size()));
  return TRUE;
}

// Programs, scripts and libraries get 0755 by their extension in any case, everything else 0644.
int CSetupFiles::FileMode(LPCTSTR fileName) {
  CString name(fileName);
  for (LPCTSTR extension : {".exe", ".sh", ".cmd", ".so"}) {
    int length = static_cast<int>(strlen(extension));
    if (name.Right(length).CompareNoCase(extension) == 0) return 0755;
  }
  return 0644;
}

BOOL CSetupFiles::InstallFile(LPCTSTR source, LPCTSTR destination, int mode, CString& reason) {
  if (!CProtectedPath::IsProtectedFile(source, reason)) return FALSE;
  std::string bytes;
  if (!ReadFileBounded(source, kMaxInstalledFile, bytes)) {
    reason = GetLastErrorText();
    return FALSE;
  }
  // The explicit length carries zero bytes of a binary file through the string.
  return WriteFile(destination, CString(bytes.data(), static_cast<int>(bytes.size())), mode, reason);
}

BOOL CSetupFiles::WriteFile(LPCTSTR path, const CString& text, int mode, CString& reason) {
  if (!CProtectedPath::IsProtectedFolder(GetPathPart(path, 0), reason)) return FALSE;
  // chmod sets the exact mode, whatever the umask left of it. If chmod alone fails, the result is
  // FALSE although the new content is already in place.
  if (!WriteFileReplacing(path, std::string_view(text.GetString(), static_cast<size_t>(text.GetLength())), mode) ||
      chmod(path, static_cast<mode_t>(mode)) != 0) {
    reason = GetLastErrorText();
    return FALSE;
  }
  return TRUE;
}

// TRUE says only that the program started and ended; whether it succeeded is in exitCode, which
// stays untouched on FALSE. The wait has no time limit, so a program that hangs holds up the
// setup.
BOOL CSetupFiles::RunProgram(const std::vector<CString>& argv, LPCTSTR workingDir, DWORD& exitCode) {
  HANDLE process = StartProcess(argv, workingDir);
  if (!process) return FALSE;
  WaitForSingleObject(process, INFINITE);
  GetExitCodeProcess(process, &exitCode);
  CloseHandle(process);
  return TRUE;
}
