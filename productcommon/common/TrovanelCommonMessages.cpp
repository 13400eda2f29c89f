// The message catalogue members of CTrovanelCommon.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "commonlibcpp/base/TextUtils.h"
#include "productcommon/common/ServiceMessages.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"

namespace {

// FormatInto passes one less than this, 1999, as the limit for a finished message.
const size_t kFormatCapacity = 2000;

// The languages of the catalogue: English (the default language), French, Spanish, Italian.
const WORD kLanguages[] = {0xFFFF, 12, 10, 16};

struct TLanguageName {
  WORD id;
  LPCTSTR name;  // null: message 6 in English
};
// Language 9 needs no case in ChooseText: it falls through to English, as does 0xFFFF.
const TLanguageName kLanguageNames[] = {{0xFFFF, nullptr}, {12, "Français"}, {9, "English"}, {10, "Spanish"}};

// The text of the language and the language it is in (0xFFFF for English).
LPCTSTR ChooseText(const TServiceMessage& message, WORD language, WORD& chosen) {
  LPCTSTR text = language == 12 ? message.french : language == 10 ? message.spanish
                 : language == 16 ? message.italian : nullptr;
  // Reports the language really used, not the one asked for: French without a French text gives
  // 0xFFFF. GetMessageText needs this to pick a prefix that agrees with the body.
  chosen = text ? language : 0xFFFF;
  return text ? text : message.english;
}

LPCTSTR FormatInto(std::string& buffer, const CString& format, va_list args) {
  va_list copy;
  // The arguments are walked twice, first to measure and then to write. A va_list cannot be reused
  // after vsnprintf, so the measuring pass works on a copy.
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format.GetString(), copy);
  va_end(copy);
  if (length < 0) {
    buffer.clear();
    return buffer.c_str();
  }
  // One byte more than the measured length, because vsnprintf also writes a terminating zero; the
  // resize after it drops that byte again.
  buffer.assign(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(buffer.data(), buffer.size(), format.GetString(), args);
  buffer.resize(static_cast<size_t>(length));
  CutToCharacters(buffer, kFormatCapacity - 1);
  return buffer.c_str();
}

}  // namespace

// Levels 1 to 4 give prefixes padded to ten characters, so message bodies line up in a log. A new
// prefix should keep that width.
LPCTSTR CTrovanelCommon::GetMessageLevelPrefix(WORD language, int level) {
  switch (level) {
    case 0: return "";
    case 1: return "[Info]    ";
    case 2: return "[Warning] ";
    case 3: return language == 12 ? "[Erreur]  " : "[Error]   ";
    case 4: return "[Debug]   ";
    default: return "[!Undefined msg level!] ";
  }
}

// The result is still a format string with its placeholders unfilled. An unknown id gives a
// bracketed notice without a level prefix. The reference returned is the caller's own text, which
// allows the call to be nested in another.
CString& CTrovanelCommon::GetMessageText(CString& text, WORD language, int level, UINT id) {
  const TServiceMessage* message = ServiceMessage(id);
  if (!message) {
    text.Format(language == 12 ? "[ID Msg (%u) non défini]" : "[Msg ID (%u) not defined]", id);
    return text;
  }
  WORD chosen = 0xFFFF;
  LPCTSTR body = ChooseText(*message, language, chosen);
  text = CString(GetMessageLevelPrefix(chosen, level)) + body;
  return text;
}

// The pointer stays good only until this thread calls the same method again; FormatMessageNoLevel
// has its own buffer. The arguments are unchecked, so they must fit the placeholders of the
// message in every language.
LPCTSTR CTrovanelCommon::FormatMessageWithLevel(WORD language, int level, UINT id, ...) {
  thread_local std::string buffer;
  CString format;
  GetMessageText(format, language, level, id);
  va_list args;
  va_start(args, id);
  LPCTSTR result = FormatInto(buffer, format, args);
  va_end(args);
  return result;
}

LPCTSTR CTrovanelCommon::FormatMessageNoLevel(WORD language, UINT id, ...) {
  thread_local std::string buffer;
  CString format;
  GetMessageText(format, language, 0, id);
  va_list args;
  va_start(args, id);
  LPCTSTR result = FormatInto(buffer, format, args);
  va_end(args);
  return result;
}

CString& CTrovanelCommon::GetLanguageName(CString& text, WORD language) {
  for (const TLanguageName& row : kLanguageNames) {
    if (row.id != language) continue;
    if (row.name) {
      text = row.name;
    } else {
      GetMessageText(text, 9, 0, 6);
    }
    return text;
  }
  text.Format("[Lang not defined (%u)]", static_cast<UINT>(language));
  return text;
}

TConsoleTexts CTrovanelCommon::GetConsoleTexts() {
  TConsoleTexts texts;
  CString text;
  // "[Last choosen printer]" only in the service's own language: the English text sent to a French
  // service is a printer name like any other.
  texts.lastChosenPrinter.Add(GetMessageText(text, RegGetHKLMTrovanelLanguage(), 0, 59));
  // Adds one label for each language, in the order of kLanguages. A language without its own text
  // adds the English one again.
  for (WORD language : kLanguages) texts.sendToLabel.Add(GetMessageText(text, language, 0, 68));
  return texts;
}
