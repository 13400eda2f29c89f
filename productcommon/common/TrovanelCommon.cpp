// The basic helpers of CTrovanelCommon: start-up, work folder and unpacked resources, module and host
// checks, and file utilities.
#include "productcommon/common/TrovanelCommon.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "commonlibcpp/base/DateTime.h"
#include "commonlibcpp/base/ErrorText.h"
#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/Resource.h"
#include "commonlibcpp/base/StoredValue.h"
#include "commonlibcpp/base/StringArrayEx.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "commonlibcpp/log/LogFactory.h"
#include "platform/FileSystem.h"
#include "platform/ModuleResource.h"
#include "platform/Registry.h"
#include "platform/Spooler.h"
#include "platform/WinError.h"
#include "productcommon/common/PdfPageCount.h"
#include "productcommon/settings/CommonLogger.h"
#include "productcommon/settings/Settings.h"
#include "productcommon/settings/SettingsPaths.h"

namespace {

// Gives the product's programs guarded names and paths, registry checks of what is installed, and
// file helpers that use POSIX calls but mostly report failures as Win32 codes. ExtractResources
// records the converter and certificate paths, checks the work folder and unpacks through
// ExtractResourceFile, which compares with HoldsBytes first and calls WriteReplacing only on a
// difference. DeleteExtractedResources later removes the files those recorded paths name.
// PurgeFiles and DeleteFilesByPattern both take their candidates from MatchingEntries, which
// finishes its listing before the first deletion. Init binds the logger that the registry helpers
// write to, so it belongs before them.
std::mutex g_lock;
CString g_programName;
// The three paths hold placeholder words until ExtractResources sets the first two and
// SetImageConverterPath the third. A getter called earlier therefore returns a text that is no
// usable path, not an empty string. All access goes through g_lock.
CString g_converterPath = "OfficeToPDF_command_not_defined";
CString g_certificatePath = "APNSClient_not_defined";
CString g_imageConverterPath = "FileToPDF_command_not_defined";

struct TAlertType {
  UINT type;
  LPCTSTR source;
  LPCTSTR name;
};
// The row position is the index GetAlertTypeByIndex takes, so row 0 is 99001 and row 5 is type 1,
// while GetAlertType searches by the type number. SendAlert also turns that number into a mask
// bit, so renumbering a row changes which setting lets its mails through.
const TAlertType kAlertTypes[] = {{99001, "", "[None]"},
                                  {99002, "TestTrovanelADM", "Test"},
                                  {3, "TrovanelUSR", "Thin client communication"},
                                  {4, "TrovanelUSR", "TrovanelS communication"},
                                  {2, "TrovanelUSR", "Printers creation"},
                                  {1, "TrovanelUSR", "Miscellaneous"}};
const int kAlertTypeCount = static_cast<int>(sizeof(kAlertTypes) / sizeof(kAlertTypes[0]));

CLogger* Log() { return CCommonLogger::Get(); }

// Reads a REG_DWORD with read access only; a key that cannot be opened for another reason than
// its absence is logged, never taken for a missing value silently.
DWORD ReadMachineDword(LPCTSTR subKey, LPCTSTR name) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyEx(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, &key);
  // The result 0 stands for an absent key, a failed read and a stored zero alike. Callers read it
  // as "not installed", and only the log tells a failure from an absence.
  if (rc != ERROR_SUCCESS) {
    if (rc != ERROR_FILE_NOT_FOUND && Log()) {
      Log()->Error("Unable to open registry key '%s' (%s)", subKey, GetErrorText(static_cast<DWORD>(rc)));
    }
    return 0;
  }
  DWORD value = 0, type = 0, size = sizeof(value);
  rc = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  // Anything but exactly four bytes is refused, so a shorter value never comes back as a
  // half-filled DWORD.
  if (rc != ERROR_SUCCESS || size != sizeof(value)) {
    if (rc != ERROR_FILE_NOT_FOUND && Log()) {
      Log()->Error("Unable to read registry value '%s\\%s' (%s)", subKey, name, GetErrorText(static_cast<DWORD>(rc)));
    }
    return 0;
  }
  return value;
}

