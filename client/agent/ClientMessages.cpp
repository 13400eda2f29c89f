/*
 * Turns a message number and a language into finished text: the row is looked up, its text chosen,
 * the level prefix put in front and the caller's arguments formatted in. Both variadic formatters
 * go through FormatInto and differ in the prefix and in the buffer they own. A returned pointer
 * holds its text until the same formatter runs again on that thread, so copy it to keep it longer.
 */
#include "client/agent/ClientMessages.h"

#include <cstdarg>

namespace {

struct MessageRow {
  UINT id;
  const char* english;
  const char* french;
  const char* spanish;
  const char* italian;
};

#define CLIENT_MESSAGE(id, en, fr, es, it) {id, en, fr, es, it},
const MessageRow kRows[] = {
#include "client/agent/ClientMessageTable.h"
};
#undef CLIENT_MESSAGE

const MessageRow* FindRow(UINT id) {
  for (const MessageRow& row : kRows) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

// The row's text in the language, and the language the text is in (the default for English).
const char* ChooseText(const MessageRow& row, WORD language, WORD& textLanguage) {
  const char* text = nullptr;
  if (language == LANG_CLIENT_SPANISH) text = row.spanish;
  if (language == LANG_CLIENT_FRENCH) text = row.french;
  if (language == LANG_CLIENT_ITALIAN) text = row.italian;
  // A null text falls back to English and reports the default language, so the caller picks the
  // prefix by the text shown, not by the language asked for.
  textLanguage = text ? language : LANG_CLIENT_DEFAULT;
  return text ? text : row.english;
}

// Cut to the limit without leaving half of a UTF-8 sequence.
void CutToLimit(CString& text) {
  if (text.GetLength() <= CLIENT_MESSAGE_MAX) return;
  // A continuation byte at the cut moves it back to the lead byte: a two-byte letter at offsets
  // 1998 and 1999 is dropped whole, leaving 1998 bytes.
  int length = CLIENT_MESSAGE_MAX;
  while (length > 0 && (static_cast<BYTE>(text[length]) & 0xC0) == 0x80) --length;
  text.Truncate(length);
}

}  // namespace

const char* CClientMessages::GetMessageLevelPrefix(WORD language, int level) {
  switch (level) {
    case MSG_LEVEL_NONE:
      return "";
    case MSG_LEVEL_INFO:
      return "[Info]    ";
    case MSG_LEVEL_WARNING:
      return "[Warning] ";
    case MSG_LEVEL_ERROR:
      return language == LANG_CLIENT_FRENCH ? "[Erreur]  " : "[Error]   ";
    case MSG_LEVEL_DEBUG:
      return "[Debug]   ";
  }
  return "[!Undefined msg level!] ";
}

CString& CClientMessages::GetClientMessageText(CString& text, WORD language, int level, UINT id) {
  const MessageRow* row = FindRow(id);
  if (!row) {
    // The number is filled in here (500 gives "[Msg ID (500) not defined]"), so no placeholder is
    // left for FormatInto's own formatting pass.
    text.Format(language == LANG_CLIENT_FRENCH ? "[ID Msg (%u) non défini]" : "[Msg ID (%u) not defined]", id);
    return text;
  }
  WORD textLanguage = LANG_CLIENT_DEFAULT;
  const char* chosen = ChooseText(*row, language, textLanguage);
  text = GetMessageLevelPrefix(textLanguage, level);
  text += chosen;
  return text;
}

const char* CClientMessages::FormatInto(CString& buffer, WORD language, int level, UINT id, va_list args) {
  CString format;
  GetClientMessageText(format, language, level, id);
  // The catalogue text is the format itself: arguments must match the row's placeholders in type
  // and order, whichever language is chosen.
  buffer.FormatV(format, args);
  CutToLimit(buffer);
  return buffer.GetString();
}

const char* CClientMessages::FormatMessageWithLevel(WORD language, int level, UINT id, ...) {
  thread_local CString buffer;
  va_list args;
  va_start(args, id);
  const char* result = FormatInto(buffer, language, level, id, args);
  va_end(args);
  return result;
}

const char* CClientMessages::FormatMessageNoLevel(WORD language, UINT id, ...) {
  thread_local CString buffer;
  va_list args;
  va_start(args, id);
  const char* result = FormatInto(buffer, language, MSG_LEVEL_NONE, id, args);
  va_end(args);
  return result;
}

CString& CClientMessages::GetLanguageName(CString& name, WORD language) {
  switch (language) {
    case LANG_CLIENT_DEFAULT:
      // ChooseText has no case for 9, so this takes row 6's English text.
      return GetClientMessageText(name, 9, MSG_LEVEL_NONE, 6);
    case LANG_CLIENT_FRENCH:
      name = "Français";
      return name;
    case 9:
      name = "English";
      return name;
    case LANG_CLIENT_SPANISH:
      name = "Spanish";
      return name;
  }
  name.Format("[Lang not defined (%u)]", language);
  return name;
}
