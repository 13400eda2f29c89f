// FILETIME (100-nanosecond intervals since 1601-01-01 UTC) and its conversions to and from SYSTEMTIME
// and between UTC and the local time zone (TZ, as the C library reads it).
#pragma once

#include "platform/Win32Types.h"

// FALSE (ERROR_INVALID_PARAMETER) for fields outside the calendar or years outside 1601 to 30827.
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
// FALSE (ERROR_INVALID_PARAMETER) for values of 2^63 and above; the day of week is filled in.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
// With the zone offset in force at that instant (daylight saving time included).
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime);
