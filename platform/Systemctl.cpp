#include "platform/Systemctl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "platform/Accounts.h"
#include "platform/FileReplace.h"
#include "platform/FolderWalk.h"
#include "platform/Handle.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "platform/WinError.h"

namespace {

// systemd takes what a service's child sends to the service's notify socket as the service's own, and
// logs it as refused from any pid but the main one: systemctl goes without NOTIFY_SOCKET. Its output to
// output, when given.
HANDLE StartSystemctl(std::vector<CString> arguments, int output) {
  arguments.insert(arguments.begin(), "systemctl");
  return StartProcess(arguments, ProcessSetup{nullptr, output, {"NOTIFY_SOCKET"}});
}

BOOL FailFromErrno() {
  SetLastErrorFromErrno();
  return FALSE;
}

void CloseKeepingError(int fd) {
  DWORD error = GetLastError();
  close(fd);
  SetLastError(error);
}

// The root a folder of root's lies in: $TROVANEL_ROOT for one at or below it, else "/".
CString RootOf(const CString& folder) {
  CString root = TrovanelRoot();
  return folder == root || folder.Left(root.GetLength() + 1) == root + "/" ? root : CString("/");
}

// Root's folder (its absolute path), walked down from the root it lies in through no link (made 0755
// where missing when make is set), and only one of root's or of that root's owner: one of a third
// account, which that account may have put into the root, is refused, with why in refusal.
int OpenRootsFolder(const CString& folder, bool make, CString& refusal) {
  CString base = RootOf(folder), walked = base == "/" ? CString() : base, reason;
  int root = open(base, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    SetLastErrorFromErrno();
    return -1;
  }
  int at = WalkDown(root, walked, SplitPath(folder.Mid(walked.GetLength())), reason, make ? 0755 : 0);
  struct stat owner{}, info{};
  bool known = at >= 0 && fstat(root, &owner) == 0 && fstat(at, &info) == 0;
  DWORD error = at >= 0 ? Win32ErrorFromErrno(errno) : ERROR_PATH_NOT_FOUND;
  close(root);
  if (known && info.st_uid != 0 && info.st_uid != owner.st_uid) {
    reason = FormatString("it is %s's, not root's or the root owner's", GetUserAccountName(info.st_uid).GetString());
  }
  if (!reason.IsEmpty()) refusal = FormatString("root writes no file into '%s': %s", folder.GetString(), reason.GetString());
  if (known && refusal.IsEmpty()) return at;
  if (at >= 0) close(at);
  SetLastError(refusal.IsEmpty() ? error : ERROR_ACCESS_DENIED);
  return -1;
}

// The folder of a text file, opened as a path only: root's as above, another account's by its path as it
// leads (made when missing and make is set). -1 with the error set.
int OpenTextFileFolder(const CString& folder, bool make, CString& refusal) {
  if (geteuid() == 0) return OpenRootsFolder(folder, make, refusal);
  int at = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (at < 0 && errno == ENOENT && make && CreateFolderTree(folder)) at = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) SetLastErrorFromErrno();
  return at;
}

// The folder of the file at the absolute path ("/" for one at the top), opened as above, and its name.
int OpenFolderOf(const CString& path, bool make, CString& name) {
  int slash = path.ReverseFind('/');
  name = path.Mid(slash + 1);
  CString refusal;
  return OpenTextFileFolder(slash > 0 ? path.Left(slash) : CString("/"), make, refusal);
}

DWORD WaitForExit(HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

}  // namespace

int Systemctl(std::vector<CString> arguments) {
  HANDLE process = StartSystemctl(std::move(arguments), -1);
  return process ? static_cast<int>(WaitForExit(process)) : -1;
}

CString SystemctlOutput(const std::vector<CString>& arguments) {
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return "";
  HANDLE process = StartSystemctl(arguments, output[1]);
  close(output[1]);
  std::string text;
  char buffer[4096];
  ssize_t count = 0;
  while (process && (count = read(output[0], buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(count));
  close(output[0]);
  if (process) WaitForExit(process);
  return CString(text.c_str());
}

void ResetFailedUnits(const std::vector<CString>& units) {
  if (units.empty()) return;
  std::vector<CString> list{"list-units", "--all", "--state=failed", "--plain", "--no-legend", "--full"};
  list.insert(list.end(), units.begin(), units.end());
  std::vector<CString> failed{"reset-failed"};
  std::istringstream lines(SystemctlOutput(list).GetString());
  for (std::string line; std::getline(lines, line);) {
    // A failed unit's line may begin with a mark (a circle, or "*" outside UTF-8).
    std::istringstream fields(line);
    for (std::string field; fields >> field;) {
      if (std::find(units.begin(), units.end(), CString(field.c_str())) == units.end()) continue;
      failed.emplace_back(field.c_str());
      break;
    }
  }
  if (failed.size() > 1) Systemctl(failed);
}

CString SystemdUnitFolder() { return TrovanelRootPath("etc/systemd/system"); }

CString ReadTextFile(const CString& path) {
  std::ifstream in(path.GetString());
  std::stringstream text;
  text << in.rdbuf();
  return CString(text.str().c_str());
}

BOOL WriteTextFile(const CString& path, const CString& text) {
  CString name;
  int folder = OpenFolderOf(path, true, name);
  if (folder < 0) return FALSE;
  BOOL written = WriteProcessFileReplacingAt(folder, name, std::string_view(text.GetString(), text.GetLength()));
  CloseKeepingError(folder);
  return written;
}

BOOL RemoveTextFile(const CString& path) {
  CString name;
  int folder = OpenFolderOf(path, false, name);
  if (folder < 0) return FALSE;
  BOOL removed = unlinkat(folder, name, 0) == 0 ? TRUE : FailFromErrno();
  CloseKeepingError(folder);
  return removed;
}

CString GetTextFileFolderRefusal(const CString& folder) {
  CString refusal;
  int opened = OpenTextFileFolder(folder, false, refusal);
  if (opened >= 0) close(opened);
  return refusal;
}
