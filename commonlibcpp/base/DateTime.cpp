/*
 * Holds a date as separate calendar fields and converts them to and from a day or second count
 * that starts at the base year. Constructors and setters fill the fields; arithmetic turns them
 * into seconds with GetSeconds, computes, and writes them back with SetSeconds, so it shares the
 * 32-bit range of that count. The weekday is a stored field: some setters compute it and others
 * take it from the system structure. Format turns the fields into text by a numbered mode, and the
 * locale modes go through FormatPattern and PatternRun. Fields are not checked for range when they
 * are set.
 */
#include "commonlibcpp/base/DateTime.h"

#include <climits>
#include <cstring>
#include <tuple>

#include "platform/Locale.h"
#include "platform/SystemTime.h"

namespace {

// Indexed by language, then short or long form, then weekday with Sunday as 0; the language order
// must match the DATETIME_LANGUAGE values.
const char* const kDayNames[2][2][7] = {
    {{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
     {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}},
    {{"Dim.", "Lun.", "Mar.", "Mer.", "Jeu.", "Ven.", "Sam."},
     {"Dimanche", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi"}}};

// Slot 0 is empty so that months index from 1. A hex escape swallows every hex digit after it,
// which is why the "c" and "e" following an accented letter are written as escapes too.
const char* const kMonthNames[2][2][13] = {
    {{"", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
     {"", "January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
      "November", "December"}},
    {{"", "Jan.", "F\xC3\xA9v.", "Mars", "Avr.", "Mai", "Juin", "Juil.", "Ao\xC3\xBBt", "Sep.", "Oct.", "Nov.",
      "D\xC3\xA9\x63."},
     {"", "Janvier", "F\xC3\xA9vrier", "Mars", "Avril", "Mai", "Juin", "Juillet", "Ao\xC3\xBBt", "Septembre",
      "Octobre", "Novembre", "D\xC3\xA9\x63\x65mbre"}}};

const char* const kNoName[2] = {"[None]", "[Aucun]"};
const int kLocalePatternSize = 100;
const size_t kMaxRun = 99;

// ASCII only, so the bytes of accented UTF-8 characters count as non-letters and FormatPattern
// copies them unchanged.
bool IsLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

// The C run-time's atoi on one part: leading blanks and a sign, digits up to the first other
// character, no digits giving 0 (long parts saturate instead of overflowing).
int Atoi(const char* begin, const char* end) {
  while (begin < end && (*begin == ' ' || (*begin >= '\t' && *begin <= '\r'))) ++begin;
  bool negative = begin < end && *begin == '-';
  if (begin < end && (*begin == '-' || *begin == '+')) ++begin;
  long long value = 0;
  for (; begin < end && *begin >= '0' && *begin <= '9'; ++begin) {
    // Growth stops once the value reaches INT_MAX, so it never nears the long long limit:
    // "99999999999" stops at 9999999999 and is then cut to 2147483647.
    if (value < INT_MAX) value = value * 10 + (*begin - '0');
  }
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(negative ? -value : value);
}

// A locale name cut to 14 characters (not bytes: the text is UTF-8).
CString Cut14(const char* name) {
  const char* p = name;
  // Each round steps over one lead byte and the continuation bytes (10xxxxxx) behind it, so a
  // character is never split.
  for (int count = 0; *p && count < 14; ++count) {
    ++p;
    while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++p;
  }
  return CString(name, static_cast<int>(p - name));
}

CString LocaleName(LCTYPE type) {
  char name[kLocalePatternSize] = "";
  if (!GetLocaleInfo(LOCALE_USER_DEFAULT, type, name, sizeof(name))) name[0] = '\0';
  return Cut14(name);
}

}  // namespace

// 2024 and 2000 are leap years, 1900 is not.
BOOL IsLeapYear(WORD year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The order is year, month, while CDateTime::GetDaysInMonth takes month, year. Both are WORD, so
// the compiler does not notice a swap.
WORD GetDaysInMonth(WORD year, WORD month) {
  static const WORD days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

CString GetCurrentTimeText(UINT mode) { return CDateTime(-1).Format(mode, "+"); }

CDateTime::CDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
    : m_millisecond(static_cast<WORD>(millisecond)),
      m_second(static_cast<WORD>(second)),
      m_minute(static_cast<WORD>(minute)),
      m_hour(static_cast<WORD>(hour)),
      m_day(static_cast<WORD>(day)),
      m_month(static_cast<WORD>(month)),
      m_year(static_cast<WORD>(year)) {
  ComputeDayOfWeek();
}

CDateTime::CDateTime(long long seconds) {
  if (seconds == -1) {
    SetNowLocal();
  } else if (seconds == -2) {
    SetNowUTC();
  } else {
    // Other values are cut to 32 bits; the millisecond keeps its initial 0.
    SetSeconds(static_cast<DWORD>(seconds));
  }
}

CDateTime::CDateTime(const CString& text) { SetText(text); }

CDateTime::CDateTime(const SYSTEMTIME& time) { SetSystemTime(time); }

CDateTime::CDateTime(const FILETIME& time, BOOL toLocal) { SetFileTime(time, toLocal); }

void CDateTime::Copy(const CDateTime& other) {
  SYSTEMTIME time;
  other.GetSystemTime(time);
  SetSystemTime(time);
}

// Adds the days before this one in the month, the earlier months and the earlier years: 2024-03-01
// gives 0 + 31 + 29 + 19723 = 19783. Years before the base year add nothing.
DWORD CDateTime::DaysSinceBase() const {
  DWORD days = static_cast<DWORD>(m_day) - 1;
  for (WORD month = 1; month < m_month && month <= 12; ++month) days += GetDaysInMonth(month, m_year);
  for (WORD year = m_baseYear; year < m_year; ++year) days += GetDaysInYear(year);
  return days;
}

// 1970-01-01 was a Thursday, day 4 with Sunday as 0. Day 19783 gives 19787 % 7 = 5, a Friday.
void CDateTime::ComputeDayOfWeek() { m_dayOfWeek = static_cast<WORD>((DaysSinceBase() + 4) % 7); }

void CDateTime::SetSeconds(DWORD seconds) {
  m_second = static_cast<WORD>(seconds % 60);
  m_minute = static_cast<WORD>(seconds / 60 % 60);
  m_hour = static_cast<WORD>(seconds / 3600 % 24);
  DWORD days = seconds / 86400;
  m_dayOfWeek = static_cast<WORD>((days + 4) % 7);
  // Whole years and then whole months are taken off while they fit; the year must be final first,
  // as it decides the length of February. From 19783 days, 60 remain in 2024; January leaves 29,
  // February leaves 0, and the result is March 1.
  m_year = m_baseYear;
  while (days >= GetDaysInYear(m_year)) days -= GetDaysInYear(m_year++);
  m_month = 1;
  while (days >= GetDaysInMonth(m_month, m_year)) days -= GetDaysInMonth(m_month++, m_year);
  m_day = static_cast<WORD>(days + 1);
}

void CDateTime::SetMilliseconds(ULONGLONG milliseconds) {
  m_millisecond = static_cast<WORD>(milliseconds % 1000);
  SetSeconds(static_cast<DWORD>(milliseconds / 1000));
}

// The weekday is taken as given, not computed from the date.
void CDateTime::SetSystemTime(const SYSTEMTIME& time) {
  m_millisecond = time.wMilliseconds;
  m_second = time.wSecond;
  m_minute = time.wMinute;
  m_hour = time.wHour;
  m_dayOfWeek = time.wDayOfWeek;
  m_day = time.wDay;
  m_month = time.wMonth;
  m_year = time.wYear;
}

void CDateTime::SetFileTime(const FILETIME& time, BOOL toLocal) {
  FILETIME source = time;
  if (toLocal) FileTimeToLocalFileTime(&time, &source);
  SYSTEMTIME parts{};
  FileTimeToSystemTime(&source, &parts);
  SetSystemTime(parts);
}

BOOL CDateTime::SetText(LPCTSTR text) {
  m_year = 1970;
  m_month = m_day = 1;
  m_hour = m_minute = m_second = m_millisecond = 0;
  WORD* parts[] = {&m_year, &m_month, &m_day, &m_hour, &m_minute, &m_second};
  const char* p = text ? text : "";
  for (int i = 0; i < 6; ++i) {
    const char* separator = nullptr;
    // The first two parts end at '/', or at '-' when no '/' follows, the day at a space, and hour
    // and minute at ':'. The second takes the rest, of which Atoi reads the leading digits, so
    // "30.250" gives 30.
    if (i < 2) {
      separator = std::strchr(p, '/');
      if (!separator) separator = std::strchr(p, '-');
    } else if (i < 5) {
      separator = std::strchr(p, i == 2 ? ' ' : ':');
    }
    const char* end = separator ? separator : p + std::strlen(p);
    *parts[i] = static_cast<WORD>(Atoi(p, end));
    // The part without its separator is the last one read and the later ones keep their defaults:
    // "2024-03-01T10:20:30" has no space, so its time stays 00:00:00.
    if (!separator) break;
    p = separator + 1;
  }
  ComputeDayOfWeek();
  return TRUE;
}

void CDateTime::SetNowLocal() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  SetSystemTime(now);
}

void CDateTime::SetNowUTC() {
  SYSTEMTIME now;
  ::GetSystemTime(&now);
  SetSystemTime(now);
}

// Unlike the date of SetMax, this one still fits the 32-bit second count.
void CDateTime::SetMaxDate() { SetText("2099/12/31 23:59:59"); }

// This lies beyond the 32-bit second count: compare it with other CDateTime values, which go by
// fields, and not with a number of seconds.
void CDateTime::SetMax() {
  m_year = 9999;
  m_month = 12;
  m_day = 31;
  m_hour = 23;
  m_minute = 59;
  m_second = 59;
  m_millisecond = 999;
  m_dayOfWeek = 0;
}

// The weekday counts too: the same date and time given to the seven-field constructor gets weekday
// 5 and is not the maximum.
BOOL CDateTime::IsMax() const {
  return m_year == 9999 && m_month == 12 && m_day == 31 && m_hour == 23 && m_minute == 59 && m_second == 59 &&
         m_millisecond == 999 && m_dayOfWeek == 0;
}

void CDateTime::Clear() { SetSeconds(0); }

BOOL CDateTime::ToLocal() { return ConvertZone(FileTimeToLocalFileTime); }

BOOL CDateTime::ToUTC() { return ConvertZone(LocalFileTimeToFileTime); }

BOOL CDateTime::ConvertZone(BOOL (*convert)(const FILETIME*, FILETIME*)) {
  FILETIME from, to;
  SYSTEMTIME parts;
  // The system conversions ignore the stored weekday on the way in and fill it on the way out, so
  // a shift past midnight also moves the weekday.
  if (!GetFileTime(from) || !convert(&from, &to) || !FileTimeToSystemTime(&to, &parts)) return FALSE;
  SetSystemTime(parts);
  return TRUE;
}

// The unsigned factors make the sum wrap at 32 bits; it holds up to 2106-02-07 06:28:15.
DWORD CDateTime::GetSeconds() const {
  return DaysSinceBase() * 86400u + m_hour * 3600u + m_minute * 60u + m_second;
}

// The 64-bit factor widens the product, which would overflow 32 bits after about 50 days.
ULONGLONG CDateTime::GetMilliseconds() const { return GetSeconds() * 1000ull + m_millisecond; }

void CDateTime::GetSystemTime(SYSTEMTIME& time) const {
  time.wYear = m_year;
  time.wMonth = m_month;
  time.wDayOfWeek = m_dayOfWeek;
  time.wDay = m_day;
  time.wHour = m_hour;
  time.wMinute = m_minute;
  time.wSecond = m_second;
  time.wMilliseconds = m_millisecond;
}

BOOL CDateTime::GetFileTime(FILETIME& time) const {
  SYSTEMTIME parts;
  GetSystemTime(parts);
  return SystemTimeToFileTime(&parts, &time);
}

// Counts from 1: 2024-03-01 is 1 + 31 + 29 = 61.
int CDateTime::GetDayOfYear() const {
  int day = m_day;
  for (WORD month = 1; month < m_month && month <= 12; ++month) day += GetDaysInMonth(month, m_year);
  return day;
}

// Looks at whole seconds only, so a millisecond left in the value does not matter.
BOOL CDateTime::IsZero() const { return GetSeconds() == 0; }

CString CDateTime::GetMonthName(BOOL longName) const {
  // The language indexes the table and SetLanguage accepts any number, so it is checked first.
  // Month 0 gives the empty name of slot 0.
  if (m_language != DATETIME_LANGUAGE_ENGLISH && m_language != DATETIME_LANGUAGE_FRENCH) return "[No language defined]";
  if (m_month > 12) return kNoName[m_language];
  return kMonthNames[m_language][longName ? 1 : 0][m_month];
}

CString CDateTime::GetDayName(BOOL longName) const {
  if (m_language != DATETIME_LANGUAGE_ENGLISH && m_language != DATETIME_LANGUAGE_FRENCH) return "[No language defined]";
  if (m_dayOfWeek > 6) return kNoName[m_language];
  return kDayNames[m_language][longName ? 1 : 0][m_dayOfWeek];
}

CString CDateTime::GetText() const { return Format(0, "+"); }

CString CDateTime::Format(UINT mode, LPCTSTR daySeparator) const {
  const char* separator = daySeparator ? daySeparator : "";
  int y = m_year, mo = m_month, d = m_day, h = m_hour, mi = m_minute, s = m_second;
  switch (mode) {
    case 0:
    case 12: return FormatString("%04d/%02d/%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    // The separator is used here and in mode 7: day 19783 at 10:20:30 with "+" gives
    // "19783+10:20:30".
    case 1: return FormatString("%u%s%02d:%02d:%02d", DaysSinceBase(), separator, h, mi, s);
    case 2: return FormatString("%04d/%02d/%02d", y, mo, d);
    case 3: return FormatString("%02d/%02d/%04d %02d:%02d:%02d", d, mo, y, h, mi, s);
    case 4: return FormatString("%02d/%02d/%04d %02d:%02d:%02d", mo, d, y, h, mi, s);
    case 5: return FormatString("%02d/%02d %02d:%02d:%02d", d, mo, h, mi, s);
    case 6: return FormatString("%02d/%02d %02d:%02d:%02d", mo, d, h, mi, s);
    case 7: return FormatString("%u%s%02d:%02d", DaysSinceBase(), separator, h, mi);
    // The names follow m_language, as in "Friday 1 March 2024 - 10:20:30"; the locale modes below
    // take theirs from the user's locale.
    case 8:
      return FormatString("%s %d %s %d - %02d:%02d:%02d", GetDayName(TRUE).GetString(), d,
                          GetMonthName(TRUE).GetString(), y, h, mi, s);
    case 9: return FormatString("%02d/%02d/%04d %02d:%02d", d, mo, y, h, mi);
    case 10: return FormatString("%04d%02d%02d", y, mo, d);
    case 11:
    case 15: return FormatString("%04d%02d%02d-%02d%02d%02d", y, mo, d, h, mi, s);
    // Fixed widths from year to millisecond make text order equal time order, as in
    // "20240301102030250".
    case 13: return FormatString("%04d%02d%02d%02d%02d%02d%03d", y, mo, d, h, mi, s, static_cast<int>(m_millisecond));
    case 14: return FormatString("%02d:%02d:%02d", h, mi, s);
    case 16: return FormatString("%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    case 50: return FormatPattern(LocalePattern(LOCALE_SSHORTDATE));
    case 51: return FormatPattern(LocalePattern(LOCALE_SLONGDATE));
    case 52: return FormatPattern(LocalePattern(LOCALE_SSHORTDATE) + " " + LocalePattern(LOCALE_STIMEFORMAT));
    case 53: return FormatPattern(LocalePattern(LOCALE_SLONGDATE) + " " + LocalePattern(LOCALE_STIMEFORMAT));
    default: return FormatString("[Unknown mode(%u)]", mode);
  }
}

CString CDateTime::LocalePattern(UINT type) const {
  char pattern[kLocalePatternSize] = "";
  if (!GetLocaleInfo(LOCALE_USER_DEFAULT, type, pattern, sizeof(pattern))) pattern[0] = '\0';
  return pattern;
}

// Cuts the pattern into alternating runs of letters and other characters; only whole letter runs
// are replaced. "dd/MM/yyyy" has three tokens, but "yyyyMMdd" is a single unknown run and comes
// out unchanged.
CString CDateTime::FormatPattern(LPCTSTR pattern) const {
  CString text;
  for (const char* p = pattern ? pattern : ""; *p;) {
    const char* run = p;
    bool letters = IsLetter(*p);
    while (*p && IsLetter(*p) == letters) ++p;
    // A run of 100 characters or more replaces the whole result with this text.
    if (static_cast<size_t>(p - run) > kMaxRun) return "[FormatStringTooLong]";
    CString piece(run, static_cast<int>(p - run));
    text += letters ? PatternRun(piece) : piece;
  }
  return text;
}

CString CDateTime::PatternRun(const CString& run) const {
  // On the 12-hour clock 13 becomes 1, while 0 and 12 both become 12.
  unsigned hour12 = m_hour >= 12 ? m_hour - 12u : m_hour;
  if (hour12 == 0) hour12 = 12;
  // Sunday is day 7 of the locale's names, Monday day 1.
  UINT localeDay = m_dayOfWeek == 0 ? 7u : m_dayOfWeek;
  // Tokens are matched with their case, which keeps "M" for the month apart from "m" for the
  // minute.
  const struct {
    const char* token;
    const char* format;
    unsigned value;
  } numbers[] = {{"d", "%u", m_day},         {"dd", "%02u", m_day},           {"M", "%u", m_month},
                 {"MM", "%02u", m_month},    {"yy", "%02u", m_year % 100u},   {"yyyy", "%04u", m_year},
                 {"h", "%u", hour12},        {"hh", "%02u", hour12},          {"H", "%u", m_hour},
                 {"HH", "%02u", m_hour},     {"m", "%u", m_minute},           {"mm", "%02u", m_minute},
                 {"s", "%u", m_second},      {"ss", "%02u", m_second},        {"S", "%u", m_millisecond},
                 {"SS", "%02u", m_millisecond}, {"SSS", "%03u", m_millisecond}};
  for (const auto& number : numbers) {
    if (run == number.token) return FormatString(number.format, number.value);
  }
  if (run == "ddd") return LocaleName(LOCALE_SABBREVDAYNAME1 + localeDay - 1);
  if (run == "dddd") return LocaleName(LOCALE_SDAYNAME1 + localeDay - 1);
  // A month outside 1 to 12 has no locale name, so the token itself is returned.
  if ((run == "MMM" || run == "MMMM") && m_month >= 1 && m_month <= 12) {
    return LocaleName((run == "MMM" ? LOCALE_SABBREVMONTHNAME1 : LOCALE_SMONTHNAME1) + m_month - 1);
  }
  if (run == "tt") return m_hour < 12 ? "A.M." : "P.M.";
  return run;
}

WORD CDateTime::GetDaysInMonth(WORD month, WORD year) {
  WORD days = ::GetDaysInMonth(year, month);
  // 0xFFFF exceeds any day count left in a year, so the month loop in SetSeconds must stop there;
  // a length of 0 would let it run on.
  return days ? days : 0xFFFF;
}

WORD CDateTime::GetDaysInYear(WORD year) { return IsLeapYear(year) ? 366 : 365; }

// The weekday is compared here but not in operator<, so two values with the same date and
// different weekdays are unequal and neither is less.
bool CDateTime::operator==(const CDateTime& other) const {
  return m_year == other.m_year && m_month == other.m_month && m_day == other.m_day &&
         m_dayOfWeek == other.m_dayOfWeek && m_hour == other.m_hour && m_minute == other.m_minute &&
         m_second == other.m_second && m_millisecond == other.m_millisecond;
}

bool CDateTime::operator<(const CDateTime& other) const {
  return std::tie(m_year, m_month, m_day, m_hour, m_minute, m_second, m_millisecond) <
         std::tie(other.m_year, other.m_month, other.m_day, other.m_hour, other.m_minute, other.m_second,
                  other.m_millisecond);
}

LONG CDateTime::DiffSeconds(const CDateTime& other) const {
  // The unsigned difference read as signed gives the direction: 10 - 20 wraps to 4294967286, which
  // is -10. This holds for gaps under 2^31 seconds, about 68 years.
  return static_cast<LONG>(GetSeconds() - other.GetSeconds());
}

// A negative amount works through unsigned wrap-around: adding -1 adds 4294967295, which is one
// second less.
void CDateTime::AddSeconds(LONG seconds) { SetSeconds(GetSeconds() + static_cast<DWORD>(seconds)); }

void CDateTime::SubtractSeconds(LONG seconds) { SetSeconds(GetSeconds() - static_cast<DWORD>(seconds)); }

// The result is a span written as a date from the base: values 90 seconds apart leave 1970-01-01
// 00:01:30, with this value's millisecond kept.
void CDateTime::Subtract(const CDateTime& other) { SetSeconds(GetSeconds() - other.GetSeconds()); }
