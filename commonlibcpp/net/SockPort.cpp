#include "commonlibcpp/net/SockPort.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <string>

#include "platform/CodePage.h"

namespace {

// Service names and protocols travel to the database in the ANSI code page, at most 63 bytes.
std::string DatabaseText(LPCTSTR text) { return TextToAnsi(text).substr(0, 63); }

bool AllDigits(LPCTSTR text) {
  if (!*text) return false;
  for (LPCTSTR p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

}  // namespace

CSockPort::CSockPort(LPCTSTR text, LPCTSTR protocol) : m_port(0) {
  if (!text || !protocol) return;
  std::string name = DatabaseText(text), proto = DatabaseText(protocol);
  if (servent* service = getservbyname(name.c_str(), proto.c_str())) {
    m_port = ntohs(static_cast<uint16_t>(service->s_port));
    return;
  }
  // A number above 65535 names no port: refuse it rather than wrap it onto another one.
  if (!AllDigits(text)) return;
  unsigned number = 0;
  for (LPCTSTR p = text; *p; ++p) {
    number = number * 10 + static_cast<unsigned>(*p - '0');
    if (number > 0xFFFF) return;
  }
  m_port = static_cast<USHORT>(number);
}

USHORT CSockPort::GetNetPort() const { return htons(m_port); }

CString CSockPort::GetText(LPCTSTR protocol) const {
  std::string proto = DatabaseText(protocol ? protocol : "");
  if (servent* service = getservbyport(htons(m_port), proto.c_str())) return AnsiToText(service->s_name);
  return FormatString("%d", m_port);
}
