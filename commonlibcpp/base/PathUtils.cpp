/*
 * Splits and joins slash-separated paths, queries files and folders, and creates, copies, empties
 * and removes them through POSIX calls while reporting errors in Win32 terms. A failed system call
 * is first turned into the last error, and the message is then formatted from it, so that order
 * matters. Deleting lists a folder's names in full before removing any, and works relative to open
 * folder descriptors instead of resolving full paths again.
 */
#include "commonlibcpp/base/PathUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "commonlibcpp/base/ErrorText.h"
#include "platform/File.h"
#include "platform/Module.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"

namespace {

constexpr UINT kCopyBlockSize = 8192;

BOOL Fail(CString* error, const CString& text) {
  if (error) *error = text;
  return FALSE;
}

// Fails with "<format with the path and the last error's text>".
BOOL FailWithLastError(CString* error, const char* format, const char* path) {
  if (error) error->Format(format, path, GetLastErrorText());
  return FALSE;
}

BOOL LocalSystemTime(const timespec& utc, SYSTEMTIME& time) {
  FILETIME fileTime = FileTimeFromTimespec(utc);
  FILETIME local{};
  return FileTimeToLocalFileTime(&fileTime, &local) && FileTimeToSystemTime(&local, &time);
}

BOOL MakeFolder(const CString& folder, CString* error) {
  if (mkdir(folder, 0777) == 0) return TRUE;
  // Saved because the stat below can overwrite errno.
  int err = errno;
  struct stat st{};
  if (err == EEXIST && stat(folder, &st) == 0 && S_ISDIR(st.st_mode)) return TRUE;  // made meanwhile
  SetLastError(Win32ErrorFromErrno(err));
  return FailWithLastError(error, "unable to create directory '%s' (%s)", folder);
}

// The names in a folder other than "." and ".."; FALSE with the last error set when it cannot be read.
BOOL ListFolder(int folderFd, std::vector<CString>& names) {
  // closedir closes the descriptor it was given, so the listing runs on a duplicate and the
  // caller's folderFd stays open for the deletions that follow.
  int listFd = dup(folderFd);
  DIR* dir = listFd < 0 ? nullptr : fdopendir(listFd);
  if (!dir) {
    // Recorded before close, which may change errno.
    SetLastErrorFromErrno();
    if (listFd >= 0) close(listFd);
    return FALSE;
  }
  while (const dirent* entry = readdir(dir)) {
    CString name(entry->d_name);
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return TRUE;
}

// A symbolic link to a folder does not count as a folder here, so callers unlink the link itself
// and leave its target alone.
BOOL IsRealFolder(int folderFd, const char* name) {
  struct stat st{};
  return fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Compares device and inode, so other spellings of the root, such as "/tmp/..", are recognised
// too.
bool NamesRootFolder(const char* path) {
  struct stat st{}, root{};
  return stat(path, &st) == 0 && stat("/", &root) == 0 && st.st_dev == root.st_dev && st.st_ino == root.st_ino;
}

// Removes `name` in the folder `parentFd` (`path` for the texts) with its whole content; the folder
// is opened without following a symbolic link, so the walk never leaves the tree.
BOOL RemoveTree(int parentFd, const char* name, const CString& path, CString* error) {
  int folderFd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  std::vector<CString> names;
  if (folderFd < 0 || !ListFolder(folderFd, names)) {
    // ListFolder has already set the last error; only a failed openat still needs converting.
    if (folderFd < 0) SetLastErrorFromErrno();
    else close(folderFd);
    return FailWithLastError(error, "Unable to list directory '%s' (%s)", path);
  }
  BOOL ok = TRUE;
  for (const CString& entry : names) {
    CString entryPath = CombinePath(path, entry);
    if (IsRealFolder(folderFd, entry)) {
      // Depth first: a subfolder must be gone before its parent can be removed. The first failure
      // ends the walk at every level, and what was deleted until then stays deleted.
      ok = RemoveTree(folderFd, entry, entryPath, error);
    } else if (unlinkat(folderFd, entry, 0) != 0) {
      SetLastErrorFromErrno();
      ok = FailWithLastError(error, "!Error: Unable to delete file '%s' (%s)", entryPath);
    }
    if (!ok) break;
  }
  close(folderFd);
  if (!ok) return FALSE;
  if (unlinkat(parentFd, name, AT_REMOVEDIR) != 0) {
    SetLastErrorFromErrno();
    return FailWithLastError(error, "!Error: Unable to remove directory '%s' (%s)", path);
  }
  return TRUE;
}

}  // namespace

// Adds a slash only where one is needed: "a", "b", "txt" gives "a/b.txt", and an empty folder
// gives "b.txt". A null extension and an empty one differ when the name is empty: null returns "a"
// unchanged, "" returns "a/".
CString CombinePath(const char* folder, const char* fileName, const char* extension) {
  CString result(folder);
  CString name(fileName);
  if (name.IsEmpty() && !extension) return result;
  if (!result.IsEmpty() && result.Right(1) != "/") result += '/';
  result += name;
  if (extension && *extension) result += CString(".") + extension;
  return result;
}

// Part 0 is the folder, 1 the name, 2 the extension without its dot, 3 the name without extension.
// "/var/a.tar.gz" gives "/var", "a.tar.gz", "gz" and "a.tar". Any other part gives an empty text.
CString GetPathPart(const char* path, int part) {
  CString text(path);
  int slash = text.ReverseFind('/');
  CString name = slash < 0 ? text : text.Mid(slash + 1);
  switch (part) {
    case 0:
      if (slash < 0) return CString();
      return slash == 0 ? CString("/") : text.Left(slash);
    case 1:
      return name;
    case 2: {
      int dot = name.ReverseFind('.');
      return dot < 0 ? CString() : name.Mid(dot + 1);
    }
    case 3: {
      int dot = name.ReverseFind('.');
      if (dot < 0 || (slash < 0 && dot == 0)) return name;
      return name.Left(dot);
    }
    default:
      return CString();
  }
}

// The suffix goes before the last extension: "/a/log.txt" with "1" becomes "/a/log.1.txt", and
// "/a/log" becomes "/a/log.1".
CString InsertNameSuffix(const char* path, const char* suffix) {
  CString stem = GetPathPart(path, 3) + "." + suffix;
  CString extension = GetPathPart(path, 2);
  return CombinePath(GetPathPart(path, 0), stem, extension.IsEmpty() ? nullptr : extension.GetString());
}

CString GetModulePath(HMODULE module) { return GetModuleFileNameString(module); }

CString GetModuleDirectory(HMODULE module) { return GetPathPart(GetModulePath(module), 0); }

CString GetProgramName() {
  CString name = GetPathPart(GetModulePath(nullptr), 1);
  int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Left(dot);
}

// Failures come back in the result itself, as a text starting with "!" where the date would be.
CString GetModuleFileDate(HMODULE module, BOOL withTime) {
  CString path = GetModulePath(module);
  if (path.IsEmpty()) return CString("!GetModuleFileName ") + GetLastErrorText();
  struct stat st{};
  SYSTEMTIME t{};
  if (stat(path, &st) != 0 || !LocalSystemTime(st.st_mtim, t)) return "!FindFirstFile";
  if (!withTime) return FormatString("%04d/%02d/%02d", t.wYear, t.wMonth, t.wDay);
  return FormatString("%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

// The result ends with a slash, so a name can be appended directly.
CString GetTempDirectory() {
  const char* folder = std::getenv("TMPDIR");
  CString result(folder && *folder ? folder : "/tmp");
  if (result.Right(1) != "/") result += '/';
  return result;
}

// Only builds a name and creates no file. At most three characters of the prefix are used:
// "report" gives "rep1.TMP" in the temporary folder.
CString GetTempFilePath(const char* prefix) {
  return GetTempDirectory() + CString(prefix).Left(3) + "1.TMP";
}

CString GetCurrentDir() {
  char folder[PATH_MAX];
  return getcwd(folder, sizeof folder) ? CString(folder) : CString();
}

BOOL FileExists(const char* path) {
  struct stat st{};
  return path && stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

BOOL DirectoryExists(const char* path) {
  CString text(path);
  // A trailing slash is refused except for "/" itself.
  if (text.IsEmpty() || (text.GetLength() > 1 && text.Right(1) == "/")) return FALSE;
  struct stat st{};
  return stat(text, &st) == 0 && S_ISDIR(st.st_mode);
}

BOOL GetFileSizeByName(const char* path, DWORD& size) {
  struct stat st{};
  size = 0;
  if (!path || stat(path, &st) != 0) return FALSE;
  // Only the low 32 bits fit: a file of 4 GiB plus 10 bytes reports 10.
  size = static_cast<DWORD>(static_cast<ULONGLONG>(st.st_size) & 0xFFFFFFFFu);
  return TRUE;
}

BOOL GetFileLastWriteTime(const char* path, SYSTEMTIME& time) {
  struct stat st{};
  time = SYSTEMTIME{};
  if (!path || stat(path, &st) != 0) return FALSE;
  if (LocalSystemTime(st.st_mtim, time)) return TRUE;
  time = SYSTEMTIME{};
  return FALSE;
}

BOOL CopyFileContent(const char* destination, const char* source) {
  CFile in;
  if (!in.Open(source, CFile::modeRead | CFile::shareDenyNone)) return FALSE;
  struct stat from{}, to{};
  // Must run before the destination is opened, because modeCreate would empty the source if both
  // paths lead to one file. Comparing device and inode also catches links.
  if (fstat(FileHandleDescriptor(in.m_hFile), &from) == 0 && destination && stat(destination, &to) == 0 &&
      from.st_dev == to.st_dev && from.st_ino == to.st_ino) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CFile out;
  if (!out.Open(destination, CFile::modeCreate | CFile::modeWrite)) return FALSE;
  std::vector<char> block(kCopyBlockSize);
  while (UINT count = in.Read(block.data(), kCopyBlockSize)) out.Write(block.data(), count);
  out.Close();
  in.Close();
  return TRUE;
}

BOOL CreateDirectoryTree(const char* folder, CString* error) {
  CString path(folder);
  if (DirectoryExists(path)) return TRUE;
  // Creates parents from the top down: "/a/b/c" tries "/a" and "/a/b" here and the full path at
  // the end. The search starts at 1 to skip the root slash. Folders already made remain if a later
  // one fails.
  for (int at = path.Find('/', 1); at > 0; at = path.Find('/', at + 1)) {
    CString prefix = path.Left(at);
    if (!DirectoryExists(prefix) && !MakeFolder(prefix, error)) return FALSE;
  }
  // With a trailing slash, the loop has already handled the last folder as a prefix.
  if (path.IsEmpty() || path.Right(1) == "/") return TRUE;
  return MakeFolder(path, error);
}

// Asks about the open descriptor, not a path, so the answer holds for the very file the caller is
// using.
BOOL IsOwnRegularFile(int descriptor) {
  struct stat info {};
  return descriptor >= 0 && fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

BOOL CreatePrivateFolder(const char* folder, CString* error) {
  if (!CreateDirectoryTree(folder, error)) return FALSE;
  struct stat info {};
  if (stat(folder, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 077) == 0) return TRUE;
  // Drops the group and other permissions but keeps the special bits: 02755 becomes 02700.
  if (chmod(folder, info.st_mode & 07700) == 0) return TRUE;
  SetLastErrorFromErrno();
  return FailWithLastError(error, "Unable to make directory '%s' private (%s)", folder);
}

BOOL EmptyDirectory(const char* folder, CString* error) {
  int folderFd = open(folder ? folder : "", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<CString> names;
  if (folderFd < 0 || !ListFolder(folderFd, names)) {
    if (folderFd < 0) SetLastErrorFromErrno();
    else close(folderFd);
    return FailWithLastError(error, "Unable to list directory '%s' (%s)", folder ? folder : "");
  }
  BOOL ok = TRUE;
  for (const CString& name : names) {
    // Subfolders stay, with their content; only the entries directly in the folder are deleted.
    if (IsRealFolder(folderFd, name)) continue;
    if (unlinkat(folderFd, name, 0) != 0) {
      SetLastErrorFromErrno();
      ok = FailWithLastError(error, "Unable to delete file '%s' (%s)", CombinePath(folder, name));
      break;
    }
  }
  close(folderFd);
  return ok;
}

BOOL RemoveDirectoryTree(const char* folder, CString* error) {
  CString path(folder);
  // A wrong path computed elsewhere ("", "/", "//", "/./", "/tmp/..") must never empty the machine.
  if (path.IsEmpty() || NamesRootFolder(path)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FailWithLastError(error, "!Error: Refusing to remove directory '%s' (%s)", path);
  }
  while (path.GetLength() > 1 && path.Right(1) == "/") path.Truncate(path.GetLength() - 1);
  // With trailing slashes stripped, O_NOFOLLOW applies to the last component, so a symbolic link
  // given as the folder fails to open instead of being followed. AT_FDCWD resolves a relative path
  // from the current directory.
  return RemoveTree(AT_FDCWD, path, path, error);
}

BOOL TouchFile(const char* path, CString* error, const SYSTEMTIME* time) {
  CFile file;
  if (!file.Open(path, CFile::modeWrite | CFile::shareExclusive)) {
    return Fail(error, CString("Open: ") + GetLastErrorText());
  }
  FILETIME creation{}, lastAccess{}, lastWrite{};
  // SetFileTime below writes all three times, so the present ones are read first and survive when
  // only the last write changes.
  if (!GetFileTime(file.m_hFile, &creation, &lastAccess, &lastWrite)) {
    return Fail(error, CString("GetFileTime: ") + GetLastErrorText());
  }
  BOOL ok = TRUE;
  if (time) {
    // The given time is taken as UTC. GetFileLastWriteTime returns local time, so its result
    // cannot be passed here unconverted.
    ok = SystemTimeToFileTime(time, &lastWrite);
  } else {
    GetSystemTimeAsFileTime(&lastWrite);
    // Without a given time, all three become the current time.
    creation = lastAccess = lastWrite;
  }
  if (!ok || !SetFileTime(file.m_hFile, &creation, &lastAccess, &lastWrite)) {
    return Fail(error, CString("SetFileTime: ") + GetLastErrorText());
  }
  return TRUE;
}
