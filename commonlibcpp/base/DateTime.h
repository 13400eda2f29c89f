// CDateTime: a calendar date and time with milliseconds, local or UTC as its creator decides, whose
// arithmetic runs in whole seconds counted (unsigned 32-bit) from 1970-01-01 00:00:00, with the fixed
// text forms of log lines, file names, archive records and reports.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

#define DATETIME_LANGUAGE_ENGLISH 0
#define DATETIME_LANGUAGE_FRENCH 1

class CDateTime {
 public:
  CDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
  // -1: the current local time; -2: the current UTC time; otherwise seconds since 1970.
  explicit CDateTime(long long seconds = -1);
  explicit CDateTime(const CString& text);
  explicit CDateTime(const SYSTEMTIME& time);
  CDateTime(const FILETIME& time, BOOL toLocal);

  // Copies the date and time (day of week included); base year and language stay.
  void Copy(const CDateTime& other);
  // The date and time of a second count; the millisecond is kept.
  void SetSeconds(DWORD seconds);
  void SetMilliseconds(ULONGLONG milliseconds);
  void SetSystemTime(const SYSTEMTIME& time);
  void SetFileTime(const FILETIME& time, BOOL toLocal);
  // "year/month/day hour:minute:second" ('-' may separate the date); missing parts stay at
  // 1970-01-01 00:00:00.000. Always TRUE.
  BOOL SetText(LPCTSTR text);
  void SetNowLocal();
  void SetNowUTC();
  void SetMaxDate();
  // 9999-12-31 23:59:59.999 with day of week 0.
  void SetMax();
  BOOL IsMax() const;
  void Clear();
  // FALSE, with the value unchanged, when a conversion fails.
  BOOL ToLocal();
  BOOL ToUTC();

  DWORD GetSeconds() const;
  ULONGLONG GetMilliseconds() const;
  void GetSystemTime(SYSTEMTIME& time) const;
  BOOL GetFileTime(FILETIME& time) const;
  int GetDayOfYear() const;
  BOOL IsZero() const;
  CString GetMonthName(BOOL longName) const;
  CString GetDayName(BOOL longName) const;
  // The text of a mode (0 to 16, 50 to 53 for the user's locale patterns).
  CString Format(UINT mode, LPCTSTR daySeparator = "+") const;
  CString GetText() const;
  // A Windows date or time pattern (d, dd, ddd, dddd, M ... MMMM, yy, yyyy, h, hh, H, HH, m, mm, s,
  // ss, S, SS, SSS, tt) filled with this value; other runs are copied.
  CString FormatPattern(LPCTSTR pattern) const;
  // 0xFFFF for a month outside 1 to 12.
  static WORD GetDaysInMonth(WORD month, WORD year);
  static WORD GetDaysInYear(WORD year);

  WORD GetYear() const { return m_year; }
  WORD GetMonth() const { return m_month; }
  WORD GetDay() const { return m_day; }
  WORD GetHour() const { return m_hour; }
  WORD GetMinute() const { return m_minute; }
  WORD GetSecond() const { return m_second; }
  WORD GetMillisecond() const { return m_millisecond; }
  WORD GetDayOfWeek() const { return m_dayOfWeek; }
  int GetLanguage() const { return m_language; }
  void SetLanguage(int language) { m_language = language; }

  bool operator==(const CDateTime& other) const;
  bool operator!=(const CDateTime& other) const { return !(*this == other); }
  bool operator<(const CDateTime& other) const;
  bool operator<=(const CDateTime& other) const { return !(other < *this); }
  bool operator>(const CDateTime& other) const { return other < *this; }
  bool operator>=(const CDateTime& other) const { return !(*this < other); }
  bool operator==(DWORD seconds) const { return GetSeconds() == seconds; }
  bool operator!=(DWORD seconds) const { return GetSeconds() != seconds; }
  bool operator<=(DWORD seconds) const { return GetSeconds() <= seconds; }
  bool operator>=(DWORD seconds) const { return GetSeconds() >= seconds; }

  // This value's seconds minus the other's.
  LONG DiffSeconds(const CDateTime& other) const;
  void AddSeconds(LONG seconds);
  void SubtractSeconds(LONG seconds);
  void Subtract(const CDateTime& other);

 private:
  DWORD DaysSinceBase() const;
  // The value moved to another zone by a file-time conversion; unchanged when it fails.
  BOOL ConvertZone(BOOL (*convert)(const FILETIME*, FILETIME*));
  void ComputeDayOfWeek();
  CString LocalePattern(UINT type) const;
  CString PatternRun(const CString& run) const;

  WORD m_baseYear = 1970;
  WORD m_millisecond = 0;
  WORD m_second = 0, m_minute = 0, m_hour = 0;
  WORD m_dayOfWeek = 4;
  WORD m_day = 1, m_month = 1, m_year = 1970;
  int m_language = DATETIME_LANGUAGE_ENGLISH;
};

BOOL IsLeapYear(WORD year);
// 28 to 31; 0 for a month outside 1 to 12.
WORD GetDaysInMonth(WORD year, WORD month);
// The current local time as CDateTime::Format (mode, "+") writes it.
CString GetCurrentTimeText(UINT mode);