// The work folder belongs to this account and no one else may write it.
BOOL IsPrivateFolder(const CString& folder) {
  struct stat info {};
  // lstat describes a link itself, so a link standing in for the folder fails the S_ISDIR test
  // even when its target would pass. Reading by others is accepted: mode 0755 passes, 0775 fails
  // on the group write bit.
  if (lstat(folder, &info) != 0) return FALSE;
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool HoldsBytes(const CString& path, const BYTE* data, DWORD size) {
  // O_NOFOLLOW makes open fail when the last path component is a link, which counts as "not the
  // same" and leads ExtractResourceFile to replace it.
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // The checks use the open descriptor, so they concern the very file that is read below. A
  // different size settles the answer before any byte is read.
  bool same = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == static_cast<off_t>(size);
  std::vector<BYTE> content(size);
  for (size_t done = 0; same && done < size;) {
    // read may return fewer bytes than asked, so the loop continues from done. An end of file or
    // an error before size bytes means the content differs.
    ssize_t n = read(fd, content.data() + done, size - done);
    if (n <= 0) same = false;
    done += n > 0 ? static_cast<size_t>(n) : 0;
  }
  close(fd);
  return same && std::memcmp(content.data(), data, size) == 0;
}

// Writes a new file beside the target and renames it over the target, so a file or link planted
// there is replaced, never written through.
bool WriteReplacing(const CString& path, const BYTE* data, DWORD size) {
  CString temporary = path + ".XXXXXX";
  // mkstemp overwrites the six X characters in place, hence the writable buffer, and creates the
  // file for this account only (0600). The name stays in the target's folder because rename cannot
  // cross file systems.
  int fd = mkstemp(temporary.GetBuffer(temporary.GetLength()));
  temporary.ReleaseBuffer();
  if (fd < 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
  }
  bool written = true;
  for (size_t done = 0; written && done < size;) {
    ssize_t n = write(fd, data + done, size - done);
    written = n > 0;
    done += n > 0 ? static_cast<size_t>(n) : 0;
  }
  // errno is kept at once, because close and unlink may overwrite it before it is turned into the
  // Win32 error the caller reports.
  int saved = errno;
  // A delayed write error can surface only at close, so a failing close also stops the rename and
  // the old target stays in place.
  if (close(fd) != 0 && written) {
    written = false;
    saved = errno;
  }
  // rename swaps the complete file in as one step, so a reader of path sees the old content or the
  // new, never a part. On failure the temporary file is removed below.
  if (written && rename(temporary, path) == 0) return true;
  saved = written ? errno : saved;
  unlink(temporary);
  SetLastError(Win32ErrorFromErrno(saved));
  return false;
}

// The regular files and links of a folder whose names match a Windows-style pattern: '*' and '?'
// are the only wild cards, so '[' and '\' are taken as they are.
std::vector<std::string> MatchingEntries(const CString& folder, const CString& windowsPattern) {
  std::vector<std::string> names;
  CString pattern(windowsPattern);
  // fnmatch would open a character set at '['; "[[]" is a set holding just that character.
  // "log[1].txt" becomes "log[[]1].txt" and matches only the name "log[1].txt".
  pattern.Replace("[", "[[]");
  DIR* dir = opendir(folder.IsEmpty() ? "." : folder.GetString());
  if (!dir) return names;
  for (dirent* entry; (entry = readdir(dir)) != nullptr;) {
    struct stat info {};
    // FNM_PERIOD keeps a leading dot from matching a wild card, so "*" skips hidden files as well
    // as "." and "..". FNM_NOESCAPE makes the backslash an ordinary character.
    if (fnmatch(pattern, entry->d_name, FNM_PERIOD | FNM_NOESCAPE) != 0) continue;
    // The entry is examined without following links, so a link to a directory is still listed as a
    // link, while real directories are left out. An entry that vanished since readdir is skipped.
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode)) continue;
    names.push_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

// The module whose file is path: the program, or a library loaded in it; false for any other file.
bool ModuleOfFile(const CString& path, HMODULE& module) {
  struct stat wanted {}, program {};
  if (stat(path, &wanted) != 0) return false;
  // Device and inode numbers are compared rather than names, so another path or a link to the
  // program's file is recognised too. The program itself is expressed as a null module.
  if (stat(GetModulePath(nullptr), &program) == 0 && wanted.st_dev == program.st_dev && wanted.st_ino == program.st_ino) {
    module = nullptr;
    return true;
  }
  // RTLD_NOLOAD yields a handle only for a library already in the process, so asking for a version
  // never loads or runs foreign code. The call still adds a reference, which dlclose gives back.
  void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return false;
  Dl_info info {};
  // The handle is not the module's address, so the base is found from the resource table symbol:
  // dladdr reports which loaded object holds that address. A library without the table is not
  // found.
  void* table = dlsym(handle, TROVANEL_RESOURCE_TABLE);
  bool found = table && dladdr(table, &info) && info.dli_fbase;
  if (found) module = reinterpret_cast<HMODULE>(info.dli_fbase);
  dlclose(handle);
  return found;
}

// "FileVersion a.b.c.d" and "ProductVersion a.b.c.d" into the two halves of each version.
bool ParseVersionText(const CString& text, DWORD (&parts)[4]) {
  unsigned f[4] = {}, p[4] = {};
  // All eight numbers must convert, or the text is refused and parts stays as it was. A blank in
  // the format matches any run of white space, line breaks included.
  if (std::sscanf(text, "FileVersion %u.%u.%u.%u ProductVersion %u.%u.%u.%u", &f[0], &f[1], &f[2], &f[3], &p[0],
                  &p[1], &p[2], &p[3]) != 8) {
    return false;
  }
  parts[0] = (f[0] << 16) | (f[1] & 0xFFFF);
  parts[1] = (f[2] << 16) | (f[3] & 0xFFFF);
  parts[2] = (p[0] << 16) | (p[1] & 0xFFFF);
  parts[3] = (p[2] << 16) | (p[3] & 0xFFFF);
  return true;
}

time_t LastWriteTime(const CString& path) {
  struct stat info {};
  // A link gives its own time, not its target's, and a failed lstat gives 0.
  return lstat(path, &info) == 0 ? info.st_mtime : 0;
}

}  // namespace

