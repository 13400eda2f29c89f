// CHTTPHeaders: the parsed header of an HTTP reply (status line and header lines, in order).
#pragma once

#include "platform/Array.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

struct CHTTPHeader {
  CString name;
  CString value;
};

class CHTTPHeaders {
 public:
  // Parses up to the first empty line or the end of the text; returns the number of header lines.
  int Parse(const char* reply);

  DWORD GetStatusCode() const { return m_statusCode; }
  const CString& GetVersion() const { return m_version; }
  const CString& GetMessage() const { return m_message; }
  int GetCount() const { return static_cast<int>(m_headers.GetSize()); }
  const CHTTPHeader& GetAt(int index) const { return m_headers[index]; }
  // The first header of that name (compared without case), or null.
  const CHTTPHeader* Find(LPCTSTR name) const;

 private:
  void ParseStatusLine(const CString& line);

  CArray<CHTTPHeader> m_headers;
  DWORD m_statusCode = 0;
  CString m_version;
  CString m_message;
};
