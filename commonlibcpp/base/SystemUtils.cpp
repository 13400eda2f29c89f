/*
 * Wraps process, environment, clock, version and account calls of the platform layer in functions
 * that return a text, a number or a success flag. Token expansion works in layers: the token
 * finder locates one %NAME% and fetches its value, and the expander calls it on the remaining text
 * until it fails. The stamp functions take their time from one shared helper, and the system
 * report is put together from the version query and two processor queries.
 */
#include "commonlibcpp/base/SystemUtils.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commonlibcpp/base/Registry.h"
#include "commonlibcpp/base/SecurityDescriptor.h"
#include "commonlibcpp/base/TextUtils.h"
#include "platform/Accounts.h"
#include "platform/Environment.h"
#include "platform/Handle.h"
#include "platform/Process.h"
#include "platform/SystemTime.h"
#include "platform/WinError.h"

namespace {

constexpr int kMaxExpandedLength = 16383;
constexpr DWORD kMaxDomainValue = 50;
constexpr DWORD kMaxAccountName = 400;
constexpr DWORD kMaxAccountDomain = 200;

// Returns a copy of one moment, so the fields a caller formats belong together even when the clock
// moves on.
SYSTEMTIME TimeOrNow(const SYSTEMTIME* time) {
  SYSTEMTIME now{};
  if (time) return *time;
  GetLocalTime(&now);
  return now;
}

// The value in the case of its token, as ExpandEnvVars describes.
CString ValueInTokenCase(CString value, const CString& token) {
  // The '%' signs have no case, so a token without letters such as %1% passes this first test and
  // gets a lower-case value; a mixed one such as %Path% fails both tests and leaves the value
  // alone.
  if (IsAllLower(token)) return value.MakeLower();
  if (IsAllUpper(token)) return value.MakeUpper();
  return value;
}

const char* ProductTypeText(BYTE type) {
  switch (type) {
    case VER_NT_WORKSTATION: return "Windows NT workstation";
    case VER_NT_DOMAIN_CONTROLLER: return "Domain controller";
    case VER_NT_SERVER: return "Windows NT server";
    default: return "[Unable to determine product type]";
  }
}

const char* ArchitectureText(WORD architecture) {
  switch (architecture) {
    case PROCESSOR_ARCHITECTURE_INTEL: return "x86";
    case PROCESSOR_ARCHITECTURE_IA64: return "Intel Itanium Processor Family (IPF)";
    case PROCESSOR_ARCHITECTURE_AMD64: return "x64 (AMD or Intel)";
    default: return "[Unknown processor architecture]";
  }
}

const char* ProcessorTypeText(DWORD type) {
  switch (type) {
    case PROCESSOR_INTEL_386: return "386";
    case PROCESSOR_INTEL_486: return "486";
    case PROCESSOR_INTEL_PENTIUM: return "Pentium";
    case PROCESSOR_INTEL_IA64: return "IA64";
    case PROCESSOR_AMD_X8664: return "AMD_X8664";
    default: return "[Unknown processor type]";
  }
}

void AppendSystemInfo(CString& text, const char* title, const SYSTEM_INFO& info) {
  text.AppendFormat("-- %s\n", title);
  text.AppendFormat("Num processors         : %d\n", static_cast<int>(info.dwNumberOfProcessors));
  // Read from the environment and not from info, so this line does not depend on which query
  // filled the record.
  text.AppendFormat("Processor identifier   : %s\n", GetEnvVar("PROCESSOR_IDENTIFIER").GetString());
  text.AppendFormat("Processor architecture : %s\n", ArchitectureText(info.wProcessorArchitecture));
  text.AppendFormat("Processor type         : %s\n", ProcessorTypeText(info.dwProcessorType));
  text.AppendFormat("Processor level        : %u\n", static_cast<unsigned>(info.wProcessorLevel));
  text.AppendFormat("Processor revision     : %04x\n", static_cast<unsigned>(info.wProcessorRevision));
}

}  // namespace

BOOL ExecuteProgram(const char* commandLine, const char* workingFolder, BOOL wait, int /*showMode*/,
                    int* exitCode) {
  HANDLE process = StartProcess(CommandLineToArgv(commandLine), workingFolder);
  if (!process) return FALSE;
  // Without waiting, exitCode is left untouched, since the program may still be running; the
  // handle is closed on both paths, which does not end the program.
  if (wait) {
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    if (exitCode) *exitCode = GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -1;
  }
  CloseHandle(process);
  return TRUE;
}

