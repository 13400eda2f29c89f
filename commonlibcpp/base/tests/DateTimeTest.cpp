/*
 * Checks the date and time class through its text modes, name tables, text parsing, arithmetic in
 * seconds, file times, time zones and locale patterns. Expected results are fixed texts and
 * numbers, chosen mostly at edges such as leap days, year ends and months outside 1 to 12. Tests
 * that depend on the time zone or the locale set the environment variable before the calls that
 * use it.
 */
#include <gtest/gtest.h>

#include <string>

#include "commonlibcpp/base/DateTime.h"
#include "platform/SystemTime.h"
#include "platform/tests/ScopedEnv.h"

TEST(DateTime, TextModes) {
  CDateTime value(2024, 5, 17, 8, 9, 10, 42);  // a Friday
  // Modes 1 and 7 start with the whole days since 1 January 1970: 17 May 2024 is day 19860. An
  // unknown mode gives a text holding its number instead of failing.
  struct Case {
    UINT mode;
    const char* text;
  } cases[] = {
      {0, "2024/05/17 08:09:10"},  {12, "2024/05/17 08:09:10"}, {1, "19860+08:09:10"},
      {2, "2024/05/17"},           {3, "17/05/2024 08:09:10"},  {4, "05/17/2024 08:09:10"},
      {5, "17/05 08:09:10"},       {6, "05/17 08:09:10"},       {7, "19860+08:09"},
      {8, "Friday 17 May 2024 - 08:09:10"},                      {9, "17/05/2024 08:09"},
      {10, "20240517"},            {11, "20240517-080910"},     {15, "20240517-080910"},
      {13, "20240517080910042"},   {14, "08:09:10"},            {16, "2024-05-17 08:09:10"},
      {17, "[Unknown mode(17)]"},  {49, "[Unknown mode(49)]"},
  };
  for (const Case& c : cases) EXPECT_EQ(value.Format(c.mode), c.text) << c.mode;
  EXPECT_EQ(value.GetText(), "2024/05/17 08:09:10");
  // 3723 seconds past the three whole days are 1 hour, 2 minutes and 3 seconds.
  EXPECT_EQ(CDateTime(3 * 86400 + 3723).Format(1), "3+01:02:03");
  CDateTime august(2023, 8, 6, 0, 0, 0, 0);
  EXPECT_EQ(august.Format(8), "Sunday 6 August 2023 - 00:00:00");
  // The language belongs to the object and applies to the calls made after this one. FALSE in the
  // name calls below asks for the short form, which for this month is the full word.
  august.SetLanguage(DATETIME_LANGUAGE_FRENCH);
  EXPECT_EQ(august.Format(8), "Dimanche 6 Ao\xC3\xBBt 2023 - 00:00:00");
  EXPECT_EQ(august.GetMonthName(FALSE), "Ao\xC3\xBBt");
  EXPECT_EQ(august.GetDayName(FALSE), "Dim.");
}

TEST(DateTime, NamesOutsideTheTables) {
  // Month 13 and weekdays above 6 give the "none" word of the language, while month 0 gives an
  // empty name. An unknown language gives its own text even when month and weekday are valid.
  struct Case {
    int language, month, dayOfWeek;
    const char *monthName, *dayName;
  } cases[] = {{0, 13, 7, "[None]", "[None]"},
               {1, 13, 9, "[Aucun]", "[Aucun]"},
               {2, 5, 1, "[No language defined]", "[No language defined]"},
               {0, 0, 0, "", "Sunday"}};
  for (const Case& c : cases) {
    // The weekday, third in SYSTEMTIME, is set directly and not worked out from the date, so
    // values such as 9 reach the name lookup.
    SYSTEMTIME parts{2024, static_cast<WORD>(c.month), static_cast<WORD>(c.dayOfWeek), 1, 0, 0, 0, 0};
    CDateTime value(parts);
    value.SetLanguage(c.language);
    EXPECT_EQ(value.GetMonthName(TRUE), c.monthName) << c.month;
    EXPECT_EQ(value.GetDayName(TRUE), c.dayName) << c.dayOfWeek;
  }
}

