// The console's message catalogue: every text its windows, pages and result boxes show, by message index,
// language (French 12, Spanish 10, Italian 16, else English) and level. Constant data
// (ConsoleMessagesTable.h); any thread may call it. The export and import results use it below the windows.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

#define CONSOLE_MSG_CAPTION 0
#define CONSOLE_MSG_EXECUTING 31
#define CONSOLE_MSG_TRACE_MODE 42
#define CONSOLE_MSG_NOT_AVAILABLE 288
#define CONSOLE_MSG_EXPORTED 379
#define CONSOLE_MSG_CONNECT_FAILED 380
#define CONSOLE_MSG_EXPORT_FAILED 381
#define CONSOLE_MSG_IMPORTED 382
#define CONSOLE_MSG_PARSE_FAILED 383
#define CONSOLE_MSG_BAD_FORMAT 384
#define CONSOLE_MSG_SET_FAILED 385
#define CONSOLE_MSG_IMPORT_ERRORS 386

class CConsoleMessages {
 public:
  // The level's prefix and the text of the row in the language (whole 16-bit id compared); a row the
  // catalogue lacks gives "[Msg ID (%u) not defined]" ("[ID Msg (%u) non défini]" in French).
  static CString GetConsoleMessageText(WORD language, int level, int index);
  // The row's text (level 0) used as the format of the arguments, cut to 1,999 characters.
  static CString Format(WORD language, int index, ...);
};
