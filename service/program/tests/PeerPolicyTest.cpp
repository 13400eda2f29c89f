// The peer policy's decisions that need no connection: CIDR lists, and which discovery senders are
// answered (the host's networks, once a second per sender).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "commonlibcpp/net/SocketOwner.h"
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

// A listener and one connection to it on loopback, as the service sees them.
class SocketOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(m_listener, 4), 0);
    ASSERT_EQ(getsockname(m_listener, reinterpret_cast<sockaddr*>(&m_server), &length), 0);
    m_client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(m_client, reinterpret_cast<sockaddr*>(&m_server), sizeof(m_server)), 0);
    length = sizeof(m_peer);
    ASSERT_EQ(getsockname(m_client, reinterpret_cast<sockaddr*>(&m_peer), &length), 0);
    m_accepted = accept(m_listener, nullptr, nullptr);
    ASSERT_GE(m_accepted, 0);
  }
  void TearDown() override {
    for (int descriptor : {m_client, m_accepted, m_listener}) {
      if (descriptor >= 0) close(descriptor);
    }
  }
  // The owner of the peer's socket, as the service asks for it: the peer's end is the local end.
  BOOL PeerOwner(const sockaddr_in& peer, uid_t& uid) const {
    return CSocketOwner::FindPeer(Entry(peer), Entry(m_server), uid);
  }
  static SOCKADDR_ENTRY Entry(const sockaddr_in& address) {
    SOCKADDR_ENTRY entry{};
    entry.in4 = address;
    return entry;
  }

  int m_listener = -1, m_client = -1, m_accepted = -1;
  sockaddr_in m_server{}, m_peer{};
};

TEST_F(SocketOwnerTest, OnlyALiveSocketOfTheFourTupleNamesItsOwner) {
  uid_t uid = 12345;
  ASSERT_TRUE(PeerOwner(m_peer, uid));
  EXPECT_EQ(uid, geteuid());
  // No connection of that 4-tuple, but a listener on its local end, which the kernel's lookup falls back to.
  uid = 12345;
  sockaddr_in other = m_peer;
  other.sin_port = htons(static_cast<USHORT>(ntohs(m_peer.sin_port) + 1));
  EXPECT_FALSE(CSocketOwner::FindPeer(Entry(m_server), Entry(other), uid));
  // A peer that closed at once: its socket lingers without an owner (the kernel says uid 0).
  close(m_client);
  m_client = -1;
  EXPECT_FALSE(PeerOwner(m_peer, uid));
  EXPECT_EQ(uid, 12345u);
}

// A peer that shut its sending down, or closed, before its connection is looked at names no account:
// whatever loopback address it came from, it counts as the one local peer without account.
TEST_F(SocketOwnerTest, APeerThatHalfClosedIsTheOneLocalPeerWithoutAccount) {
  CPeerPolicy policy;
  SessionPeer named = policy.Identify(m_accepted);
  EXPECT_TRUE(named.local && named.accountKnown);
  EXPECT_EQ(named.Source(), FormatString("uid %u", static_cast<unsigned>(geteuid())));
  ASSERT_EQ(shutdown(m_client, SHUT_WR), 0);
  for (int step = 0; step < 2; ++step) {
    SessionPeer peer = policy.Identify(m_accepted);
    EXPECT_TRUE(peer.local) << step;
    EXPECT_FALSE(peer.accountKnown || peer.administrator || peer.printPeer) << step;
    EXPECT_STREQ(peer.Source().GetString(), SessionPeer::kLocalWithoutAccount) << step;
    EXPECT_STREQ(peer.address.GetString(), "127.0.0.1") << step;
    close(m_client);
    m_client = -1;
  }
}

// An address of one of the host's interfaces other than loopback, when it has one.
CString OwnAddress() {
  CString found = "127.0.0.1";
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (ifaddrs* item = list; item; item = item->ifa_next) {
    if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(item->ifa_addr)->sin_addr, text, sizeof(text));
    if (CString(text).Left(4) != "127.") found = text;
  }
  freeifaddrs(list);
  return found;
}

TEST(PeerPolicy, AClientByItsAddressIsNeverAnAddressOfTheHost) {
  CPeerPolicy policy;
  policy.SetNetworks(CPeerPolicy::ParseNetworks("0.0.0.0/0"), {}, {});
  EXPECT_TRUE(policy.IdentifyAddress("192.0.2.7", 4000).administrator);
  EXPECT_TRUE(policy.IdentifyAddress("192.0.2.7", 4000).printPeer);
  for (const CString& own : {CString("127.0.0.1"), CString("127.3.4.5"), OwnAddress()}) {
    SessionPeer peer = policy.IdentifyAddress(own, 4000);
    EXPECT_FALSE(peer.administrator || peer.printPeer || peer.accountKnown || peer.local) << own.GetString();
  }
}

TEST(PeerPolicy, AdministratorAccounts) {
  EXPECT_TRUE(CPeerPolicy::IsAdministratorAccount(0, "trovanel-admin"));
  EXPECT_FALSE(CPeerPolicy::IsAdministratorAccount(65534, "trovanel-admin"));
  // nobody's own group names it a member.
  EXPECT_TRUE(CPeerPolicy::IsAdministratorAccount(65534, "nogroup"));
}

}  // namespace
