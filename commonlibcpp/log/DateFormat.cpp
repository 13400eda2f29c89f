/*
 * Turns local time into text for log lines and file names. AppendDate handles the named forms
 * whole and splits other patterns into runs of one letter, each written by AppendRun, and quoted
 * sections. AppendDateNow supplies the current time and has a short path for the default form,
 * since that is asked for most. The two functions that read the clock each keep their own cache
 * per thread, so neither needs a lock.
 */
#include "commonlibcpp/log/DateFormat.h"

#include <time.h>

#include <strings.h>

#include <cstring>

#include "platform/SystemTime.h"

namespace {

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kShortMonthNames[] = {"Jan.", "Feb.", "Mar.", "Apr.", "May.", "Jun.",
                                        "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};

// The value in decimal, zero-padded to at least `width` digits.
void AppendNumber(CString& out, int value, int width) {
  // Filled from the end backwards; a 32-bit value needs at most ten digits.
  char digits[16];
  char* end = digits + sizeof digits;
  char* at = end;
  // Negated as unsigned, because the smallest int has no positive counterpart.
  unsigned rest = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  // Runs at least once, so that zero gives "0".
  do {
    *--at = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest);
  // The sign is not counted in the width: -5 at width 2 gives -05.
  if (value < 0) out += '-';
  int count = static_cast<int>(end - at);
  if (count < width) out += CString('0', width - count);
  out.Append(at, count);
}

void AppendName(CString& out, const char* name, int width) {
  for (int i = static_cast<int>(std::strlen(name)); i < width; ++i) out += '0';
  out += name;
}

void AppendMonth(CString& out, int month, int count) {
  // One or two letters give the number, three the short name, four or more the full name. For
  // March, M gives 3, MM 03, MMM Mar. and MMMM March.
  if (count <= 2) {
    AppendNumber(out, month, count);
    return;
  }
  // Keeps the array index within 0 to 11.
  bool known = month >= 1 && month <= 12;
  const char* name = !known ? "[UnknownMonth]" : count == 3 ? kShortMonthNames[month - 1] : kMonthNames[month - 1];
  AppendName(out, name, count);
}

void AppendClock(CString& out, const SYSTEMTIME& t) {
  AppendNumber(out, t.wHour, 2);
  out += ':';
  AppendNumber(out, t.wMinute, 2);
  out += ':';
  AppendNumber(out, t.wSecond, 2);
}

void AppendCalendar(CString& out, int year, int yearWidth, const SYSTEMTIME& t) {
  AppendNumber(out, year, yearWidth);
  out += '-';
  AppendNumber(out, t.wMonth, 2);
  out += '-';
  AppendNumber(out, t.wDay, 2);
  out += ' ';
  AppendClock(out, t);
}

void AppendRun(CString& out, char letter, int count, const SYSTEMTIME& t) {
  switch (letter) {
    // Up to two letters count from 2000, so 2024 gives 24 for yy and 2024 for yyyy.
    case 'y': AppendNumber(out, count <= 2 ? t.wYear - 2000 : t.wYear, count); break;
    case 'M': AppendMonth(out, t.wMonth, count); break;
    case 'd': AppendNumber(out, t.wDay, count); break;
    case 'H': AppendNumber(out, t.wHour, count); break;
    // Hours 0 and 12 both show as 12, and 13 as 1.
    case 'h': AppendNumber(out, t.wHour % 12 == 0 ? 12 : t.wHour % 12, count); break;
    case 'm': AppendNumber(out, t.wMinute, count); break;
    case 's': AppendNumber(out, t.wSecond, count); break;
    case 'S': AppendNumber(out, t.wMilliseconds, count); break;
    case 'a': out += t.wHour > 11 ? "PM" : "AM"; break;
    default: out += letter;
  }
}

// A quoted section from the opening quote; returns the position after it.
size_t AppendQuoted(CString& out, const char* pattern, size_t at) {
  ++at;
  while (pattern[at]) {
    if (pattern[at] == '\'') {
      // A single quote ends the section, a doubled one stands for itself: 'o''clock' gives
      // o'clock. Without a closing quote the section runs to the end of the pattern.
      if (pattern[at + 1] != '\'') return at + 1;
      out += '\'';
      at += 2;
    } else {
      out += pattern[at++];
    }
  }
  return at;
}

}  // namespace

void AppendDate(CString& out, const char* pattern, const SYSTEMTIME& t) {
  CString name(pattern);
  // The named forms match only as the whole pattern, in any case of letters.
  if (name.IsEmpty() || name.CompareNoCase("ISO8601") == 0) {
    AppendCalendar(out, t.wYear, 4, t);
    out += ',';
    AppendNumber(out, t.wMilliseconds, 3);
  } else if (name.CompareNoCase("YY_MM_dd_HH_mm_ss") == 0) {
    AppendCalendar(out, t.wYear - 2000, 2, t);
  } else if (name.CompareNoCase("ABSOLUTE") == 0) {
    AppendClock(out, t);
    out += ',';
    AppendNumber(out, t.wMilliseconds, 3);
  } else {
    for (size_t at = 0; pattern[at];) {
      if (pattern[at] == '\'') {
        at = AppendQuoted(out, pattern, at);
        continue;
      }
      // The run ends at the first different character, the terminating zero included: yyyy-MM is
      // taken as yyyy, - and MM.
      size_t end = at;
      while (pattern[end] == pattern[at]) ++end;
      AppendRun(out, pattern[at], static_cast<int>(end - at), t);
      at = end;
    }
  }
}

CString FormatDate(const char* pattern) {
  CString out;
  AppendDateNow(out, pattern);
  return out;
}

void AppendDateNow(CString& out, const char* pattern) {
  // The pattern must not be NULL. Everything but the default form is formatted afresh.
  if (*pattern && strcasecmp(pattern, "ISO8601") != 0) {
    SYSTEMTIME now;
    GetLocalTimeNow(&now);
    AppendDate(out, pattern, now);
    return;
  }
  // Plain arrays, which a thread's exit has nothing to destroy of (nor an unloaded library to run).
  thread_local time_t cachedSecond = -1;
  thread_local char cachedText[32];
  thread_local int cachedLength = 0;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Only the first call in a new second pays for the conversion to local time and the formatting.
  if (ts.tv_sec != cachedSecond) {
    tm parts{};
    localtime_r(&ts.tv_sec, &parts);
    SYSTEMTIME t;
    // No fraction is passed, as the milliseconds change within the second and are added below.
    FillSystemTime(parts, 0, &t);
    CString text;
    AppendCalendar(text, t.wYear, 4, t);
    text += ',';
    // The usual text, such as "2024-03-05 09:12:44,", has 20 characters and fits. A longer one is
    // not copied, which keeps the copy within the array.
    cachedLength = text.GetLength() < static_cast<int>(sizeof cachedText) ? text.GetLength() : 0;
    std::memcpy(cachedText, text.GetString(), static_cast<size_t>(cachedLength));
    cachedSecond = ts.tv_sec;
  }
  out.Append(cachedText, cachedLength);
  // Below 1000, so three digits are enough: 381500000 ns give 381, then 3, 8 and 1.
  int millis = static_cast<int>(ts.tv_nsec / 1000000);
  char digits[3] = {static_cast<char>('0' + millis / 100), static_cast<char>('0' + millis / 10 % 10),
                    static_cast<char>('0' + millis % 10)};
  out.Append(digits, 3);
}

void GetLocalTimeNow(SYSTEMTIME* time) {
  thread_local time_t cachedSecond = -1;
  thread_local tm cachedParts{};
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec != cachedSecond) {
    localtime_r(&ts.tv_sec, &cachedParts);
    cachedSecond = ts.tv_sec;
  }
  // The fraction comes from the clock reading just made, not from the cache.
  FillSystemTime(cachedParts, ts.tv_nsec, time);
}
