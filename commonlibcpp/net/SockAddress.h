// A host text with its resolved IPv4 entries, and the free functions on 32-bit IPv4 addresses
// (network byte order).
#pragma once

#include "commonlibcpp/net/HostIPs.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CSockAddress {
 public:
  CSockAddress() = default;
  // A NULL service resolves the host alone.
  CSockAddress(LPCTSTR host, LPCTSTR service);
  CSockAddress(ULONG address, LPCTSTR port);
  explicit CSockAddress(ULONG address);

  void SetIPv4(ULONG address);
  void SetHostText(LPCTSTR host);
  const CString& GetHostText() const { return m_host; }

  // The dotted text of an entry, or with nameLookup its host name (empty when there is none);
  // empty for an entry that is not IPv4.
  CString GetText(BOOL nameLookup, USHORT family, size_t index) const;
  CString GetHostOrAddressText() const;
  ULONG GetIPv4() const;
  BOOL IsValid() const;
  const CHostIPs& GetHostIPs() const { return m_ips; }

 private:
  CString m_host;
  CHostIPs m_ips;
};

ULONG TextToIPv4(LPCTSTR text);
CString IPv4ToText(ULONG address);
// "[HostNameError]" when the name cannot be read.
CString GetLocalHostName();
BOOL IsLocalHostAddress(ULONG address);
// TRUE for 127.0.0.1 only.
BOOL IsLoopbackAddress(ULONG address);
// TRUE when the text is an IPv4 or IPv6 address of this host: loopback (127.0.0.0/8, ::1) or the
// address of one of its interfaces. Host names are not resolved.
BOOL IsOwnAddress(LPCTSTR text);
// The same for an IPv4 address in network order.
BOOL IsOwnIPv4Address(ULONG address);