TEST(DateTime, Parsing) {
  // A missing month or day becomes 1, and a missing time field or year becomes 0. A field that is
  // present but not a number reads as 0, a year too large stops at 65535, the top of a WORD, and a
  // fraction of a second is dropped.
  struct Case {
    const char* text;
    int year, month, day, hour, minute, second;
  } cases[] = {
      {"2024-05-17 08:09:10", 2024, 5, 17, 8, 9, 10},
      {"2024/05/17 10:30", 2024, 5, 17, 10, 30, 0},
      {"2024/05", 2024, 5, 1, 0, 0, 0},
      {"2024", 2024, 1, 1, 0, 0, 0},
      {"", 0, 1, 1, 0, 0, 0},
      {"2024/05/17 08:09:10.987", 2024, 5, 17, 8, 9, 10},
      {" 2024/+5/7 1:2:3", 2024, 5, 7, 1, 2, 3},
      {"2024/xx/17", 2024, 0, 17, 0, 0, 0},
      {"12345678901234/05/17", 65535, 5, 17, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Starts with a nonzero time so that a field missing from the text shows whether SetText
    // resets it.
    CDateTime value(2000, 1, 1, 1, 1, 1, 500);
    // The result is TRUE even for "2024/xx/17", so it does not tell whether the date exists.
    EXPECT_TRUE(value.SetText(c.text));
    EXPECT_EQ(value.GetYear(), c.year) << c.text;
    EXPECT_EQ(value.GetMonth(), c.month) << c.text;
    EXPECT_EQ(value.GetDay(), c.day) << c.text;
    EXPECT_EQ(value.GetHour(), c.hour) << c.text;
    EXPECT_EQ(value.GetMinute(), c.minute) << c.text;
    EXPECT_EQ(value.GetSecond(), c.second) << c.text;
    EXPECT_EQ(value.GetMillisecond(), 0) << c.text;
  }
  EXPECT_EQ(CDateTime(CString("2024-05-17 08:09:10")).GetDayOfWeek(), 5);
}

TEST(DateTime, SecondsCalendarAndArithmetic) {
  CDateTime zero(0LL);
  EXPECT_EQ(zero.GetText(), "1970/01/01 00:00:00");
  // Weekdays count from Sunday as 0, and 1 January 1970 was a Thursday.
  EXPECT_EQ(zero.GetDayOfWeek(), 4);
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(CDateTime(86399).GetText(), "1970/01/01 23:59:59");
  CDateTime leap(2000, 2, 29, 0, 0, 0, 0);
  EXPECT_EQ(CDateTime(static_cast<long long>(leap.GetSeconds())), leap);
  // 31 days of January plus 29 of February.
  EXPECT_EQ(leap.GetDayOfYear(), 60);
  EXPECT_EQ(leap.GetSeconds(), 951782400u);
  // A century year is a leap year only when 400 divides it, so 1900 and 2100 are not and 2000 is.
  EXPECT_EQ(CDateTime::GetDaysInMonth(2, 1900), 28);
  EXPECT_EQ(CDateTime::GetDaysInMonth(2, 2000), 29);
  // The static method takes the month first and answers 0xFFFF for a bad month. The free function
  // takes the year first and answers 0.
  EXPECT_EQ(CDateTime::GetDaysInMonth(13, 2000), 0xFFFF);
  EXPECT_EQ(GetDaysInMonth(2000, 13), 0);
  EXPECT_EQ(CDateTime::GetDaysInYear(2100), 365);

  CDateTime end(2023, 12, 31, 23, 59, 59, 250);
  // The carry runs from the seconds up to the year, while the 250 milliseconds stay as they are.
  end.AddSeconds(1);
  EXPECT_EQ(end.GetText(), "2024/01/01 00:00:00");
  EXPECT_EQ(end.GetMillisecond(), 250);
  EXPECT_EQ(end.GetMilliseconds(), 1704067200250ull);
  end.SubtractSeconds(86400);
  EXPECT_EQ(end.GetText(), "2023/12/31 00:00:00");
  CDateTime milli(1970, 1, 1, 0, 0, 0, 0);
  milli.SetMilliseconds(1704067200250ull);
  EXPECT_EQ(milli.Format(13), "20240101000000250");

  CDateTime a(2024, 5, 17, 8, 9, 10, 1), b(2024, 5, 17, 8, 9, 10, 2);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(a != b);
  // Comparing two objects sees the one millisecond between them, but DiffSeconds counts whole
  // seconds. Comparing with a plain number of seconds ignores the milliseconds too.
  EXPECT_EQ(a.DiffSeconds(b), 0);
  EXPECT_TRUE(a == a.GetSeconds());
  EXPECT_TRUE(a >= a.GetSeconds() - 1);
  // The sign is this object minus the argument: 100 - 160.
  EXPECT_EQ(CDateTime(100).DiffSeconds(CDateTime(160)), -60);
  CDateTime span(1000);
  // The object then holds the difference itself as seconds: 1000 - 400.
  span.Subtract(CDateTime(400));
  EXPECT_EQ(span.GetSeconds(), 600u);

  CDateTime copy(0LL);
  copy.SetLanguage(DATETIME_LANGUAGE_FRENCH);
  // Copy takes over the time but not the language, and equality does not look at the language
  // either.
  copy.Copy(a);
  EXPECT_EQ(copy, a);
  EXPECT_EQ(copy.GetLanguage(), DATETIME_LANGUAGE_FRENCH);

  CDateTime max;
  max.SetMax();
  EXPECT_TRUE(max.IsMax());
  // The largest date is a different value from the maximum set before, so IsMax no longer holds.
  max.SetMaxDate();
  EXPECT_FALSE(max.IsMax());
  EXPECT_EQ(max.GetText(), "2099/12/31 23:59:59");
  max.Clear();
  EXPECT_EQ(max.GetText(), "1970/01/01 00:00:00");
}

TEST(DateTime, FileTimesAndZones) {
  // Paris is one hour ahead of UTC in winter and two in summer, so the July and January values
  // below need different offsets.
  ScopedEnv zone("TZ", "Europe/Paris");
  CDateTime summer(2024, 7, 1, 12, 0, 0, 5);
  FILETIME fileTime;
  ASSERT_TRUE(summer.GetFileTime(fileTime));
  ULONGLONG ticks = (static_cast<ULONGLONG>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
  // A FILETIME counts steps of 100 nanoseconds from 1601. 11644473600 seconds lie between 1601 and
  // 1970, and 5 milliseconds are 50000 steps.
  EXPECT_EQ(ticks, (1719835200ull + 11644473600ull) * 10000000ull + 50000ull);
  EXPECT_EQ(CDateTime(fileTime, FALSE), summer);
  EXPECT_EQ(CDateTime(fileTime, TRUE).GetText(), "2024/07/01 14:00:00");

  CDateTime local = summer;
  ASSERT_TRUE(local.ToLocal());
  EXPECT_EQ(local.GetText(), "2024/07/01 14:00:00");
  EXPECT_EQ(local.GetMillisecond(), 5);
  ASSERT_TRUE(local.ToUTC());
  EXPECT_EQ(local, summer);
  // One hour later is already the next day, so the date and the weekday must move along with the
  // hour.
  CDateTime winter(2024, 1, 15, 23, 30, 0, 0);
  ASSERT_TRUE(winter.ToLocal());
  EXPECT_EQ(winter.GetText(), "2024/01/16 00:30:00");
  EXPECT_EQ(winter.GetDayOfWeek(), 2);

  // Parsing lets month 13 through; the conversion is what refuses it, and it leaves the value
  // unchanged.
  CDateTime invalid(CString("2024/13/40"));
  EXPECT_FALSE(invalid.ToLocal());
  EXPECT_EQ(invalid.GetMonth(), 13);
}

TEST(DateTime, LocalePatterns) {
  CDateTime value(2024, 5, 7, 0, 30, 9, 45);  // a Tuesday
  // A run of letters is replaced only when the whole run is a known field, so "yyyyMMdd" comes
  // back as it is. Quotes have no special meaning. Hour 0 is 12 on the twelve-hour clock.
  struct Case {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"yyyyMMdd", "yyyyMMdd"},
      {"d/M/yyyy", "7/5/2024"},
      {"dd.MM.yy", "07.05.24"},
      {"hh:mm tt", "12:30 A.M."},
      {"H:m:s S SS SSS", "0:30:9 45 45 045"},
      {"'at' HH", "'at' 00"},
      {"dddd, MMMM d", "Tuesday, May 7"},
      {"ddd MMM", "Tue May"},
  };
  // LC_ALL outranks the other locale variables, so modes 50 to 53 find the same patterns on any
  // machine.
  ScopedEnv locale("LC_ALL", "C");
  for (const Case& c : cases) EXPECT_EQ(value.FormatPattern(c.pattern), c.text) << c.pattern;
  EXPECT_EQ(CDateTime(2024, 5, 7, 13, 0, 0, 0).FormatPattern("hh tt"), "01 P.M.");
  EXPECT_EQ(CDateTime(1999, 5, 7, 12, 0, 0, 0).FormatPattern("hh dd/MM/yy"), "12 07/05/99");
  // This pattern and the next are both 100 characters long. Only the unbroken run of letters is
  // too long, not the pattern as a whole.
  EXPECT_EQ(value.FormatPattern(std::string(100, 'd').c_str()), "[FormatStringTooLong]");
  EXPECT_EQ(value.FormatPattern((std::string(99, '-') + "d").c_str()), std::string(99, '-') + "7");
  // The C locale's short date "%m/%d/%y" and time "%H:%M:%S".
  EXPECT_EQ(value.Format(50), "05/07/24");
  EXPECT_EQ(value.Format(51), "Tuesday, May 7, 2024");
  EXPECT_EQ(value.Format(52), "05/07/24 00:30:09");
  EXPECT_EQ(value.Format(53), "Tuesday, May 7, 2024 00:30:09");
}
