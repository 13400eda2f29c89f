/*
 * Checks how host text, numeric addresses and port text turn into address entries and back into
 * text. Names are looked up when the object is built, and the results are then read through its
 * list of entries. Addresses and the ports stored in entries are in network byte order, while
 * CSockPort::GetPort gives host order. The last tests compare the own-address check with the
 * interfaces the system reports.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <gtest/gtest.h>

#include "commonlibcpp/net/HostIPs.h"
#include "commonlibcpp/net/SockAddress.h"
#include "commonlibcpp/net/SockPort.h"

namespace {

ULONG Ip(const char* text) { return TextToIPv4(text); }

TEST(SockAddressTest, UnresolvedHostIsInvalidWithBlankEntry) {
  CSockAddress address("no-such-host.invalid", nullptr);
  EXPECT_EQ(0u, address.GetHostIPs().GetCount());
  EXPECT_FALSE(address.IsValid());
  // Index 0 of an empty list is still readable: it gives an entry of family 0 with INADDR_NONE.
  EXPECT_EQ(INADDR_NONE, address.GetHostIPs().GetAddress(0).in4.sin_addr.s_addr);
  EXPECT_EQ(0, address.GetHostIPs().GetAddress(0).in4.sin_family);
  EXPECT_EQ("", address.GetText(FALSE, AF_INET, 0));
  EXPECT_EQ("no-such-host.invalid", address.GetHostOrAddressText());
}

TEST(SockAddressTest, ResolvesDottedTextWithService) {
  CSockAddress address("127.0.0.1", "4558");
  ASSERT_TRUE(address.IsValid());
  EXPECT_EQ(Ip("127.0.0.1"), address.GetIPv4());
  EXPECT_EQ(htons(4558), address.GetHostIPs().GetAddress(0).in4.sin_port);
  EXPECT_EQ("127.0.0.1", address.GetText(FALSE, AF_INET, 0));
  EXPECT_EQ("localhost", address.GetText(TRUE, AF_INET, 0));
}

TEST(SockAddressTest, NumericAddressHasNoHostText) {
  CSockAddress address(Ip("10.1.2.3"), "http");
  EXPECT_EQ("", address.GetHostText());
  EXPECT_EQ("10.1.2.3", address.GetHostOrAddressText());
  EXPECT_EQ(htons(80), address.GetHostIPs().GetAddress(0).in4.sin_port);
}

TEST(SockAddressTest, HostTextIsCutAt1024) {
  CSockAddress address;
  address.SetHostText(CString('h', 1500));
  EXPECT_EQ(1024, address.GetHostText().GetLength());
}

TEST(HostIPsTest, IndexBeyondTheEndGivesLastEntry) {
  CHostIPs ips("localhost", nullptr);
  ASSERT_GE(ips.GetCount(), 1u);
  const SOCKADDR_ENTRY& last = ips.GetAddress(ips.GetCount() - 1);
  // The pointers are compared, so it must be the same element and not an equal copy.
  EXPECT_EQ(&last, &ips.GetAddress(0, 5));
  EXPECT_EQ(&last, &ips.GetAddress(AF_INET, 3));
  // A family the list does not hold gives the first entry.
  EXPECT_EQ(&ips.GetAddress(0), &ips.GetAddress(AF_INET6, 0));
}

TEST(HostIPsTest, ContainsComparesTheWholeEntry) {
  CHostIPs ips;
  ips.SetIPv4(Ip("192.168.1.5"), 0);
  EXPECT_TRUE(ips.Contains(Ip("192.168.1.5")));
  EXPECT_FALSE(ips.Contains(Ip("192.168.1.6")));
  ips.SetIPv4(Ip("192.168.1.5"), htons(80));
  // The lookup by address alone carries port 0, so the entry now holding port 80 no longer
  // matches.
  EXPECT_FALSE(ips.Contains(Ip("192.168.1.5")));
}

TEST(SockPortTest, FromTextAndService) {
  struct Case {
    const char* text;
    USHORT port;
  } cases[] = {{"http", 80}, {"8080", 8080}, {"12ab", 0}, {"", 0}, {"65535", 65535},
               // Above 16 bits names no port: refused, not wrapped onto another one.
               {"65536", 0}, {"70000", 0}, {"99999999999999999999", 0}, {"0000080", 80}};
  for (const Case& c : cases) EXPECT_EQ(c.port, CSockPort(c.text).GetPort()) << c.text;
  // A null text or a null protocol gives port 0.
  EXPECT_EQ(0, CSockPort(nullptr, "tcp").GetPort());
  EXPECT_EQ(0, CSockPort("80", nullptr).GetPort());
  EXPECT_TRUE(CSockPort("4558") == 4558);
  EXPECT_EQ(htons(4558), CSockPort(4558).GetNetPort());
}

TEST(SockPortTest, TextIsServiceNameOrNumber) {
  EXPECT_EQ("http", CSockPort(80).GetText("tcp"));
  EXPECT_EQ("47123", CSockPort(47123).GetText("tcp"));
}

TEST(SockAddressTest, FreeFunctions) {
  EXPECT_EQ(htonl(0x7F000001), TextToIPv4("127.0.0.1"));
  EXPECT_EQ("10.0.0.255", IPv4ToText(TextToIPv4("10.0.0.255")));
  EXPECT_TRUE(IsLoopbackAddress(TextToIPv4("127.0.0.1")));
  EXPECT_FALSE(IsLoopbackAddress(TextToIPv4("127.0.0.2")));
  EXPECT_FALSE(GetLocalHostName().IsEmpty());
  EXPECT_FALSE(IsLocalHostAddress(TextToIPv4("192.0.2.77")));
}

TEST(SockAddressTest, OwnAddressesAreLoopbackAndTheInterfaces) {
  for (const char* own : {"127.0.0.1", "127.1.2.3", "::1"}) EXPECT_TRUE(IsOwnAddress(own)) << own;
  for (const char* other : {"192.0.2.77", "2001:db8::7", "localhost", "", "127.0.0.1:4558"}) {
    EXPECT_FALSE(IsOwnAddress(other)) << other;
  }
  ifaddrs* list = nullptr;
  ASSERT_EQ(0, getifaddrs(&list));
  for (ifaddrs* item = list; item; item = item->ifa_next) {
    // An interface may have no address at all, so the pointer is tested before its family is read.
    if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET) continue;
    CString text = IPv4ToText(reinterpret_cast<sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr);
    EXPECT_TRUE(IsOwnAddress(text)) << text;
  }
  // The list belongs to the caller. The loop uses EXPECT, which does not return, so a mismatch
  // still gets here.
  freeifaddrs(list);
}

}  // namespace
