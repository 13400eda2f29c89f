// The header of an HTTP/1.0 answer, built line by line as 8-bit text (ANSI code page).
// Values given by the caller never carry CR or LF: they are dropped, so request data passed on to a
// header (a Location built from the URL, a realm) cannot add lines of its own.
#pragma once

#include <string>

#include "platform/String.h"
#include "platform/SystemTime.h"
#include "platform/Win32Types.h"

class CHTTPResponseHeader {
 public:
  void AddStatus(int code);
  void AddStatusText(const char* text);
  void AddDate(const SYSTEMTIME& time);
  void AddExpires(const SYSTEMTIME& time);
  void AddLastModified(const SYSTEMTIME& time);
  void AddServer(const char* name);
  void AddKeepAlive();
  void AddContentLength(int length);
  void AddContentType(const char* type);
  void AddLocation(const char* url);
  void AddAllow(BOOL withDelete);
  void AddBasicChallenge(const char* realm);
  void AddNtlmChallenge(const char* token);
  // Appended unchanged: the caller's own lines.
  void AddText(const char* text);
  // Status, Date (now, UTC), Server, Connection when keepAlive is set, Content-Length, Content-Type.
  void Build(int status, int contentLength, BOOL keepAlive, const char* serverName, const char* contentType);
  // The text, with the blank line that ends the header when the final-blank-line flag is set.
  std::string GetText() const;
  void SetFinalBlankLine(BOOL on) { m_finalBlankLine = on; }

 private:
  // "<name>: <value>\r\n" with the value in the ANSI code page and without CR or LF.
  void AddLine(const char* name, const char* value);

  std::string m_text;
  BOOL m_finalBlankLine = TRUE;
};
