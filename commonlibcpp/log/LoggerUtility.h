// Texts of system errors and the parameter value forms shared by the appenders and layouts.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

class CLoggerUtility {
 public:
  // "<system text> [<code>]", or "[Unknown error code:<code>]".
  static CString GetErrorText(DWORD code);
  static CString GetLastErrorText();

  // TRUE for "true" or "1" in any case.
  static BOOL ParseBool(const char* text);
  // A signed decimal: leading blanks and a sign accepted, reading stops at the first non-digit.
  static int ParseNumber(const char* text);
  static const char* BoolText(BOOL value) { return value ? "true" : "false"; }
};
