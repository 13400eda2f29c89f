// System, version and computer information in the Win32 shapes, filled with the Linux truth: the
// version is the kernel release, the processor data comes from uname and /proc/cpuinfo.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

#define VER_NT_WORKSTATION 1
#define VER_NT_DOMAIN_CONTROLLER 2
#define VER_NT_SERVER 3
#define VER_PLATFORM_WIN32_NT 2

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_IA64 6
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF

#define PROCESSOR_INTEL_386 386
#define PROCESSOR_INTEL_486 486
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_INTEL_IA64 2200
#define PROCESSOR_AMD_X8664 8664

typedef struct _OSVERSIONINFOEX {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEX;

typedef struct _SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
} SYSTEM_INFO;

// dwOSVersionInfoSize must be sizeof(OSVERSIONINFOEX). Major, minor and build are the three numbers
// of the kernel release ("6.1.0-18-amd64" gives 6, 1, 0); szCSDVersion is "<system> <release>"
// ("Linux 6.1.0-18-amd64"); there is no Windows platform or product type (both 0) and no service pack.
BOOL GetVersionEx(OSVERSIONINFOEX* info);

// The processors as this program sees them (its own build) and as the machine has them (uname);
// level is the CPU family, revision the model (high byte) and stepping (low byte).
void GetSystemInfo(SYSTEM_INFO* info);
void GetNativeSystemInfo(SYSTEM_INFO* info);

// TRUE in *wow64 when a 32-bit program runs on a 64-bit kernel.
BOOL IsWow64Process(HANDLE process, BOOL* wow64);

// The host name without its domain, in upper case (GetLocalDomainName, as Windows computer names
// are). Win32 contract: *size is the length written, or the size needed with ERROR_BUFFER_OVERFLOW.
BOOL GetComputerName(char* buffer, DWORD* size);
