/*
 * Brings addresses from the resolver, from sockets and from callers into one record type and keeps
 * a list of them. Each record starts fully zeroed or blank, so bytes that an address does not use
 * have known values. Resolve and SetIPv4 replace the list rather than add to it, and lookups then
 * select by family and position.
 */
#include "commonlibcpp/net/HostIPs.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

namespace {

SOCKADDR_ENTRY IPv4Entry(ULONG address, USHORT port) {
  SOCKADDR_ENTRY entry;
  // Clears all 28 bytes, not just the IPv4 part, because Contains compares the whole raw record.
  std::memset(&entry, 0, sizeof(entry));
  entry.in4.sin_family = AF_INET;
  entry.in4.sin_port = port;
  entry.in4.sin_addr.s_addr = address;
  return entry;
}

SOCKADDR_ENTRY IPv6Entry(const sockaddr_storage& name) {
  SOCKADDR_ENTRY entry = CHostIPs::MakeBlank();
  entry.in6 = reinterpret_cast<const sockaddr_in6&>(name);
  return entry;
}

}  // namespace

SOCKADDR_ENTRY SocketNameEntry(const sockaddr_storage& name) {
  const auto& in6 = reinterpret_cast<const sockaddr_in6&>(name);
  if (name.ss_family == AF_INET6 && !IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) return IPv6Entry(name);
  // Only mapped addresses reach this line. Their last 32 bits are the IPv4 address, already in
  // network order, as is the port.
  if (name.ss_family == AF_INET6) return IPv4Entry(in6.sin6_addr.s6_addr32[3], in6.sin6_port);
  if (name.ss_family != AF_INET) return CHostIPs::MakeBlank();
  const auto& in4 = reinterpret_cast<const sockaddr_in&>(name);
  return IPv4Entry(in4.sin_addr.s_addr, in4.sin_port);
}

SOCKADDR_ENTRY DatagramSourceEntry(const sockaddr_storage& name, BOOL overIPv4) {
  return name.ss_family == AF_INET6 && !overIPv4 ? IPv6Entry(name) : SocketNameEntry(name);
}

SOCKADDR_ENTRY CHostIPs::MakeBlank() {
  SOCKADDR_ENTRY entry = IPv4Entry(INADDR_NONE, 0);
  // IPv4Entry has set AF_INET, which would make the blank entry look like a real address.
  entry.in4.sin_family = 0;
  return entry;
}

CHostIPs::CHostIPs(LPCTSTR host, LPCTSTR service) { Resolve(host, service); }

BOOL CHostIPs::Resolve(LPCTSTR host, LPCTSTR service) {
  m_entries.clear();
  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  // Without a socket type the resolver may list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* results = nullptr;
  if (getaddrinfo(host, service, &hints, &results) != 0) return FALSE;
  for (addrinfo* result = results; result; result = result->ai_next) {
    SOCKADDR_ENTRY entry = MakeBlank();
    if (result->ai_family == AF_INET) std::memcpy(entry.raw, result->ai_addr, sizeof(sockaddr_in));
    m_entries.push_back(entry);
  }
  freeaddrinfo(results);
  return TRUE;
}

void CHostIPs::SetIPv4(ULONG address, USHORT port) { m_entries.assign(1, IPv4Entry(address, port)); }

// The reference points into the list, or to the shared blank, so it is good only until the list
// changes. An index past the end is clamped: with two entries, GetAddress(0, 5) gives the second.
const SOCKADDR_ENTRY& CHostIPs::GetAddress(USHORT family, size_t index) const {
  static const SOCKADDR_ENTRY blank = MakeBlank();
  if (m_entries.empty()) return blank;
  if (family == 0) return m_entries[index < m_entries.size() ? index : m_entries.size() - 1];
  const SOCKADDR_ENTRY* last = nullptr;
  size_t seen = 0;
  for (const SOCKADDR_ENTRY& entry : m_entries) {
    if (entry.in4.sin_family != family) continue;
    if (seen++ == index) return entry;
    last = &entry;
  }
  // Too large an index for AF_INET falls back to the last IPv4 entry; for any other family, or
  // with no match at all, the first entry of the list is returned whatever its family.
  return family == AF_INET && last ? *last : m_entries.front();
}

BOOL CHostIPs::Contains(ULONG address) const {
  SOCKADDR_ENTRY wanted = IPv4Entry(address, 0);
  for (const SOCKADDR_ENTRY& entry : m_entries) {
    if (entry.in4.sin_family == AF_INET && std::memcmp(entry.raw, wanted.raw, sizeof(wanted.raw)) == 0) return TRUE;
  }
  return FALSE;
}
