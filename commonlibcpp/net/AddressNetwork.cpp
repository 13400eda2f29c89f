#include "commonlibcpp/net/AddressNetwork.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace {

// Clears the bits after the first `bits` of the address's bytes.
void KeepLeadingBits(unsigned char* bytes, size_t size, int bits) {
  for (size_t i = 0; i < size; ++i) {
    int kept = bits - static_cast<int>(i) * 8;
    if (kept >= 8) continue;
    bytes[i] = kept <= 0 ? 0 : static_cast<unsigned char>(bytes[i] & (0xFF << (8 - kept)));
  }
}

}  // namespace

CString AddressNetwork(const CString& text, int bits) {
  // A link-local address's network lies on its link: the zone stays ("fe80::/64%eth0").
  int percent = text.Find('%');
  CString address = percent < 0 ? text : text.Left(percent), zone = percent < 0 ? CString() : text.Mid(percent);
  unsigned char bytes[sizeof(in6_addr)] = {};
  int family = inet_pton(AF_INET, address, bytes) == 1 ? AF_INET : AF_INET6;
  if (family == AF_INET6 && inet_pton(AF_INET6, address, bytes) != 1) return "";
  size_t size = family == AF_INET ? sizeof(in_addr) : sizeof(in6_addr);
  if (bits < 0 || static_cast<size_t>(bits) > size * 8) return "";
  KeepLeadingBits(bytes, size, bits);
  char network[INET6_ADDRSTRLEN] = {};
  inet_ntop(family, bytes, network, sizeof(network));
  return FormatString("%s/%d%s", network, bits, zone.GetString());
}