BOOL IsProcessRunning(const char* programPath) {
  DIR* proc = opendir("/proc");
  // The directory may have been opened although the path is null, so it is closed on this way out
  // too.
  if (!proc || !programPath) {
    if (proc) closedir(proc);
    return FALSE;
  }
  BOOL found = FALSE;
  while (const dirent* entry = readdir(proc)) {
    // In /proc the entries named by a number are the processes; the others are passed over.
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    char link[PATH_MAX];
    // readlink adds no NUL and returns the length, so the string is built from n bytes. For a
    // process whose link cannot be read it returns -1, and that process counts as no match.
    ssize_t n = readlink((std::string("/proc/") + entry->d_name + "/exe").c_str(), link, sizeof link - 1);
    if (n > 0 && std::string(link, static_cast<size_t>(n)) == programPath) {
      found = TRUE;
      break;
    }
  }
  closedir(proc);
  return found;
}

void WaitKeyIfDebugging() {
  if (GetEnvVar("VisualStudioDir").IsEmpty()) return;
  std::printf("Hit any key to exit from this program");
  // The prompt has no line end, so a line-buffered console might not show it before the wait
  // without this flush.
  std::fflush(stdout);
  std::getchar();
}

CString GetEnvVar(const char* name) {
  CString value;
  // The result of the lookup is dropped, so an unset variable and an empty one look the same here;
  // FindEnvVarToken keeps it to tell them apart.
  GetEnvironmentValue(name, value);
  return value;
}

BOOL SetEnvVar(const char* name, const char* value) { return SetEnvironmentVariable(name, value); }

BOOL SetUserEnvVar(const char* name, const char* value) {
  CRegistry key(HKEY_CURRENT_USER, "Environment");
  // When the key cannot be opened, the second call is skipped and the result is FALSE.
  return key.Open(TRUE) && key.SetValue(name, value);
}

CString GetUserDomain() {
  CString domain = GetEnvVar("USERDOMAIN");
  if (!domain.IsEmpty()) return domain;
  CRegistry key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", nullptr, KEY_READ);
  char value[kMaxDomainValue] = {};
  return key.Open(FALSE) && key.QueryValue("CachePrimaryDomain", value, sizeof value) ? CString(value) : CString();
}

BOOL FindEnvVarToken(const char* text, CString& value, int& start, int& length) {
  CString source(text);
  value.Empty();
  int first = source.Find('%');
  // In a%B%c first is 1 and last is 3, so length is 3 and the name is the one character at 2.
  // Without a second '%', start and length keep the caller's values.
  int last = first < 0 ? -1 : source.Find('%', first + 1);
  if (last < 0) return FALSE;
  start = first;
  length = last - first + 1;
  // start and length are already set when the variable proves unset, so a caller must go by the
  // result and not by them.
  return GetEnvironmentValue(source.Mid(first + 1, last - first - 1), value);
}

CString ExpandEnvVars(const char* text, BOOL matchCase) {
  CString rest(text);
  CString result;
  CString value;
  int start = 0, length = 0;
  // Each pass searches only the text behind the last token, so '%' signs inside an inserted value
  // are not expanded again, and the loop ends even if a value names its own variable.
  while (FindEnvVarToken(rest, value, start, length)) {
    result += rest.Left(start);
    result += matchCase ? ValueInTokenCase(value, rest.Mid(start, length)) : value;
    rest = rest.Mid(start + length);
  }
  // Carries over what follows the last replaced token: with A set to x and B unset, %A%-%B%-%A%
  // becomes x-%B%-%A%.
  result += rest;
  CutText(result, kMaxExpandedLength);
  return result;
}

CString GetDateStampString(BOOL separators, const SYSTEMTIME* time) {
  SYSTEMTIME t = TimeOrNow(time);
  // The zero-padded fields run from year to day, so stamps of one form with four-digit years sort
  // by time as plain text.
  return FormatString(separators ? "%04d-%02d-%02d" : "%04d%02d%02d", t.wYear, t.wMonth, t.wDay);
}

