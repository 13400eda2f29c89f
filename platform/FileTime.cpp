/*
 * Converts between calendar fields, tick counts and local time by way of a day or second count
 * from 1970, shifted by the fixed gap to 1601. Ticks joins the FILETIME halves into a signed
 * 64-bit count, so values of 2^63 and above turn negative and are refused. Results leave through
 * SetTicks, which refuses negatives as well. The local conversions take the zone's rules from the
 * C library.
 */
#include "platform/FileTime.h"

#include <time.h>

#include "platform/WinError.h"

namespace {

const LONGLONG kTicksPerSecond = 10000000LL;
const LONGLONG kTicksPerDay = 86400LL * kTicksPerSecond;
// Seconds from 1601-01-01 to 1970-01-01.
const LONGLONG kUnixEpochSeconds = 11644473600LL;

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int month, int year) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian), and back.
LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls at a year's end and January and February
  // belong to the year before. 2000-03-01 gives era 5 with yoe, doy and doe 0: 5 * 146097 - 719468
  // = 11017.
  y -= m <= 2;
  LONGLONG era = (y >= 0 ? y : y - 399) / 400;
  auto yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<LONGLONG>(doe) - 719468;
}

void CivilFromDays(LONGLONG z, int& year, unsigned& month, unsigned& day) {
  z += 719468;
  // Division truncates toward zero; taking off 146096 makes it round down for a negative z, so doe
  // stays within 0 to 146096.
  LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
  auto doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March as 0, so 9 is December and 10 is January, which already belongs to
  // the next calendar year.
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(static_cast<LONGLONG>(yoe) + era * 400 + (month <= 2));
}

LONGLONG Ticks(const FILETIME* time) {
  return static_cast<LONGLONG>((static_cast<ULONGLONG>(time->dwHighDateTime) << 32) | time->dwLowDateTime);
}

BOOL SetTicks(LONGLONG ticks, FILETIME* time) {
  if (ticks < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  time->dwLowDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(ticks) & 0xFFFFFFFFu);
  time->dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(ticks) >> 32);
  return TRUE;
}

}  // namespace

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* fileTime) {
  // The month is checked before DaysIn uses it as an index. All of year 30827 still fits a signed
  // 64-bit count, which runs out during 30828.
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > DaysIn(st->wMonth, st->wYear) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
      st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LONGLONG seconds = (DaysFromCivil(st->wYear, st->wMonth, st->wDay) * 86400 + st->wHour * 3600 +
                      st->wMinute * 60 + st->wSecond) + kUnixEpochSeconds;
  return SetTicks(seconds * kTicksPerSecond + st->wMilliseconds * 10000LL, fileTime);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* st) {
  LONGLONG ticks = Ticks(fileTime);
  if (ticks < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LONGLONG days = ticks / kTicksPerDay;
  LONGLONG rest = ticks % kTicksPerDay;
  int year;
  unsigned month, day;
  CivilFromDays(days - kUnixEpochSeconds / 86400, year, month, day);
  st->wYear = static_cast<WORD>(year);
  st->wMonth = static_cast<WORD>(month);
  st->wDay = static_cast<WORD>(day);
  st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st->wHour = static_cast<WORD>(rest / (3600 * kTicksPerSecond));
  st->wMinute = static_cast<WORD>(rest / (60 * kTicksPerSecond) % 60);
  st->wSecond = static_cast<WORD>(rest / kTicksPerSecond % 60);
  st->wMilliseconds = static_cast<WORD>(rest / 10000 % 1000);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
  LONGLONG ticks = Ticks(fileTime);
  time_t seconds = static_cast<time_t>(ticks / kTicksPerSecond - kUnixEpochSeconds);
  tm parts{};
  if (ticks < 0 || !localtime_r(&seconds, &parts)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Adding only the offset keeps the fraction of a second; one hour east of UTC adds
  // 36,000,000,000 ticks. Just after the start of 1601 a zone west of UTC goes below 0, and
  // SetTicks fails.
  return SetTicks(ticks + static_cast<LONGLONG>(parts.tm_gmtoff) * kTicksPerSecond, localFileTime);
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) {
  SYSTEMTIME local;
  if (!FileTimeToSystemTime(localFileTime, &local)) return FALSE;
  tm parts{};
  parts.tm_year = local.wYear - 1900;
  parts.tm_mon = local.wMonth - 1;
  parts.tm_mday = local.wDay;
  parts.tm_hour = local.wHour;
  parts.tm_min = local.wMinute;
  parts.tm_sec = local.wSecond;
  parts.tm_isdst = -1;
  time_t seconds = mktime(&parts);
  if (seconds == static_cast<time_t>(-1) && parts.tm_year != 69) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // SYSTEMTIME stops at milliseconds and mktime at seconds, so the ticks within the second come
  // from the input.
  LONGLONG subsecond = Ticks(localFileTime) % kTicksPerSecond;
  return SetTicks((static_cast<LONGLONG>(seconds) + kUnixEpochSeconds) * kTicksPerSecond + subsecond, fileTime);
}
