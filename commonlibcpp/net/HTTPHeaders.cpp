/*
 * Cuts a reply's header text at each CRLF: the first line goes to ParseStatusLine, the later ones
 * become the list that Find searches from the front. Parse resets every member before it reads, so
 * an object can be used again. Pointers obtained from Find must not be kept across that.
 */
#include "commonlibcpp/net/HTTPHeaders.h"

#include <cstdlib>
#include <cstring>

#include "platform/CodePage.h"

int CHTTPHeaders::Parse(const char* reply) {
  m_headers.RemoveAll();
  m_statusCode = 0;
  m_version.Empty();
  m_message.Empty();
  BOOL first = TRUE;
  for (const char* p = reply; p && *p;) {
    const char* end = std::strstr(p, "\r\n");
    size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
    // The empty line that ends the header has length 0; stopping here keeps entity bytes out of
    // the list.
    if (length == 0) break;
    CString line = AnsiToText(std::string_view(p, length));
    p = end ? end + 2 : p + length;
    if (first) {
      ParseStatusLine(line);
      first = FALSE;
      continue;
    }
    CHTTPHeader header;
    int colon = line.Find(':');
    if (colon < 0) {
      header.name = line;
    } else {
      header.name = line.Left(colon);
      header.name.TrimRight();
      header.value = line.Mid(colon + 1);
      header.value.TrimLeft();
    }
    m_headers.Add(header);
  }
  return GetCount();
}

void CHTTPHeaders::ParseStatusLine(const CString& line) {
  int blank = line.Find(' ');
  int second = blank >= 0 ? line.Find(' ', blank + 1) : -1;
  if (second < 0) return;
  m_version = line.Left(blank);
  // In "HTTP/1.1 200 OK" blank is 8 and second is 12, so the number is the 3 characters from 9.
  m_statusCode = static_cast<DWORD>(std::strtoul(line.Mid(blank + 1, second - blank - 1).GetString(), nullptr, 10));
  m_message = line.Mid(second + 1);
}

const CHTTPHeader* CHTTPHeaders::Find(LPCTSTR name) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (m_headers[i].name.CompareNoCase(name) == 0) return &m_headers[i];
  }
  return nullptr;
}