void CTrovanelCommon::Init(LPCTSTR programName) {
  CCommonLogger::Bind(CLogFactory::Instance().GetLogger("net.brevok.Trovanel.Common"));
  std::lock_guard<std::mutex> hold(g_lock);
  g_programName = programName;
}

CString CTrovanelCommon::GetProgramName() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_programName;
}

CString CTrovanelCommon::GetWorkDirFilePath(LPCTSTR fileName) {
  return FormatString("%s/%s", GetEnvVar("MyTrovanelWorkDir").GetString(), fileName);
}

BOOL CTrovanelCommon::ExtractResourceFile(int id, LPCTSTR path, CString& error) {
  if (Log() && Log()->GetLevel() >= PRIORITY_DEBUG) Log()->Debug("Extracting resource ID:%d --> %s...", id, path);
  CResource resource(id, "RES_FILE", nullptr);
  if (!resource.Load()) {
    error.Format("Unable to load resource for '%s' (%s)", path, ::GetLastErrorText());
    return FALSE;
  }
  if (!resource.Lock()) {
    error.Format("Unable to lock resource for '%s' (%s)", path, ::GetLastErrorText());
    return FALSE;
  }
  // An identical file is left untouched, so repeated starts neither rewrite it nor change its time
  // stamp. Any difference, including an unreadable file, leads to a replacement.
  if (HoldsBytes(path, resource.GetData(), resource.GetSize())) return TRUE;
  if (!WriteReplacing(path, resource.GetData(), resource.GetSize())) {
    error.Format("Unable to create file '%s' (%s)", path, ::GetLastErrorText());
    return FALSE;
  }
  return TRUE;
}

