// Clocks, sleeping, thread and process numbers.
#pragma once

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
void GetSystemTime(SYSTEMTIME* time);