CString GetTimeStampString(BOOL separators, BOOL milliseconds, const SYSTEMTIME* time) {
  SYSTEMTIME t = TimeOrNow(time);
  CString text = FormatString(separators ? "%04d-%02d-%02d_%02d-%02d-%02d" : "%04d%02d%02d%02d%02d%02d", t.wYear,
                              t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  // Padding to three digits keeps the width fixed: 7 milliseconds become .007, or 007 without
  // separators.
  if (milliseconds) text.AppendFormat(separators ? ".%03d" : "%03d", t.wMilliseconds);
  return text;
}

CString FormatTimeStamp(const SYSTEMTIME* time, BOOL milliseconds) {
  SYSTEMTIME t = TimeOrNow(time);
  CString text = FormatString("%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                              t.wSecond);
  if (milliseconds) text.AppendFormat(".%03d", t.wMilliseconds);
  return text;
}

CString GetLocalComputerName() {
  char name[100] = {};
  DWORD size = sizeof name;
  return GetComputerName(name, &size) ? CString(name) : CString();
}

CString GetBuildFlavourText() { return "64Bits/Unicode"; }

BOOL GetOSVersionInfo(OSVERSIONINFOEX& info) { return GetVersionEx(&info); }

DWORD GetOSMajorVersion() {
  OSVERSIONINFOEX info{};
  // GetVersionEx reads this size to tell which form of the record it got, so it must be set before
  // the call.
  info.dwOSVersionInfoSize = sizeof info;
  return GetOSVersionInfo(info) ? info.dwMajorVersion : 0;
}

DWORD GetOSMinorVersion() {
  OSVERSIONINFOEX info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetOSVersionInfo(info) ? info.dwMinorVersion : 0;
}

BOOL IsRunningOnWow64() {
  BOOL wow64 = FALSE;
  // wow64 counts only if the query succeeded; a failed one gives FALSE.
  return IsWow64Process(nullptr, &wow64) && wow64;
}

CString GetSystemInfoText() {
  OSVERSIONINFOEX version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetOSVersionInfo(version)) return "[Unable to get version infos]";
  CString text;
  text.AppendFormat("-- Compilation: %s\n", GetBuildFlavourText().GetString());
  text += "-- OS Version and revision:\n";
  text.AppendFormat("Version      : %d.%d (Build %d %s)\n", static_cast<int>(version.dwMajorVersion),
                    static_cast<int>(version.dwMinorVersion), static_cast<int>(version.dwBuildNumber),
                    version.szCSDVersion);
  text.AppendFormat("Product type : %s\n", ProductTypeText(version.wProductType));
  text.AppendFormat("Platform ID  : %u\n", static_cast<unsigned>(version.dwPlatformId));
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  AppendSystemInfo(text, "System infos:", info);
  // Fills the same record again, so the first block must already be in the text. The two blocks
  // can differ for a 32-bit program on a 64-bit system.
  GetNativeSystemInfo(&info);
  AppendSystemInfo(text, "Native system infos:", info);
  text.AppendFormat("Running on Wow64 system: %s\n", IsRunningOnWow64() ? "Yes" : "No");
  return text;
}

BOOL GetAccountSidString(const char* account, CString& sidText) {
  DWORD sidSize = 0, domainSize = 0;
  SID_NAME_USE use = SidTypeUnknown;
  // This call passes no buffers, so it is expected to fail and report the needed sizes; any other
  // error ends here, with sidText not yet touched.
  if (LookupAccountName(nullptr, account, nullptr, &sidSize, nullptr, &domainSize, &use) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return FALSE;
  }
  std::vector<BYTE> sid(sidSize);
  // The extra character keeps the buffer from being empty if the reported size is 0. The domain
  // serves the call only and is dropped afterwards.
  std::vector<char> domain(domainSize + 1);
  if (!LookupAccountName(nullptr, account, sid.data(), &sidSize, domain.data(), &domainSize, &use)) return FALSE;
  return CSecurityDescriptor::SidToText(sid.data(), sidText);
}

BOOL LookupAccountBySidString(const char* sidText, CString& name, CString& domain) {
  SidBuffer sid = SidFromText(sidText);
  // An unreadable text and a malformed SID end with the same error code, set here so that
  // GetLastError tells the caller why.
  if (sid.empty() || !IsValidSid(SidPtr(sid))) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  char nameBuffer[kMaxAccountName] = {};
  char domainBuffer[kMaxAccountDomain] = {};
  DWORD nameSize = kMaxAccountName, domainSize = kMaxAccountDomain;
  SID_NAME_USE use = SidTypeUnknown;
  // name and domain are written only after this succeeds and otherwise keep their values.
  if (!LookupAccountSid(nullptr, SidPtr(sid), nameBuffer, &nameSize, domainBuffer, &domainSize, &use)) return FALSE;
  name = nameBuffer;
  domain = domainBuffer;
  return TRUE;
}

