// The client's numbered message catalogue (English, French, Spanish; Italian for two shared rows) with
// the level prefixes, the formatters and the language names of the product's catalogue mechanism.
// Texts are UTF-8 in memory. Each formatter keeps one result buffer per thread.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

#define LANG_CLIENT_FRENCH 12
#define LANG_CLIENT_SPANISH 10
#define LANG_CLIENT_ITALIAN 16
#define LANG_CLIENT_DEFAULT 0xFFFF

#define MSG_LEVEL_NONE 0
#define MSG_LEVEL_INFO 1
#define MSG_LEVEL_WARNING 2
#define MSG_LEVEL_ERROR 3
#define MSG_LEVEL_DEBUG 4

// Formatted results are cut to this many bytes.
#define CLIENT_MESSAGE_MAX 1999

class CClientMessages {
 public:
  // The prefixed, unformatted text of the message; an id without a row gives "[Msg ID (%u) not defined]"
  // (French "[ID Msg (%u) non défini]") without prefix.
  static CString& GetClientMessageText(CString& text, WORD language, int level, UINT id);
  static const char* GetMessageLevelPrefix(WORD language, int level);
  static const char* FormatMessageWithLevel(WORD language, int level, UINT id, ...);
  static const char* FormatMessageNoLevel(WORD language, UINT id, ...);
  static CString& GetLanguageName(CString& name, WORD language);

 private:
  static const char* FormatInto(CString& buffer, WORD language, int level, UINT id, va_list args);
};
