/*
 * Orders the rows of a list by the text of one column. Sort moves each row into a record beside
 * its sort text, orders the records with CompareTexts and moves the rows back into the same
 * vector. CompareTexts takes the type and direction from one packed number and relies on ParseDate
 * for the date types.
 */
#include "console/ui/ListSort.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>

namespace {

// Days from 1899-12-30 to the date (proleptic Gregorian, the days-from-civil rule).
long DaysFromCivil(int year, int month, int day) {
  // Counts years from March, so that a leap day is the last day of its year; January and February
  // belong to the year before.
  year -= month <= 2;
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long yoe = year - era * 400;
  const long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Subtracting 719468 makes 1970-01-01 day 0, and adding 25569 moves day 0 to 1899-12-30;
  // 1970-01-01 itself thus gives 25569.
  return era * 146097 + doe - 719468 + 25569;
}

BOOL ValidTime(int hour, int minute, int second) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

int Sign(BOOL ascending) { return ascending ? 1 : -1; }

// Never 0: two equal values give 1 ascending and -1 descending, whichever is passed first.
int Ordered(double first, double second, BOOL ascending) { return Sign(ascending) * (first < second ? -1 : 1); }

}  // namespace

BOOL CListSort::ParseDate(const CString& text, double& days) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  const char* s = text.GetString();
  BOOL date = FALSE;
  // %n does not count in the result and is set only once the whole pattern has matched, so used is
  // then the length of the date.
  if (std::sscanf(s, "%4d-%2d-%2d%n", &year, &month, &day, &used) == 3) {
    date = TRUE;
  } else if (std::sscanf(s, "%2d/%2d/%4d%n", &day, &month, &year, &used) == 3) {
    date = TRUE;
  }
  if (date) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return FALSE;
    s += used;
    while (*s == ' ') ++s;
  }
  int timeUsed = 0;
  BOOL time = FALSE;
  if (*s) {
    if (std::sscanf(s, "%2d:%2d:%2d%n", &hour, &minute, &second, &timeUsed) == 3 ||
        (second = 0, std::sscanf(s, "%2d:%2d%n", &hour, &minute, &timeUsed) == 2)) {
      time = TRUE;
      s += timeUsed;
    }
    // Text left over after the time refuses the whole: "10:30:" is read as 10:30, and the
    // remaining ':' makes it fail.
    if (!time || *s || !ValidTime(hour, minute, second)) return FALSE;
  }
  if (!date && !time) return FALSE;
  // "1900-01-01 12:00" gives 2.5, and "06:00" alone gives 0.25.
  days = (date ? static_cast<double>(DaysFromCivil(year, month, day)) : 0.0) + (hour * 3600 + minute * 60 + second) / 86400.0;
  return TRUE;
}

int CListSort::CompareTexts(const CString& first, const CString& second, int parameter, BOOL referenceValid,
                            double reference) {
  if (parameter >= 0x700 || parameter < 0) return 0;
  // 0x201 is type 2 ascending, 0x200 the same type descending.
  BOOL ascending = (parameter & 0xFF) == 1;
  switch (parameter >> 8) {
    case 0: {
      int order = strcasecmp(first.GetString(), second.GetString());
      return Sign(ascending) * (order < 0 ? -1 : order > 0 ? 1 : 0);
    }
    case 1: {
      int order = std::strcmp(first.GetString(), second.GetString());
      return order == 0 ? 0 : Sign(ascending) * (order < 0 ? -1 : 1);
    }
    case 2: {
      long a = std::strtol(first.GetString(), nullptr, 10), b = std::strtol(second.GetString(), nullptr, 10);
      long order = ascending ? a - b : b - a;
      return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    case 5:
      return Ordered(std::strtod(first.GetString(), nullptr), std::strtod(second.GetString(), nullptr), ascending);
    case 3:
    case 6: {
      double a = 0, b = 0;
      if (!ParseDate(first, a) || !ParseDate(second, b)) return 0;
      if ((parameter >> 8) == 6 && referenceValid) {
        // With reference 0.75 (18:00), 06:00 becomes 1.25 and sorts after 20:00, which stays at
        // about 0.83.
        if (a < reference) a += 1;
        if (b < reference) b += 1;
      }
      return Ordered(a, b, ascending);
    }
    default:
      return 0;
  }
}

void CListSort::Sort(CListCells& cells, int column, int type, BOOL ascending, BOOL referenceValid, double reference) {
  if (type < 0 || type > kMaxType || column < 0) return;
  int parameter = type * 256 + (ascending ? 1 : 0);
  std::vector<CListCells::TItem>& items = cells.Items();
  std::vector<TListSortItem> records;
  records.reserve(items.size());
  for (CListCells::TItem& item : items) {
    // The text is copied before the row is moved away. A row with no cell in this column sorts as
    // an empty text.
    CString text = static_cast<size_t>(column) < item.texts.size() ? item.texts[static_cast<size_t>(column)] : CString();
    records.push_back({std::move(item), text});
  }
  // Descending, two equal numbers give -1 both ways round; the second test then puts neither
  // first, as std::stable_sort requires. Such rows keep their present order.
  std::stable_sort(records.begin(), records.end(), [&](const TListSortItem& a, const TListSortItem& b) {
    // Strict: the date and number types never call two values equal, in either direction.
    return CompareTexts(a.text, b.text, parameter, referenceValid, reference) < 0 &&
           CompareTexts(b.text, a.text, parameter, referenceValid, reference) > 0;
  });
  for (size_t i = 0; i < records.size(); ++i) items[i] = std::move(records[i].item);
}
