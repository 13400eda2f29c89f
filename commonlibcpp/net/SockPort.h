// A port number made from a number or a service name.
#pragma once

#include "platform/String.h"
#include "platform/Win32Types.h"

class CSockPort {
 public:
  CSockPort(USHORT port = 0) : m_port(port) {}
  CSockPort(LPCTSTR text, LPCTSTR protocol);
  CSockPort(LPCTSTR text) : CSockPort(text, "tcp") {}

  // The service name the services database gives the port, else its decimal number.
  CString GetText(LPCTSTR protocol) const;
  bool operator==(USHORT port) const { return m_port == port; }
  USHORT GetPort() const { return m_port; }
  // The number in network byte order.
  USHORT GetNetPort() const;

 private:
  USHORT m_port;
};
