/*
 * Converts between address texts, host names and socket entries, and tells whether an address
 * belongs to this host. A CSockAddress keeps a host text beside its resolved entries: construction
 * from a name fills both, while setting a bare address or entry clears the text so that the two
 * cannot disagree. GetText works from the entries alone. The free functions take IPv4 addresses in
 * network byte order, and the own-address tests compare with the interface list instead of
 * resolving names.
 */
#include "commonlibcpp/net/SockAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <unistd.h>

#include <cstring>

#include "commonlibcpp/net/SockPort.h"
#include "platform/CodePage.h"

namespace {

const int kMaxHostText = 1024;

// A link-local address is the host's only on its own link: with the scope id of the interface that holds it.
BOOL IsInterfaceAddress(int family, const void* address, size_t size, unsigned scope) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return FALSE;
  BOOL found = FALSE;
  for (ifaddrs* item = list; item && !found; item = item->ifa_next) {
    // An interface may have no address at all, so the pointer is tested before the family. The
    // family must match before the casts below mean anything.
    if (!item->ifa_addr || item->ifa_addr->sa_family != family) continue;
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(item->ifa_addr);
    const void* own = family == AF_INET ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(item->ifa_addr)->sin_addr)
                                        : &in6->sin6_addr;
    // The scope counts only for link-local IPv6: fe80::1 held by interface 2 matches with scope 2
    // and not with 0 or 3. Other addresses match on their bytes alone.
    found = memcmp(own, address, size) == 0 &&
            (family == AF_INET || !IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr) || in6->sin6_scope_id == scope);
  }
  freeifaddrs(list);
  return found;
}

// An IPv6 text with its zone ("fe80::1%eth0", or the interface's number); the scope is 0 for a text
// without one, or whose zone names no interface.
BOOL ParseIPv6Text(const CString& text, in6_addr& address, unsigned& scope) {
  int percent = text.Find('%');
  scope = 0;
  if (percent >= 0) {
    CString zone = text.Mid(percent + 1);
    // "fe80::1%2" gives scope 2 directly; a zone that is not all digits is looked up as an
    // interface name, which yields 0 when unknown.
    scope = zone.SpanIncluding("0123456789") == zone && !zone.IsEmpty() ? static_cast<unsigned>(atoi(zone))
                                                                        : if_nametoindex(zone);
  }
  return inet_pton(AF_INET6, percent >= 0 ? text.Left(percent) : text, &address) == 1;
}

// The zone of a link-local address: the interface's name, or its number when it has none.
CString ZoneText(unsigned scope) {
  char name[IF_NAMESIZE] = {};
  // The number is the fallback when the interface is gone; ParseIPv6Text reads either form back.
  return if_indextoname(scope, name) ? CString(name) : FormatString("%u", scope);
}

}  // namespace

CSockAddress::CSockAddress(LPCTSTR host, LPCTSTR service) {
  // The name is kept even when the lookup finds nothing. The stored copy is cut to kMaxHostText,
  // but Resolve gets the full text.
  SetHostText(host);
  m_ips.Resolve(host, service);
}

CSockAddress::CSockAddress(ULONG address, LPCTSTR port) {
  m_ips.SetIPv4(address, CSockPort(port, "tcp").GetNetPort());
}

CSockAddress::CSockAddress(ULONG address) { SetIPv4(address); }

void CSockAddress::SetIPv4(ULONG address) {
  m_host.Empty();
  m_ips.SetIPv4(address, 0);
}

void CSockAddress::SetEntry(const SOCKADDR_ENTRY& entry) {
  m_host.Empty();
  m_ips.SetEntry(entry);
}

void CSockAddress::SetHostText(LPCTSTR host) { m_host = CString(host).Left(kMaxHostText); }

CString CSockAddress::GetText(BOOL nameLookup, USHORT family, size_t index) const {
  const SOCKADDR_ENTRY& entry = m_ips.GetAddress(family, index);
  BOOL ipv6 = entry.in6.sin6_family == AF_INET6;
  // The blank entry has neither family and ends here, before an address field is read.
  if (entry.in4.sin_family != AF_INET && !ipv6) return CString();
  char name[NI_MAXHOST];
  if (!nameLookup) {
    if (!ipv6) return IPv4ToText(entry.in4.sin_addr.s_addr);
    if (!inet_ntop(AF_INET6, &entry.in6.sin6_addr, name, sizeof(name))) return CString();
    // A link-local address names a peer only with its link.
    BOOL zoned = IN6_IS_ADDR_LINKLOCAL(&entry.in6.sin6_addr) && entry.in6.sin6_scope_id != 0;
    return zoned ? CString(name) + "%" + ZoneText(entry.in6.sin6_scope_id) : CString(name);
  }
  // NI_NAMEREQD: an address without a reverse name gives no text, not its digits.
  if (getnameinfo(reinterpret_cast<const sockaddr*>(entry.raw), ipv6 ? sizeof(entry.in6) : sizeof(entry.in4), name,
                  sizeof(name), nullptr, 0, NI_NUMERICSERV | NI_NAMEREQD) != 0) {
    return CString();
  }
  return AnsiToText(name);
}

CString CSockAddress::GetHostOrAddressText() const {
  return m_host.IsEmpty() ? GetText(FALSE, 0, 0) : m_host;
}

ULONG CSockAddress::GetIPv4() const {
  const SOCKADDR_ENTRY& entry = m_ips.GetAddress(AF_INET, 0);
  return entry.in4.sin_family == AF_INET ? entry.in4.sin_addr.s_addr : INADDR_NONE;
}

BOOL CSockAddress::IsValid() const { return m_ips.GetAddress(0).in4.sin_addr.s_addr != INADDR_NONE; }

ULONG TextToIPv4(LPCTSTR text) {
  in_addr address;
  // Not a dotted text: no address.
  if (!text || inet_pton(AF_INET, text, &address) != 1) return INADDR_NONE;
  return address.s_addr;
}

CString IPv4ToText(ULONG address) {
  in_addr in;
  in.s_addr = address;
  char text[INET_ADDRSTRLEN];
  return inet_ntop(AF_INET, &in, text, sizeof(text)) ? CString(text) : CString();
}

CString GetLocalHostName() {
  char name[100];
  if (gethostname(name, sizeof(name)) != 0) return "[HostNameError]";
  // gethostname may leave a cut name without its NUL.
  name[sizeof(name) - 1] = '\0';
  return AnsiToText(name);
}

BOOL IsLocalHostAddress(ULONG address) {
  CString host = GetLocalHostName();
  // Answers from what the host's own name resolves to, so the result depends on name resolution,
  // unlike IsOwnIPv4Address.
  return CSockAddress(host, nullptr).GetHostIPs().Contains(address);
}

BOOL IsLoopbackAddress(ULONG address) { return address == htonl(INADDR_LOOPBACK); }

BOOL IsOwnIPv4Address(ULONG address) {
  return (ntohl(address) >> 24) == 127 || IsInterfaceAddress(AF_INET, &address, sizeof address, 0);
}

BOOL IsOwnAddress(LPCTSTR text) {
  in_addr v4;
  in6_addr v6;
  unsigned scope = 0;
  if (inet_pton(AF_INET, text, &v4) == 1) {
    return IsOwnIPv4Address(v4.s_addr);
  }
  if (ParseIPv6Text(text, v6, scope)) {
    return IN6_IS_ADDR_LOOPBACK(&v6) || IsInterfaceAddress(AF_INET6, &v6, sizeof v6, scope);
  }
  return FALSE;
}
