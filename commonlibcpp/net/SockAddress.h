// A host text with its resolved IPv4 entries (or a socket's peer, IPv4 or IPv6: SetEntry), and the
// free functions on 32-bit IPv4 addresses (network byte order).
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
  // A socket's peer or name (SocketNameEntry); no host text.
  void SetEntry(const SOCKADDR_ENTRY& entry);
  void SetHostText(LPCTSTR host);
  const CString& GetHostText() const { return m_host; }

  // The dotted text of an entry (the IPv6 text of an IPv6 one, a link-local one with its zone:
  // "fe80::1%eth0"), or with nameLookup its host name (empty when there is none); empty for the blank entry.
  CString GetText(BOOL nameLookup, USHORT family, size_t index) const;
  CString GetHostOrAddressText() const;
  // INADDR_NONE when the first entry is not IPv4.
  ULONG GetIPv4() const;
  BOOL IsIPv4() const { return m_ips.GetAddress(0).in4.sin_family == AF_INET; }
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
// address of one of its interfaces; a link-local one only with the zone of the interface that holds it
// ("fe80::1%eth0"). Host names are not resolved.
BOOL IsOwnAddress(LPCTSTR text);
// The same for an IPv4 address in network order.
BOOL IsOwnIPv4Address(ULONG address);