BOOL CTrovanelCommon::ExtractResources(int converterId, int certificateId, CString& error) {
  CString converter = GetWorkDirFilePath("_OfficeToPDF.exe"), certificate = GetWorkDirFilePath("_APNSClient.pem");
  {
    // The paths are recorded before anything can fail or return early, so the getters answer with
    // work folder paths even when no resource is unpacked.
    std::lock_guard<std::mutex> hold(g_lock);
    g_converterPath = converter;
    g_certificatePath = certificate;
  }
  CString folder = GetEnvVar("MyTrovanelWorkDir");
  // The umask removes all group and other rights from the folders made here. It belongs to the
  // whole process, so it is put back directly after the call.
  mode_t previous = umask(077);
  CreateDirectoryTree(folder);
  umask(previous);
  if (converterId <= 0 && certificateId <= 0) return TRUE;
  // An existing folder keeps its old rights, since the umask affects new ones only; hence this
  // test before any file is written. It is skipped when there is nothing to unpack.
  if (!IsPrivateFolder(folder)) {
    error.Format("Unable to create file '%s' (%s)", converter.GetString(), GetErrorText(ERROR_ACCESS_DENIED));
    return FALSE;
  }
  if (converterId > 0 && !ExtractResourceFile(converterId, converter, error)) return FALSE;
  return certificateId > 0 ? ExtractResourceFile(certificateId, certificate, error) : TRUE;
}

BOOL CTrovanelCommon::DeleteExtractedResources(int converterId, int certificateId, CString& error) {
  const int ids[] = {converterId, certificateId};
  const CString paths[] = {GetConverterPath(), GetPushCertificatePath()};
  for (int i = 0; i < 2; ++i) {
    // The id -1 means "leave this file". A failed deletion does not stop the loop: both messages
    // are collected, one per line.
    if (ids[i] == -1 || DeleteFile(paths[i])) continue;
    if (!error.IsEmpty()) error += "\r\n";
    error.AppendFormat("Unable to delete '%s' (%s)", paths[i].GetString(), ::GetLastErrorText());
  }
  // The result is judged by the text alone, so the caller must pass error in empty; older text in
  // it would turn a success into FALSE.
  return error.IsEmpty();
}

CString CTrovanelCommon::GetConverterPath() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_converterPath;
}

CString CTrovanelCommon::GetPushCertificatePath() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_certificatePath;
}

CString CTrovanelCommon::GetImageConverterPath() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_imageConverterPath;
}

void CTrovanelCommon::SetImageConverterPath(LPCTSTR path) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_imageConverterPath = path;
}

DWORD CTrovanelCommon::IsTrovanelArchiveInstalled() { return ReadMachineDword(SETTING_PATH_Root, "TrovanelArchiveInstalled"); }
DWORD CTrovanelCommon::IsTrovanelDInstalled() { return ReadMachineDword(SETTING_PATH_Root, "TrovanelDInstalled"); }
DWORD CTrovanelCommon::IsTrovanelMobileInstalled() { return ReadMachineDword(SETTING_PATH_Root, "TrovanelMobileInstalled"); }
DWORD CTrovanelCommon::IsTrovanelNullInstalled() { return ReadMachineDword(SETTING_PATH_Root, "TrovanelNullInstalled"); }
DWORD CTrovanelCommon::IsTrovanelSInstalled() { return ReadMachineDword(SETTING_PATH_Root, "TrovanelSInstalled"); }
DWORD CTrovanelCommon::IsTrovanelThinInstalled() { return ReadMachineDword(SETTING_PATH_Root, "TrovanelThinInstalled"); }

