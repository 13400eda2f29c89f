// The resolved IPv4 entries of one host, in the resolver's order; or the one address of a socket's peer
// or name, which may be IPv6 (SocketNameEntry).
#pragma once

#include <netinet/in.h>

#include <vector>

#include "platform/Win32Types.h"

// One 28-byte socket-address record: IPv4, or IPv6 for a socket's name.
union SOCKADDR_ENTRY {
  sockaddr_in in4;
  sockaddr_in6 in6;
  BYTE raw[28];
};

// A socket's name as the system gives it (getpeername, getsockname, recvfrom) as one entry: an
// IPv4-mapped address (an IPv4 peer of a dual-stack socket) becomes that IPv4 address, so that whatever
// reads a peer sees one form for it; another IPv6 address stays IPv6; another family is the blank entry.
SOCKADDR_ENTRY SocketNameEntry(const sockaddr_storage& name);
// A datagram's source as one entry. An IPv6 socket gives an IPv4 datagram's source IPv4-mapped, but an IPv6
// datagram may carry such a source as well: it is the IPv4 sender only when the datagram came over IPv4,
// and otherwise stays the IPv6 address it is (never read, nor answered, as the IPv4 host it names).
SOCKADDR_ENTRY DatagramSourceEntry(const sockaddr_storage& name, BOOL overIPv4);

class CHostIPs {
 public:
  CHostIPs() = default;
  CHostIPs(LPCTSTR host, LPCTSTR service);

  // FALSE when the resolver fails; the list is then empty.
  BOOL Resolve(LPCTSTR host, LPCTSTR service);
  // The list becomes the one entry {AF_INET, port (network order), address (network order)}.
  void SetIPv4(ULONG address, USHORT port);
  // The list becomes the one entry.
  void SetEntry(const SOCKADDR_ENTRY& entry) { m_entries.assign(1, entry); }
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
