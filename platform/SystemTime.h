// Clocks, sleeping, thread and process numbers.
#pragma once

#include <time.h>

#include "platform/Win32Types.h"

// Milliseconds since boot, wrapping at 2^32 like the Win32 counter.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD milliseconds);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// A monotonic counter in nanoseconds: the frequency is 1,000,000,000.
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

void GetLocalTime(SYSTEMTIME* time);
// The broken-down time parts with nanos past their second, as a SYSTEMTIME.
void FillSystemTime(const tm& parts, long nanos, SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);

// FILETIME counts 100-nanosecond intervals since 1601-01-01 UTC. Conversions fail (FALSE, last error
// ERROR_INVALID_PARAMETER) for fields out of range.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
// The local time of a UTC file time, with the zone offset in force at that time.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
// The UTC file time of a local one, with the zone offset in force at that local time.
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime);
void GetSystemTimeAsFileTime(FILETIME* fileTime);

// The Linux time stamps as FILETIME values and back.
FILETIME FileTimeFromTimespec(const timespec& time);
timespec TimespecFromFileTime(const FILETIME& time);
