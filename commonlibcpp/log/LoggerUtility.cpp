/*
 * Turns system error codes into text and reads boolean and number parameter values, without
 * keeping any state.
 */
#include "commonlibcpp/log/LoggerUtility.h"

#include <cstdlib>

#include "platform/WinError.h"

CString CLoggerUtility::GetErrorText(DWORD code) {
  const char* text = FindSystemMessage(code);
  if (!text) return FormatString("[Unknown error code:%u]", code);
  CString message(text);
  // The text is cut at its first CR so the code stays on the same line: "Denied.\r\n" with 5 gives
  // "Denied. [5]".
  int cr = message.Find('\r');
  if (cr >= 0) message.Truncate(cr);
  return FormatString("%s [%u]", message.GetString(), code);
}

CString CLoggerUtility::GetLastErrorText() { return GetErrorText(GetLastError()); }

BOOL CLoggerUtility::ParseBool(const char* text) {
  CString value(text);
  return value.CompareNoCase("true") == 0 || value == "1" ? TRUE : FALSE;
}

int CLoggerUtility::ParseNumber(const char* text) {
  return static_cast<int>(std::strtol(text ? text : "", nullptr, 10));
}
