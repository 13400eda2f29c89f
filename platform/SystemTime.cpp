/*
 * Provides Win32 clocks, ids and time conversions over the POSIX calls. Tick counts and the
 * performance counter share the monotonic clock, while dates come from the real-time clock. File
 * times count 100 ns ticks from 1601, so the conversions split them into whole seconds, shift
 * these by the epoch difference and carry the rest separately. Conversions that can refuse their
 * input do so through InvalidTime, which sets the last error and returns FALSE.
 */
#include "platform/SystemTime.h"

#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/WinError.h"

namespace {

// This clock isn't moved by setting the system time, so differences between two readings are real
// elapsed time.
ULONGLONG MonotonicNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000000000ull + static_cast<ULONGLONG>(ts.tv_nsec);
}

// The current time broken down by toParts (localtime_r or gmtime_r).
void NowAsSystemTime(tm* (*toParts)(const time_t*, tm*), SYSTEMTIME* time) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm parts{};
  // The broken-down time holds whole seconds only, so the nanoseconds are passed on beside it.
  toParts(&ts.tv_sec, &parts);
  FillSystemTime(parts, ts.tv_nsec, time);
}

}  // namespace

void FillSystemTime(const tm& parts, long nanos, SYSTEMTIME* time) {
  // tm counts years from 1900 and months from 0; TmFromSystemTime takes the same offsets off
  // again.
  time->wYear = static_cast<WORD>(parts.tm_year + 1900);
  time->wMonth = static_cast<WORD>(parts.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  time->wDay = static_cast<WORD>(parts.tm_mday);
  time->wHour = static_cast<WORD>(parts.tm_hour);
  time->wMinute = static_cast<WORD>(parts.tm_min);
  time->wSecond = static_cast<WORD>(parts.tm_sec);
  // Cuts, never rounds: 999999999 ns give 999, so the value can't reach 1000.
  time->wMilliseconds = static_cast<WORD>(nanos / 1000000);
}

// Keeps the low 32 bits, which wrap to 0 after about 49.7 days; unsigned subtraction of two
// readings still works across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

ULONGLONG GetTickCount64() { return MonotonicNanos() / 1000000ull; }

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

DWORD GetCurrentThreadId() {
  // The system call runs once per thread; later calls return the thread's stored id.
  thread_local DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
  // Counts nanoseconds, so QueryPerformanceFrequency must keep reporting 1000000000 per second.
  counter->QuadPart = static_cast<LONGLONG>(MonotonicNanos());
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  frequency->QuadPart = 1000000000LL;
  return TRUE;
}

void GetLocalTime(SYSTEMTIME* time) { NowAsSystemTime(localtime_r, time); }

void GetSystemTime(SYSTEMTIME* time) { NowAsSystemTime(gmtime_r, time); }

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr LONGLONG kEpochDifference = 11644473600LL;
constexpr LONGLONG kTicksPerSecond = 10000000LL;

ULONGLONG FileTimeTicks(const FILETIME& fileTime) {
  // The cast must come before the shift, as a 32-bit value can't be shifted by 32.
  return (static_cast<ULONGLONG>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
}

void SetFileTimeTicks(ULONGLONG ticks, FILETIME* fileTime) {
  fileTime->dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  fileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

// The calendar fields only: the day of the week and the year's day are left to the conversion.
tm TmFromSystemTime(const SYSTEMTIME& time) {
  tm parts{};
  parts.tm_year = time.wYear - 1900;
  parts.tm_mon = time.wMonth - 1;
  parts.tm_mday = time.wDay;
  parts.tm_hour = time.wHour;
  parts.tm_min = time.wMinute;
  parts.tm_sec = time.wSecond;
  return parts;
}

BOOL InvalidTime() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
  ULONGLONG ticks = FileTimeTicks(*fileTime);
  // Values with the top bit set would be negative as signed 64-bit numbers and are refused.
  if (ticks >= 0x8000000000000000ull) return InvalidTime();
  // 116444736000000000 ticks are 11644473600 seconds, which gives 0, the start of 1970. Earlier
  // times give negative seconds.
  time_t seconds = static_cast<time_t>(static_cast<LONGLONG>(ticks / kTicksPerSecond) - kEpochDifference);
  tm parts{};
  if (!gmtime_r(&seconds, &parts)) return InvalidTime();
  // The ticks left within the second become nanoseconds, of which FillSystemTime keeps the
  // milliseconds.
  FillSystemTime(parts, static_cast<long>(ticks % kTicksPerSecond) * 100, systemTime);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) {
  const SYSTEMTIME& t = *systemTime;
  // timegm would carry excess values into the next field instead of failing, so ranges are checked
  // first. The day of the week is not looked at.
  if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || t.wDay > 31 ||
      t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 || t.wMilliseconds > 999) {
    return InvalidTime();
  }
  tm parts = TmFromSystemTime(t);
  time_t seconds = timegm(&parts);
  if (parts.tm_mday != t.wDay) return InvalidTime();  // 31 April and the like were moved on
  // One millisecond is 10000 ticks.
  LONGLONG ticks = (static_cast<LONGLONG>(seconds) + kEpochDifference) * kTicksPerSecond +
                   static_cast<LONGLONG>(t.wMilliseconds) * 10000LL;
  SetFileTimeTicks(static_cast<ULONGLONG>(ticks), fileTime);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
  ULONGLONG ticks = FileTimeTicks(*fileTime);
  time_t seconds = static_cast<time_t>(static_cast<LONGLONG>(ticks / kTicksPerSecond) - kEpochDifference);
  tm parts{};
  if (!localtime_r(&seconds, &parts)) return InvalidTime();
  // Adds the zone's offset at that moment, daylight saving included: one hour east adds
  // 36000000000 ticks. An offset west of UTC is negative, and the unsigned addition wraps round to
  // a subtraction.
  SetFileTimeTicks(ticks + static_cast<ULONGLONG>(static_cast<LONGLONG>(parts.tm_gmtoff) * kTicksPerSecond),
                   localFileTime);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) {
  SYSTEMTIME local;
  // Checks the input and breaks it into fields in one step; the last error is already set on
  // failure.
  if (!FileTimeToSystemTime(localFileTime, &local)) return FALSE;
  tm parts = TmFromSystemTime(local);
  // Lets mktime work out whether daylight saving applies on that date.
  parts.tm_isdst = -1;
  // -1 is also the valid result for one second before 1970, so only errno, cleared beforehand,
  // tells a failure apart.
  errno = 0;
  time_t seconds = mktime(&parts);
  if (seconds == static_cast<time_t>(-1) && errno != 0) return InvalidTime();
  // SYSTEMTIME stops at milliseconds, so the finer ticks are taken from the input and added back
  // at the end.
  ULONGLONG subsecond = FileTimeTicks(*localFileTime) % kTicksPerSecond;
  LONGLONG ticks = (static_cast<LONGLONG>(seconds) + kEpochDifference) * kTicksPerSecond;
  // A local time just after the start of 1601 can fall before it in UTC, which a file time can't
  // express.
  if (ticks < 0) return InvalidTime();
  SetFileTimeTicks(static_cast<ULONGLONG>(ticks) + subsecond, fileTime);
  return TRUE;
}

void GetSystemTimeAsFileTime(FILETIME* fileTime) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  *fileTime = FileTimeFromTimespec(ts);
}

FILETIME FileTimeFromTimespec(const timespec& time) {
  FILETIME fileTime{};
  // 1 second and 500 ns give 116444736010000005; what is left below 100 ns is dropped.
  SetFileTimeTicks(static_cast<ULONGLONG>((static_cast<LONGLONG>(time.tv_sec) + kEpochDifference) * kTicksPerSecond +
                                          time.tv_nsec / 100),
                   &fileTime);
  return fileTime;
}

timespec TimespecFromFileTime(const FILETIME& time) {
  LONGLONG ticks = static_cast<LONGLONG>(FileTimeTicks(time));
  // Dividing before the epoch shift keeps the nanoseconds from 0 to 999999900 even for times
  // before 1970, where the seconds are negative.
  return timespec{static_cast<time_t>(ticks / kTicksPerSecond - kEpochDifference),
                  static_cast<long>(ticks % kTicksPerSecond) * 100};
}