BOOL CTrovanelCommon::IsTrovanelMonitorInstalled() {
  DWORD needed = 0, count = 0;
  // The first call passes no buffer and only asks for the size, so failing with
  // ERROR_INSUFFICIENT_BUFFER is the expected outcome; any other error ends the check.
  if (!EnumMonitors(nullptr, 1, nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return FALSE;
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (!EnumMonitors(nullptr, 1, buffer.data(), needed, &needed, &count)) return FALSE;
  const auto* monitors = reinterpret_cast<const MONITOR_INFO_1*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (CString(monitors[i].pName).CompareNoCase("Trovanel Monitor") == 0) return TRUE;
  }
  return FALSE;
}

BOOL CTrovanelCommon::IsXenDesktop() { return RegGetHKLMTrovanelSimulXenDesktop(); }

BOOL CTrovanelCommon::IsServerOS() {
  return IsTrovanelArchiveInstalled() || IsTrovanelDInstalled() || IsTrovanelMobileInstalled() ||
         IsTrovanelNullInstalled() || IsTrovanelSInstalled() || IsTrovanelThinInstalled();
}

BOOL CTrovanelCommon::IsWinlogonServerSet() {
  const char kWinlogon[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
  HKEY key = nullptr;
  LONG rc = RegOpenKeyEx(HKEY_LOCAL_MACHINE, kWinlogon, 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) {
    if (rc != ERROR_FILE_NOT_FOUND && Log()) {
      Log()->Error("Unable to open registry key '%s' (%s)", kWinlogon, GetErrorText(static_cast<DWORD>(rc)));
    }
    return FALSE;
  }
  char value[4096] = {};
  // One byte is held back from the zeroed buffer, so the text stays terminated even if the stored
  // value has no final zero.
  DWORD type = 0, size = sizeof(value) - 1;
  rc = RegQueryValueEx(key, "TrovanelServer", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && value[0] != '\0';
}

BOOL CTrovanelCommon::GetResourcesUsage(TResourcesUsage& usage) {
  usage = TResourcesUsage();
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return TRUE;
  DWORD count = 0;
  for (dirent* entry; (entry = readdir(dir)) != nullptr;) {
    // The test drops "." and "..". With descriptors 0, 1 and 2 open, the listing shows those and
    // its own, counts 4 and reports 3. If the folder cannot be opened the counters stay 0 and the
    // result is still TRUE.
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  usage.HandleCount = count > 0 ? count - 1 : 0;  // the listing's own descriptor
  return TRUE;
}

BOOL CTrovanelCommon::GetFileVersion(LPCTSTR path, DWORD& fileMS, DWORD& fileLS, DWORD& productMS, DWORD& productLS) {
  fileMS = fileLS = productMS = productLS = 0;
  HMODULE module = nullptr;
  CString text;
  DWORD parts[4] = {};
  if (!ModuleOfFile(path, module)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  if (!LoadResourceText(text, 1, "#16", module) || !ParseVersionText(text, parts)) return FALSE;
  fileMS = parts[0];
  fileLS = parts[1];
  productMS = parts[2];
  productLS = parts[3];
  return TRUE;
}

LPCTSTR CTrovanelCommon::GetNoticeText(int firstYear, BOOL is64Bits) {
  // The returned pointer refers to this thread's own buffer and holds until the next call on the
  // same thread, so a caller that keeps the text must copy it.
  thread_local CString text;
  text.Format("Copyright (c) %d-%d Brevok. All rights reserved.%s", firstYear, 2020, is64Bits ? " (64 bits Edition)" : "");
  return text;
}

int CTrovanelCommon::GetAlertTypesCount() { return kAlertTypeCount; }

BOOL CTrovanelCommon::GetAlertTypeByIndex(int row, CString& source, CString& name, UINT& type) {
  if (row < 0 || row >= kAlertTypeCount) return FALSE;
  source = kAlertTypes[row].source;
  name = kAlertTypes[row].name;
  type = kAlertTypes[row].type;
  return TRUE;
}

BOOL CTrovanelCommon::GetAlertType(UINT type, CString& source, CString& name) {
  for (const TAlertType& row : kAlertTypes) {
    if (row.type != type) continue;
    source = row.source;
    name = row.name;
    return TRUE;
  }
  // For an unknown type only name is filled; source keeps what the caller had in it.
  name.Format("[Unknown alert type %u]", type);
  return FALSE;
}

void CTrovanelCommon::SplitHostPort(LPCTSTR text, LPCTSTR defaultPort, CString& host, CString& port) {
  CStringArrayEx items(text, ':');
  port = defaultPort;
  host = items.GetItem(0);
  if (items.GetSize() > 1) port = items.GetItem(1);
}

void CTrovanelCommon::SplitDomainUser(LPCTSTR text, CString& domain, CString& user) {
  CString all(text);
  // Only the first backslash separates, so "A\B\c" gives domain "A" and user "B\c".
  int slash = all.Find('\\');
  if (slash < 0) return;
  domain = all.Left(slash);
  user = all.Mid(slash + 1);
}

void CTrovanelCommon::PurgeFiles(LPCTSTR pattern, UINT retentionDays, CStringArray& files, BOOL simulate,
                                 CLogger* logger) {
  time_t now = time(nullptr);
  // The division cuts the time to midnight UTC. At 1700000000 the day starts at 1699920000, and 2
  // retention days give the limit 1699747200. The days are widened before multiplying, so a large
  // count cannot wrap in 32 bits.
  long long limit = static_cast<long long>(now / 86400) * 86400 - static_cast<long long>(retentionDays) * 86400;
  CString expanded = ExpandEnvVars(pattern, 0);
  if (logger && logger->GetLevel() >= PRIORITY_TRACE) {
    logger->Trace("Purging files '%s(%s)' [RetentionDays:%u,Date:%s,Simulate:%u]...", pattern, expanded.GetString(),
                  retentionDays, CDateTime(limit).Format(0, "+").GetString(), static_cast<UINT>(simulate ? 1 : 0));
  }
  CString folder = GetPathPart(expanded, 0);
  for (const std::string& name : MatchingEntries(folder, GetPathPart(expanded, 1))) {
    CString path = CombinePath(folder, name.c_str());
    time_t written = LastWriteTime(path);
    // A file written exactly at the limit is kept. With 0 days everything written before today's
    // midnight UTC qualifies.
    if (written >= limit) continue;
    CString date = CDateTime(static_cast<long long>(written)).Format(0, "+");
    if (simulate) {
      if (logger) logger->Info(" File '%s' should be deleted (date:%s).", path.GetString(), date.GetString());
    } else {
      if (logger) logger->Info(" Deleting file '%s' (date:%s)...", path.GetString(), date.GetString());
      DeleteFile(path);
    }
    // Paths are added in both modes, so files lists what was selected and is not a record of
    // successful deletions.
    files.Add(path);
  }
}

void CTrovanelCommon::DeleteFilesByPattern(LPCTSTR folder, LPCTSTR pattern) {
  for (const std::string& name : MatchingEntries(folder, pattern)) DeleteFile(CombinePath(folder, name.c_str()));
}

void CTrovanelCommon::DeleteFileIfOlderThan(LPCTSTR path, BOOL& deleted, UINT days) {
  struct statx info {};
  if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME | STATX_TYPE, &info) != 0) return;
  if (!S_ISREG(info.stx_mode)) return;
  // Not every file system records a creation time; stx_mask tells whether this one did, and the
  // last write time stands in otherwise.
  long long created = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
  // The age counts back from the current second, not from midnight as in PurgeFiles: 1 day means
  // 86400 seconds. deleted is never reset here, so the caller must initialise it.
  if (created < static_cast<long long>(time(nullptr)) - static_cast<long long>(days) * 86400) {
    deleted = TRUE;
    DeleteFile(path);
  }
}

UINT CTrovanelCommon::GetPdfPageCount(LPCTSTR path) { return CountPdfPages(path); }

CString CTrovanelCommon::GetDefaultPrinter() {
  char name[500] = {};
  DWORD size = sizeof(name);
  // The leading :: selects the platform function, which the member of the same name would
  // otherwise hide. A failure gives the dashes instead of an empty name.
  return ::GetDefaultPrinter(name, &size) ? CString(name) : CString("------");
}

CString CTrovanelCommon::GetCryptedValue(LPCTSTR text) {
  CString crypted;
  return CryptValue(text, crypted) ? crypted : CString();
}
