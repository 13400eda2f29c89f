// The peer policy's decisions that need no connection: CIDR lists, and which discovery senders are
// answered (the host's networks, once a second per sender).
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include "service/program/PeerPolicy.h"

namespace {

ULONG Address(const char* text) {
  in_addr parsed{};
  inet_pton(AF_INET, text, &parsed);
  return ntohl(parsed.s_addr);
}

TEST(PeerPolicy, NetworksOfTheSettings) {
  std::vector<PeerNetwork> networks = CPeerPolicy::ParseNetworks("10.0.0.0/8, 192.168.1.7;bogus 172.16.0.0/33 0.0.0.0/0x");
  ASSERT_EQ(networks.size(), 2u);
  EXPECT_TRUE(CPeerPolicy::IsOnNetworks(Address("10.200.3.4"), networks));
  EXPECT_TRUE(CPeerPolicy::IsOnNetworks(Address("192.168.1.7"), networks));
  EXPECT_FALSE(CPeerPolicy::IsOnNetworks(Address("192.168.1.8"), networks));
  EXPECT_FALSE(CPeerPolicy::IsOnNetworks(Address("11.0.0.1"), networks));
  EXPECT_TRUE(CPeerPolicy::ParseNetworks("").empty());
}

TEST(PeerPolicy, DiscoveryAnswersTheHostsNetworksOnceASecond) {
  CPeerPolicy policy;
  policy.SetNetworks({}, {}, CPeerPolicy::ParseNetworks("127.0.0.0/8 192.168.10.0/24 10.1.2.3/32"));
  constexpr auto kAnswer = DiscoveryVerdict::Answer, kRepeat = DiscoveryVerdict::Repeat,
                 kForeign = DiscoveryVerdict::Foreign;
  struct Case {
    const char* sender;
    ULONGLONG at;
    DiscoveryVerdict verdict;
  } cases[] = {
      {"127.0.0.1", 1000, kAnswer},       {"127.0.0.1", 1500, kRepeat},      {"127.0.0.1", 2000, kAnswer},
      {"127.0.0.2", 2000, kAnswer},       {"192.168.10.77", 2000, kAnswer},  {"192.168.11.77", 2000, kForeign},
      {"10.1.2.3", 2000, kAnswer},        {"10.1.2.4", 2000, kForeign},      {"8.8.8.8", 5000, kForeign},
      {"192.168.10.77", 2999, kRepeat},   {"192.168.10.77", 3000, kAnswer},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(policy.MayAnswerDiscovery(Address(c.sender), c.at), c.verdict) << c.sender << " at " << c.at;
  }
}

TEST(PeerPolicy, TheHostsOwnNetworksIncludeLoopback) {
  EXPECT_TRUE(CPeerPolicy::IsOnNetworks(Address("127.1.2.3"), CPeerPolicy::LocalNetworks()));
}

TEST(PeerPolicy, AdministratorAccounts) {
  EXPECT_TRUE(CPeerPolicy::IsAdministratorAccount(0, "trovanel-admin"));
  EXPECT_FALSE(CPeerPolicy::IsAdministratorAccount(65534, "trovanel-admin"));
  // nobody's own group names it a member.
  EXPECT_TRUE(CPeerPolicy::IsAdministratorAccount(65534, "nogroup"));
}

}  // namespace
