// The networks of addresses, as the limits on remote peers count them.
#include <gtest/gtest.h>

#include "commonlibcpp/net/AddressNetwork.h"

namespace {

TEST(AddressNetwork, LeadingBitsOfEitherFamily) {
  const struct {
    const char* address;
    int bits;
    const char* network;
  } cases[] = {
      {"10.1.2.3", 24, "10.1.2.0/24"},
      {"10.1.2.3", 32, "10.1.2.3/32"},
      {"2001:db8:1:2ff:3::4", 64, "2001:db8:1:2ff::/64"},
      {"2001:db8:1:2ff:3::4", 56, "2001:db8:1:200::/56"},
      {"2001:db8:1:2ff:3::4", 48, "2001:db8:1::/48"},
      {"2001:db8:1:2ff:3::4", 60, "2001:db8:1:2f0::/60"},
      // A link-local address's network lies on its link.
      {"fe80::1:2%eth1", 64, "fe80::/64%eth1"},
      // An IPv4 address has no /64; what is no address has no network.
      {"10.1.2.3", 64, ""},
      {"local peer without account", 24, ""},
      {"2001:db8::1", 129, ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(AddressNetwork(c.address, c.bits).GetString(), c.network) << c.address << "/" << c.bits;
  }
}

}  // namespace
