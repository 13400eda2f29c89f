// GetLocaleInfo for the date and time items, from the user's C library locale (LC_ALL, LC_TIME,
// LANG). Patterns are the C library's formats written as Windows date and time patterns; the C
// library has no long date format, so the long date is the day and month names around the short
// date's day-month order ("dddd, MMMM d, yyyy" or "dddd d MMMM yyyy").
#pragma once

#include "platform/Win32Types.h"

typedef DWORD LCID;
typedef DWORD LCTYPE;

#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u

#define LOCALE_SSHORTDATE 0x0000001Fu
#define LOCALE_SLONGDATE 0x00000020u
#define LOCALE_STIMEFORMAT 0x00001003u
// Day names run from Monday (1) to Sunday (7).
#define LOCALE_SDAYNAME1 0x0000002Au
#define LOCALE_SABBREVDAYNAME1 0x00000031u
#define LOCALE_SMONTHNAME1 0x00000038u
#define LOCALE_SABBREVMONTHNAME1 0x00000044u

// Copies the item (UTF-8) with its NUL into data and returns the bytes written; with size 0 it
// returns the bytes needed. 0 with ERROR_INVALID_FLAGS for an item it does not know, or
// ERROR_INSUFFICIENT_BUFFER when size is too small.
int GetLocaleInfo(LCID locale, LCTYPE type, char* data, int size);

typedef WORD LANGID;

// The language of the environment's messages locale (LC_ALL, LC_MESSAGES, LANG, as gettext picks it)
// as a Windows language identifier: the primary language in the low 10 bits (French 0x040C, Spanish
// 0x0C0A, Italian 0x0410, German 0x0407 ...); English (0x0409) for "C", "POSIX", unset or unknown.
LANGID GetSystemDefaultLangID();
// The user's language: here the same environment's messages locale.
inline LANGID GetUserDefaultLangID() { return GetSystemDefaultLangID(); }
