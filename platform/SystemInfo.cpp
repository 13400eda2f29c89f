/*
 * Answers the Win32 system queries from Linux sources. Both processor queries share FillSystemInfo
 * and differ only in the machine name they hand it: the one fixed at build time or the one uname
 * reports. The version comes from the kernel release and the computer name from
 * GetLocalDomainName. Functions returning BOOL give FALSE on failure, and the failures found here
 * set the last error first.
 */
#include "platform/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/Accounts.h"
#include "platform/WinError.h"

namespace {

struct ProcessorModel {
  WORD level = 0;
  WORD revision = 0;
};

// "cpu family", "model" and "stepping" of the first processor in /proc/cpuinfo.
ProcessorModel ReadProcessorModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  unsigned family = 0, model = 0, stepping = 0;
  // A blank line ends the first processor's block, so later processors are not read.
  while (std::getline(in, line) && !line.empty()) {
    // A space in the format matches any run of tabs and blanks. A line that doesn't match leaves
    // the variable alone; "model name" fails at the colon and so can't disturb model.
    std::sscanf(line.c_str(), "cpu family : %u", &family);
    std::sscanf(line.c_str(), "model : %u", &model);
    std::sscanf(line.c_str(), "stepping : %u", &stepping);
  }
  // Model 158 and stepping 10 give 0x9E0A. Fields absent from /proc/cpuinfo stay 0.
  return ProcessorModel{static_cast<WORD>(family), static_cast<WORD>(((model & 0xFF) << 8) | (stepping & 0xFF))};
}

void FillSystemInfo(const char* machine, SYSTEM_INFO* info) {
  *info = SYSTEM_INFO{};
  std::string arch(machine);
  if (arch == "x86_64") {
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    // Matches i386 to i686 and the like; the digit picks the type, so "i486" gives 486 and "i686"
    // gives the Pentium type.
    info->dwProcessorType = PROCESSOR_AMD_X8664;
  } else if (arch.size() == 4 && arch[0] == 'i' && arch.substr(2) == "86") {
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    info->dwProcessorType = arch[1] <= '4' ? (arch[1] == '3' ? PROCESSOR_INTEL_386 : PROCESSOR_INTEL_486)
                                           : PROCESSOR_INTEL_PENTIUM;
  } else if (arch == "ia64") {
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_IA64;
    info->dwProcessorType = PROCESSOR_INTEL_IA64;
  } else if (arch == "aarch64") {
    // The processor type stays 0 from the reset above, as it does for an unknown machine.
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
  } else {
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
  }
  long pageSize = sysconf(_SC_PAGESIZE);
  info->dwPageSize = static_cast<DWORD>(pageSize);
  info->dwAllocationGranularity = static_cast<DWORD>(pageSize);
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure; at least one processor is reported.
  info->dwNumberOfProcessors = static_cast<DWORD>(processors > 0 ? processors : 1);
  // One bit per processor: 4 give 0xF. At the full width of the mask the shift would be undefined,
  // so all bits are set directly.
  info->dwActiveProcessorMask =
      info->dwNumberOfProcessors >= sizeof(DWORD_PTR) * 8 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << info->dwNumberOfProcessors) - 1;
  ProcessorModel model = ReadProcessorModel();
  info->wProcessorLevel = model.level;
  info->wProcessorRevision = model.revision;
}

// Uses the same spelling as uname, so FillSystemInfo can treat both sources alike.
const char* BuildMachine() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__i386__)
  return "i686";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "unknown";
#endif
}

}  // namespace

BOOL GetVersionEx(OSVERSIONINFOEX* info) {
  // The caller must fill in the size before the call; a null pointer or another size is refused
  // with the structure untouched.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  utsname names{};
  if (uname(&names) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  *info = OSVERSIONINFOEX{};
  // The reset above also cleared the caller's size, so it is put back.
  info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEX);
  unsigned major = 0, minor = 0, build = 0;
  // Numbers that can't be read stay 0: a release "6.1" gives build 0.
  std::sscanf(names.release, "%u.%u.%u", &major, &minor, &build);
  info->dwMajorVersion = major;
  info->dwMinorVersion = minor;
  info->dwBuildNumber = build;
  std::string text = std::string(names.sysname) + " " + names.release;
  // The precision leaves room for the NUL in the 128 bytes; longer text is cut.
  std::snprintf(info->szCSDVersion, sizeof info->szCSDVersion, "%.127s", text.c_str());
  return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* info) { FillSystemInfo(BuildMachine(), info); }

void GetNativeSystemInfo(SYSTEM_INFO* info) {
  utsname names{};
  // If uname fails, the build's own machine name stands in, so info is filled either way.
  FillSystemInfo(uname(&names) == 0 ? names.machine : BuildMachine(), info);
}

BOOL IsWow64Process(HANDLE, BOOL* wow64) {
  utsname names{};
  if (uname(&names) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  // A 4-byte pointer shows a 32-bit build, the machine name a 64-bit kernel; both must hold.
  std::string machine(names.machine);
  *wow64 = sizeof(void*) == 4 && (machine == "x86_64" || machine == "aarch64");
  return TRUE;
}

BOOL GetComputerName(char* buffer, DWORD* size) {
  CString name = GetLocalDomainName();
  if (name.IsEmpty()) return FALSE;
  // The buffer needs room for the NUL too. For a name of 4 characters a size of 4 fails and *size
  // becomes 5; a size of 5 succeeds and *size becomes 4.
  if (static_cast<DWORD>(name.GetLength()) >= *size) {
    *size = static_cast<DWORD>(name.GetLength()) + 1;
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(buffer, name.GetString(), static_cast<size_t>(name.GetLength()) + 1);
  *size = static_cast<DWORD>(name.GetLength());
  return TRUE;
}
