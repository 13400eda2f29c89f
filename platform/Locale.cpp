/*
 * Answers Windows locale queries from C library locale data. GetLocaleInfo passes the wanted item
 * to Item, which opens a UserLocale for that one call and either rewrites a C date or time format
 * as a Windows pattern or looks up a day or month name. Because the locale object belongs to the
 * call, the process-wide locale stays as it is. GetSystemDefaultLangID works apart from this: it
 * reads the environment itself and matches the language part against a short table.
 */
#include "platform/Locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/CodePage.h"
#include "platform/WinError.h"

namespace {

// The user's time locale, "C" when the environment names one that is not installed.
class UserLocale {
 public:
  UserLocale() {
    // LC_CTYPE is loaded besides LC_TIME because CODESET, from which Name converts to UTF-8,
    // belongs to it.
    m_locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", nullptr);
    if (!m_locale) m_locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", nullptr);
  }
  ~UserLocale() {
    if (m_locale) freelocale(m_locale);
  }
  UserLocale(const UserLocale&) = delete;
  UserLocale& operator=(const UserLocale&) = delete;

  // The text is copied at once, since the library's pointer must not be used after freelocale.
  // Without a locale the item is empty.
  std::string Item(nl_item item) const { return m_locale ? nl_langinfo_l(item, m_locale) : ""; }
  // A name, in UTF-8 whatever the locale's character set.
  std::string Name(nl_item item) const { return CodePageToText(Item(item), Item(CODESET).c_str()).str(); }

 private:
  locale_t m_locale = nullptr;
};

// A C library date or time format as a Windows pattern.
std::string PatternOf(const UserLocale& locale, const std::string& format) {
  std::string pattern;
  for (size_t i = 0; i < format.size(); ++i) {
    // Text outside a conversion is copied as it is, and so is a '%' that ends the format.
    // "%d.%m.%Y" becomes "dd.MM.yyyy".
    if (format[i] != '%' || i + 1 == format.size()) {
      pattern += format[i];
      continue;
    }
    char conversion = format[++i];
    // Modifiers are skipped, so "%Ey" gives the same "yy" as "%y".
    while ((conversion == 'E' || conversion == 'O' || conversion == '-' || conversion == '_') && i + 1 < format.size())
      conversion = format[++i];
    switch (conversion) {
      case 'd': pattern += "dd"; break;
      case 'e': pattern += "d"; break;
      case 'm': pattern += "MM"; break;
      case 'y': pattern += "yy"; break;
      case 'Y': pattern += "yyyy"; break;
      case 'H': pattern += "HH"; break;
      case 'k': pattern += "H"; break;
      case 'I': pattern += "hh"; break;
      case 'l': pattern += "h"; break;
      case 'M': pattern += "mm"; break;
      case 'S': pattern += "ss"; break;
      case 'p': pattern += "tt"; break;
      case 'a': pattern += "ddd"; break;
      case 'A': pattern += "dddd"; break;
      case 'b':
      case 'h': pattern += "MMM"; break;
      case 'B': pattern += "MMMM"; break;
      case 'D': pattern += "MM/dd/yy"; break;
      case 'F': pattern += "yyyy-MM-dd"; break;
      case 'T': pattern += "HH:mm:ss"; break;
      case 'R': pattern += "HH:mm"; break;
      // The 12-hour format is itself a C format, so it goes through the same translation.
      case 'r': pattern += PatternOf(locale, locale.Item(T_FMT_AMPM)); break;
      case '%': pattern += '%'; break;
      default: break;
    }
  }
  return pattern;
}

std::string LongDate(const UserLocale& locale) {
  std::string shortDate = PatternOf(locale, locale.Item(D_FMT));
  // find returns npos, the largest size_t, for a letter that is absent, so a pattern without a day
  // takes the month-first form. "dd/MM/yyyy" has day 0 and month 3 and is day-first.
  size_t day = shortDate.find('d'), month = shortDate.find('M');
  return day < month ? "dddd d MMMM yyyy" : "dddd, MMMM d, yyyy";
}

bool Item(LCTYPE type, std::string& value) {
  UserLocale locale;
  if (type == LOCALE_SSHORTDATE) {
    value = PatternOf(locale, locale.Item(D_FMT));
  } else if (type == LOCALE_SLONGDATE) {
    value = LongDate(locale);
  } else if (type == LOCALE_STIMEFORMAT) {
    value = PatternOf(locale, locale.Item(T_FMT));
  } else if (type >= LOCALE_SDAYNAME1 && type < LOCALE_SDAYNAME1 + 7) {
    // The C library counts days from Sunday, the item numbers from Monday. Monday (offset 0)
    // becomes DAY_1 + 1, and Sunday (offset 6) wraps to DAY_1.
    value = locale.Name(static_cast<nl_item>(DAY_1 + (type - LOCALE_SDAYNAME1 + 1) % 7));
  } else if (type >= LOCALE_SABBREVDAYNAME1 && type < LOCALE_SABBREVDAYNAME1 + 7) {
    value = locale.Name(static_cast<nl_item>(ABDAY_1 + (type - LOCALE_SABBREVDAYNAME1 + 1) % 7));
  } else if (type >= LOCALE_SMONTHNAME1 && type < LOCALE_SMONTHNAME1 + 12) {
    // Both sides count months from January, so no shift is needed here.
    value = locale.Name(static_cast<nl_item>(MON_1 + (type - LOCALE_SMONTHNAME1)));
  } else if (type >= LOCALE_SABBREVMONTHNAME1 && type < LOCALE_SABBREVMONTHNAME1 + 12) {
    value = locale.Name(static_cast<nl_item>(ABMON_1 + (type - LOCALE_SABBREVMONTHNAME1)));
  } else {
    return false;
  }
  return true;
}

}  // namespace

int GetLocaleInfo(LCID, LCTYPE type, char* data, int size) {
  std::string value;
  if (!Item(type, value)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  int needed = static_cast<int>(value.size()) + 1;
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(data, value.c_str(), static_cast<size_t>(needed));
  return needed;
}

LANGID GetSystemDefaultLangID() {
  static const struct {
    const char* code;
    LANGID id;
  } kLanguages[] = {{"fr", 0x040C}, {"es", 0x0C0A}, {"it", 0x0410}, {"de", 0x0407}, {"pt", 0x0816},
                    {"nl", 0x0413}, {"en", 0x0409}};
  const char* locale = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset and the next one is tried.
    if (value && *value) {
      locale = value;
      break;
    }
  }
  if (locale) {
    // Territory, character set and modifier are cut off: "fr_CA.UTF-8" is looked up as "fr" and
    // gives 0x040C.
    std::string language(locale, std::strcspn(locale, "_.@"));
    for (const auto& entry : kLanguages) {
      if (language == entry.code) return entry.id;
    }
  }
  return 0x0409;
}
