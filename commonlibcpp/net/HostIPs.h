// The resolved IPv4 entries of one host, in the resolver's order.
#pragma once

#include <netinet/in.h>

#include <vector>

#include "platform/Win32Types.h"

// One 28-byte socket-address record; only its IPv4 layout is used.
union SOCKADDR_ENTRY {
  sockaddr_in in4;
  sockaddr_in6 in6;
  BYTE raw[28];
};

class CHostIPs {
 public:
  CHostIPs() = default;
  CHostIPs(LPCTSTR host, LPCTSTR service);

  // FALSE when the resolver fails; the list is then empty.
  BOOL Resolve(LPCTSTR host, LPCTSTR service);
  // The list becomes the one entry {AF_INET, port (network order), address (network order)}.
  void SetIPv4(ULONG address, USHORT port);
  // Never fails: the blank entry for an empty list (see GetAddress in the .cpp).
  const SOCKADDR_ENTRY& GetAddress(USHORT family, size_t index) const;
  const SOCKADDR_ENTRY& GetAddress(size_t index) const { return GetAddress(0, index); }
  BOOL Contains(ULONG address) const;
  size_t GetCount() const { return m_entries.size(); }

  // Family 0, port 0, address 255.255.255.255: "no address".
  static SOCKADDR_ENTRY MakeBlank();

 private:
  std::vector<SOCKADDR_ENTRY> m_entries;
};
