/*
 * Finds a console text by its index and returns it in the wanted language, with a level prefix, or
 * formatted with arguments. The rows come from the table header and are expanded once into a
 * constant array. Format builds on GetConsoleMessageText, which scans the array through Find and
 * falls back to English where a translation is null. Nothing here changes after start-up, so calls
 * share no mutable state.
 */
#include "console/config/ConsoleMessages.h"

#include <cstdarg>

#include "commonlibcpp/base/TextUtils.h"
#include "console/config/ConsoleMessagesTable.h"
#include "productcommon/common/TrovanelCommon.h"

namespace {

// The index is stored in the row because the numbering has gaps, so a row's position in the array
// does not give its index.
struct TConsoleMessage {
  int index;
  LPCTSTR english;
  LPCTSTR french;   // each of these three: null for the English text
  LPCTSTR spanish;
  LPCTSTR italian;
};

// The comma at the end belongs to the macro because the rows in the table follow each other
// without separators.
#define CONSOLE_MESSAGE(index, english, french, spanish, italian) {index, english, french, spanish, italian},
const TConsoleMessage kMessages[] = {CONSOLE_MESSAGE_ROWS};
#undef CONSOLE_MESSAGE

// Scans from the start and returns the first match, so a second row with the same index would
// never be reached. An unknown index gives null, which the caller has to check.
const TConsoleMessage* Find(int index) {
  for (const TConsoleMessage& message : kMessages) {
    if (message.index == index) return &message;
  }
  return nullptr;
}

}  // namespace

// Chooses the text and the prefix together so that both are in the same language. For language 16,
// row 6 gives the Italian text, while row 1 has none and gives "Error" with the prefix for the
// fallback.
CString CConsoleMessages::GetConsoleMessageText(WORD language, int level, int index) {
  const TConsoleMessage* message = Find(index);
  if (!message) {
    // This text carries no level prefix, and only French has its own wording. The number is
    // already filled in, so no placeholder is left when Format uses the result as its format. A
    // negative index prints as a large unsigned number.
    return FormatString(language == 12 ? "[ID Msg (%u) non défini]" : "[Msg ID (%u) not defined]",
                        static_cast<unsigned>(index));
  }
  // Stays at this value when the English text is used, so the prefix is not asked for in a
  // language whose translation is absent.
  WORD chosen = 0xFFFF;
  LPCTSTR text = message->english;
  LPCTSTR translated = language == 12 ? message->french : language == 10 ? message->spanish
                       : language == 16 ? message->italian : nullptr;
  if (translated) {
    chosen = language;
    text = translated;
  }
  return CString(CTrovanelCommon::GetMessageLevelPrefix(chosen, level)) + text;
}

// The arguments must match the placeholders in number, type and order in every language of the
// row, since nothing checks them at run time. Row 31 in French with "A" and "B" gives "Exécution
// de A (BuildDate:B)..." after the level 0 prefix.
CString CConsoleMessages::Format(WORD language, int index, ...) {
  CString format = GetConsoleMessageText(language, 0, index);
  CString text;
  va_list args;
  va_start(args, index);
  text.FormatV(format, args);
  va_end(args);
  // The cut comes after formatting, so the prefix and the inserted arguments count towards the
  // limit too.
  CutToCharacters(text.str(), 1999);
  return text;
}
