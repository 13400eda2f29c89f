/*
 * Exercises CSock over real loopback sockets: connecting, accepting, timed receives, closing,
 * moving, datagrams and event waits. Most stream tests build a Loopback, connect a client to its
 * port and accept the peer, all on one thread, since the kernel completes a connection before
 * Accept is called. Plain system sockets and a hand-built IPv6 packet produce peers that CSock
 * itself would not create. Failures are checked through the return value and then GetStatus, which
 * keeps the code of the failed operation.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>

#include <chrono>
#include <thread>

#include "commonlibcpp/net/Sock.h"
#include "platform/tests/WaitUntil.h"

namespace {

// A listening socket on 127.0.0.1 and a free port chosen by the system.
struct Loopback {
  CSock server{"server"};
  CSockPort port;
  // Binds port 0 and reads the chosen port back with GetSockName, so tests do not collide on a
  // fixed number. EXPECT is used because ASSERT returns from its function, which a constructor
  // does not allow.
  Loopback() {
    CSockAddress any(TextToIPv4("127.0.0.1"));
    EXPECT_TRUE(server.CreateServer(any, CSockPort(USHORT(0))));
    CSockAddress local;
    EXPECT_TRUE(server.GetSockName(local, port));
  }
  CSockAddress Address() const { return CSockAddress("127.0.0.1", nullptr); }
  // A client connected to the listener, and the connection accepted for it.
  void Pair(CSock& client, CSock& peer, const char* name) {
    // A failing ASSERT leaves only Pair, and the calling test goes on.
    ASSERT_TRUE(client.CreateClient(Address(), port));
    ASSERT_TRUE(server.Accept(peer, name));
  }
};

TEST(SockTest, StatusTexts) {
  EXPECT_EQ("The socket is not connected. (10057)", GetSocketErrorText(10057));
  EXPECT_EQ("Successful request. (0)", GetSocketErrorText(0));
  EXPECT_EQ("Socket already in use (9947)", GetSocketErrorText(9947));
  EXPECT_EQ("Wait for reading datas timed out. (9949)", GetSocketErrorText(9949));
}

TEST(SockTest, RefusedConnectionKeepsTheConnectStatus) {
  USHORT closedPort;
  {
    Loopback probe;  // a port that was free a moment ago and is closed now
    closedPort = probe.port.GetPort();
  }
  CSock client("client");
  EXPECT_FALSE(client.CreateClient(CSockAddress("127.0.0.1", nullptr), CSockPort(closedPort)));
  EXPECT_EQ(10061u, client.GetStatus());
  EXPECT_EQ("The attempt to connect was forcefully rejected. (10061)", client.GetErrorText());
  // The failed attempt leaves no socket open, yet the status above is still that of the connect.
  EXPECT_FALSE(client.IsOpen());
}

TEST(SockTest, BadAddressIsRefusedBeforeConnecting) {
  CSock client("client");
  ASSERT_TRUE(client.Create(SOCK_STREAM, AF_INET));
  EXPECT_FALSE(client.Connect(CHostIPs::MakeBlank(), CSockPort(USHORT(80))));
  EXPECT_FALSE(client.IsConnected());
  // Status 0 shows that the blank address was turned down without a socket error being recorded.
  EXPECT_EQ(0u, client.GetStatus());
}

TEST(SockTest, ConnectOnListeningSocketFails) {
  Loopback loop;
  EXPECT_FALSE(loop.server.Connect(loop.Address().GetHostIPs().GetAddress(0), loop.port));
  EXPECT_TRUE(loop.server.IsListening());
}

TEST(SockTest, TransferAndOrderlyClose) {
  Loopback loop;
  CSock client("client");
  ASSERT_TRUE(client.CreateClient(loop.Address(), loop.port));
  EXPECT_TRUE(client.IsConnected());
  CSock peer("peer");
  ASSERT_TRUE(loop.server.Accept(peer, "accepted"));
  EXPECT_EQ("accepted", peer.GetName());
  int sent = 0;
  ASSERT_TRUE(client.Send("hello", 5, &sent));
  EXPECT_EQ(5, sent);
  char buffer[16] = {};
  int received = 0;
  // TCP may deliver the five bytes in pieces, so the call that waits for the full count is used.
  ASSERT_TRUE(peer.RecvAllTimeout(buffer, 5, &received, kHangMilliseconds));
  EXPECT_EQ("hello", CString(buffer, received));
  // Nothing more was sent, so the 50 ms run out and the status is 9949.
  EXPECT_FALSE(peer.RecvTimeout(buffer, sizeof(buffer), &received, 50));
  EXPECT_EQ(9949u, peer.GetStatus());
  client.Close();
  // The same orderly close shows in two ways: Recv succeeds with 0 bytes, while RecvTimeout fails
  // with status 9948.
  EXPECT_TRUE(peer.Recv(buffer, sizeof(buffer), &received));
  EXPECT_EQ(0, received);
  EXPECT_FALSE(peer.RecvTimeout(buffer, sizeof(buffer), &received, 1000));
  EXPECT_EQ(9948u, peer.GetStatus());
}

bool IsCloseOnExec(const CSock& sock) { return (fcntl(sock.GetSocket(), F_GETFD) & FD_CLOEXEC) != 0; }

// A descriptor without this flag would stay open in a program started by exec. Accepted sockets
// are checked separately because on Linux they do not inherit the flag from the listener.
TEST(SockTest, SocketsAndAcceptedConnectionsAreCloseOnExec) {
  Loopback loop;
  EXPECT_TRUE(IsCloseOnExec(loop.server));
  CSock client("client"), peer("peer");
  loop.Pair(client, peer, "accepted");
  EXPECT_TRUE(IsCloseOnExec(client));
  EXPECT_TRUE(IsCloseOnExec(peer));
  CSock udp("udp");
  ASSERT_TRUE(udp.CreateUDP(CSockAddress(TextToIPv4("127.0.0.1")), CSockPort(USHORT(0))));
  EXPECT_TRUE(IsCloseOnExec(udp));
}

TEST(SockTest, ReceiveTimeOutsNeverEndEarly) {
  Loopback loop;
  CSock client("client"), peer("peer");
  loop.Pair(client, peer, "accepted");
  char buffer[4];
  int received = 0;
  const auto kTimeOut = std::chrono::milliseconds(7);
  // Even rounds use RecvTimeout and odd ones RecvAllTimeout, 20 each. The steady clock is not
  // shifted by changes to the system time.
  for (int i = 0; i < 40; ++i) {
    auto start = std::chrono::steady_clock::now();
    bool got = i % 2 ? peer.RecvAllTimeout(buffer, sizeof(buffer), &received, 7)
                     : peer.RecvTimeout(buffer, sizeof(buffer), &received, 7);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(got);
    EXPECT_EQ(9949u, peer.GetStatus());
    EXPECT_GE(waited, kTimeOut) << "receive " << i << " ended after "
                                << std::chrono::duration<double, std::milli>(waited).count() << " ms";
  }
}

TEST(SockTest, MoveTransfersTheDescriptor) {
  Loopback loop;
  CSock first("first");
  ASSERT_TRUE(first.CreateClient(loop.Address(), loop.port));
  SOCKET handle = first.GetSocket();
  CSock second(std::move(first));
  EXPECT_FALSE(first.IsOpen());
  EXPECT_EQ(handle, second.GetSocket());
  EXPECT_TRUE(second.IsConnected());
  CSock third("third");
  third = std::move(second);
  EXPECT_FALSE(second.IsOpen());
  // Closing the emptied objects succeeds but must leave the descriptor alone, as third owns it
  // now. The Send below would fail if either had closed it.
  EXPECT_TRUE(first.Close());
  EXPECT_TRUE(second.Close());
  EXPECT_TRUE(third.Send("x", 1));
  EXPECT_TRUE(third.Close());
}

TEST(SockTest, AttachDetachAndNames) {
  CSock sock(CString('n', 200));
  // A name of 200 characters is cut to 149.
  EXPECT_EQ(149, sock.GetName().GetLength());
  ASSERT_TRUE(sock.Create(SOCK_STREAM, AF_INET));
  SOCKET handle = sock.GetSocket();
  // Attaching to an object that already holds a socket is refused and leaves that socket in place:
  // Detach still gives the same handle.
  EXPECT_FALSE(sock.Attach(handle, FALSE, "again"));
  EXPECT_EQ(9947u, sock.GetStatus());
  SOCKET out = INVALID_SOCKET;
  // Detach hands the descriptor to the caller, so the object has nothing left and a second Detach
  // fails with 10038.
  ASSERT_TRUE(sock.Detach(&out));
  EXPECT_EQ(handle, out);
  EXPECT_FALSE(sock.Detach(&out));
  EXPECT_EQ(10038u, sock.GetStatus());
  CSock other("other");
  // The empty name leaves "other" in place. The socket never had a peer, so IsConnected here
  // reflects the object's own state.
  ASSERT_TRUE(other.Attach(out, FALSE, ""));
  EXPECT_TRUE(other.IsConnected());
  EXPECT_EQ("other", other.GetName());
  // Without a socket, waiting fails but closing succeeds.
  EXPECT_FALSE(CSock("none").WaitReadable(1, 0));
  EXPECT_TRUE(CSock("none").Close());
}

// A dual-stack socket ([::], IPV6_V6ONLY off; or an IPv6-only one) of the kernel's own: the peer address the
// system gives.
int DualStackSocket(int type, USHORT& port, int ipv6Only = 0) {
  int fd = socket(AF_INET6, type | SOCK_CLOEXEC, 0);
  // Must come before bind, since the system does not let this option change on a bound socket.
  setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &ipv6Only, sizeof(ipv6Only));
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  socklen_t length = sizeof(address);
  // The zeroed address means [::] and port 0. The order matters: bind picks the port, listen runs
  // for stream sockets only, and getsockname then reads the port back.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      (type == SOCK_STREAM && listen(fd, 5) != 0) ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    // On failure the caller's port is left unchanged.
    return -1;
  }
  port = ntohs(address.sin6_port);
  return fd;
}

// A datagram carries its sender, on an IPv4 socket and on a dual-stack one (which the system gives the
// IPv4 sender as ::ffff:127.0.0.1) alike, and the answer goes back to it.
TEST(SockTest, UdpDatagramsCarryTheSender) {
  USHORT dualPort = 0;
  CSock ipv4("receiver"), dual(DualStackSocket(SOCK_DGRAM, dualPort), "dual receiver");
  ASSERT_TRUE(ipv4.CreateUDP(CSockAddress(TextToIPv4("127.0.0.1")), CSockPort(USHORT(0))));
  for (CSock* receiver : {&ipv4, &dual}) {
    SCOPED_TRACE(receiver->GetName().GetString());
    CSockAddress bound;
    CSockPort port;
    ASSERT_TRUE(receiver->GetSockName(bound, port));
    CSock sender("sender");
    ASSERT_TRUE(sender.CreateUDP(CSockAddress(TextToIPv4("0.0.0.0")), CSockPort(USHORT(0))));
    ASSERT_TRUE(sender.SendTo("ping", 4, nullptr, CSockAddress("127.0.0.1", nullptr), port));
    char buffer[8];
    int received = 0;
    CSockAddress from;
    CSockPort fromPort;
    ASSERT_TRUE(receiver->WaitReadable(2, 0));
    ASSERT_TRUE(receiver->RecvFrom(buffer, sizeof(buffer), &received, from, fromPort));
    EXPECT_EQ(4, received);
    EXPECT_EQ("127.0.0.1", from.GetText(FALSE, 0, 0));
    EXPECT_NE(0, fromPort.GetPort());
    // Sends the answer to exactly what RecvFrom filled in, so the address and port must be usable
    // as a target, on the dual-stack socket too.
    ASSERT_TRUE(receiver->SendTo("pong", 4, nullptr, from, fromPort));
    ASSERT_TRUE(sender.WaitReadable(2, 0));
    ASSERT_TRUE(sender.RecvFrom(buffer, sizeof(buffer), &received, from, fromPort));
    EXPECT_EQ(std::string(buffer, 4), "pong");
  }
}

// The one's-complement sum of the 16-bit words, folded.
uint32_t WordSum(const unsigned char* bytes, size_t length, uint32_t sum = 0) {
  // Words are read high byte first and an odd last byte is padded with zero: 01 02 03 gives 0x0102
  // + 0x0300 = 0x0402. The sum passed in lets ranges be chained, provided each earlier range has
  // an even length.
  for (size_t i = 0; i < length; i += 2) sum += (bytes[i] << 8) | (i + 1 < length ? bytes[i + 1] : 0);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return sum;
}

// An IPv6 datagram to [::1]:port from the IPv6 source given (any text, an IPv4-mapped one too), its
// headers written here and sent through a raw socket (root only).
bool SendForgedIPv6Datagram(const char* source, USHORT sourcePort, USHORT port, const std::string& data) {
  // Room for the 40-byte IPv6 header, the 8-byte UDP header and up to 64 bytes of data.
  unsigned char packet[40 + 8 + 64] = {};
  // The length covers the UDP header and the data but not the IPv6 header: "forged" gives 14, and
  // 54 bytes are sent.
  size_t length = 8 + data.size();
  // The size is checked before anything is copied. The source address goes to offset 8 and the
  // destination to 24, 16 bytes each.
  if (data.size() > 64 || inet_pton(AF_INET6, source, packet + 8) != 1 || inet_pton(AF_INET6, "::1", packet + 24) != 1) {
    return false;
  }
  // Version 6 in the upper four bits, with the traffic class and flow label left at zero.
  packet[0] = 0x60;
  packet[4] = static_cast<unsigned char>(length >> 8);
  packet[5] = static_cast<unsigned char>(length);
  packet[6] = IPPROTO_UDP;
  // The hop limit.
  packet[7] = 64;
  unsigned char* udp = packet + 40;
  const uint16_t words[] = {htons(sourcePort), htons(port), htons(static_cast<uint16_t>(length))};
  // Fills the first six bytes of the UDP header. The checksum at offset 6 must still be zero while
  // the sum is taken, so it is written last.
  memcpy(udp, words, sizeof(words));
  memcpy(udp + 8, data.data(), data.size());
  // The pseudo-header: both addresses, the length and the protocol.
  uint32_t sum = WordSum(packet + 8, 32, static_cast<uint32_t>(length + IPPROTO_UDP));
  // A sum of 0 is sent as 0xFFFF: 0 would say "no checksum", which IPv6 refuses.
  uint16_t folded = static_cast<uint16_t>(~WordSum(udp, length, sum) & 0xFFFF);
  uint16_t checksum = htons(folded ? folded : 0xFFFF);
  memcpy(udp + 6, &checksum, sizeof(checksum));
  // With IPPROTO_RAW the system expects the IPv6 header in the data, which is what allows a source
  // of our choice.
  int raw = socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
  sockaddr_in6 target{};
  target.sin6_family = AF_INET6;
  target.sin6_addr = in6addr_loopback;
  // The destination port stands in the UDP header, so the target needs only the address. A partial
  // send counts as failure.
  bool sent = raw >= 0 && sendto(raw, packet, 40 + length, 0, reinterpret_cast<sockaddr*>(&target), sizeof(target)) ==
                              static_cast<ssize_t>(40 + length);
  if (raw >= 0) close(raw);
  return sent;
}

// A datagram that came over IPv6 is an IPv6 sender whatever its source: an IPv4-mapped one stays IPv6 (an
// answer never goes to the IPv4 host it names), on a dual-stack socket and an IPv6-only one alike, while
// the dual-stack socket's real IPv4 sender (given ::ffff:127.0.0.1 too) is still IPv4.
TEST(SockTest, ADatagramOverIPv6IsAnIPv6SenderWhateverItsSource) {
  if (geteuid() != 0) GTEST_SKIP() << "a raw socket needs root";
  for (int ipv6Only : {0, 1}) {
    SCOPED_TRACE(ipv6Only ? "IPv6 only" : "dual stack");
    USHORT port = 0;
    CSock receiver(DualStackSocket(SOCK_DGRAM, port, ipv6Only), "receiver");
    ASSERT_TRUE(receiver.IsOpen());
    ASSERT_TRUE(SendForgedIPv6Datagram("::ffff:127.0.0.1", 4000, port, "forged"));
    char buffer[16];
    int received = 0;
    CSockAddress from;
    CSockPort fromPort;
    ASSERT_TRUE(receiver.WaitReadable(2, 0));
    ASSERT_TRUE(receiver.RecvFrom(buffer, sizeof(buffer), &received, from, fromPort));
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(received)), "forged");
    EXPECT_FALSE(from.IsIPv4());
    EXPECT_EQ(from.GetIPv4(), INADDR_NONE);
    EXPECT_EQ(from.GetText(FALSE, 0, 0), "::ffff:127.0.0.1");
    // An IPv6-only socket cannot receive the IPv4 datagram of the second half.
    if (ipv6Only) continue;
    CSock sender("sender");
    ASSERT_TRUE(sender.CreateUDP(CSockAddress(TextToIPv4("0.0.0.0")), CSockPort(USHORT(0))));
    ASSERT_TRUE(sender.SendTo("real", 4, nullptr, CSockAddress("127.0.0.1", nullptr), CSockPort(port)));
    ASSERT_TRUE(receiver.WaitReadable(2, 0));
    ASSERT_TRUE(receiver.RecvFrom(buffer, sizeof(buffer), &received, from, fromPort));
    EXPECT_TRUE(from.IsIPv4());
    // The system reports the same mapped address for this sender as for the forged one, so the
    // address alone cannot tell them apart.
    EXPECT_EQ(from.GetText(FALSE, 0, 0), "127.0.0.1");
  }
}

// Peers of a dual-stack socket: an IPv4 one (::ffff:127.0.0.1 to the system) is read as its IPv4
// address, and so is the socket's own name; an IPv6 one keeps its IPv6 text and has no IPv4 address.
TEST(SockTest, APeerOfADualStackSocketIsReadAsItsIPv4Address) {
  USHORT port = 0;
  CSock listener(DualStackSocket(SOCK_STREAM, port), "dual");
  ASSERT_NE(listener.GetSocket(), INVALID_SOCKET);
  for (const char* client : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(client);
    int fd = socket(strchr(client, ':') ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 ipv6{};
    sockaddr_in ipv4{};
    ipv6.sin6_family = AF_INET6;
    ipv6.sin6_port = ipv4.sin_port = htons(port);
    ipv4.sin_family = AF_INET;
    // Each text parses in one family only. The other call fails and leaves its structure's address
    // at zero, which is harmless as connect uses the matching one.
    inet_pton(AF_INET6, client, &ipv6.sin6_addr);
    inet_pton(AF_INET, client, &ipv4.sin_addr);
    ASSERT_EQ(strchr(client, ':') ? connect(fd, reinterpret_cast<sockaddr*>(&ipv6), sizeof(ipv6))
                                  : connect(fd, reinterpret_cast<sockaddr*>(&ipv4), sizeof(ipv4)),
              0);
    CSock peer;
    ASSERT_TRUE(listener.Accept(peer, "peer"));
    CSockAddress address, local;
    CSockPort peerPort, localPort;
    ASSERT_TRUE(peer.GetPeerName(address, peerPort));
    ASSERT_TRUE(peer.GetSockName(local, localPort));
    EXPECT_EQ(address.GetText(FALSE, 0, 0), client);
    // Both ends of a loopback connection have the same address here, so the client's text also
    // serves for the local name.
    EXPECT_EQ(local.GetText(FALSE, 0, 0), client);
    EXPECT_EQ(localPort.GetPort(), port);
    EXPECT_EQ(address.IsIPv4(), !strchr(client, ':'));
    EXPECT_EQ(address.GetIPv4(), strchr(client, ':') ? INADDR_NONE : TextToIPv4(client));
    close(fd);
  }
}

TEST(SockTest, ReadLineEchoesAndEdits) {
  Loopback loop;
  CSock client("client"), peer("peer");
  loop.Pair(client, peer, "peer");
  // The backspace removes the x and the carriage return ends the line without becoming part of it,
  // which leaves "abc".
  ASSERT_TRUE(client.Send("abx\bc\r", 6));
  CString line;
  ASSERT_TRUE(peer.ReadLine(line, TRUE));
  EXPECT_EQ("abc", line);
  char echo[32] = {};
  int received = 0;
  // Three stars for a, b and x, then backspace, space, backspace to wipe one star, then a star for
  // c: 3 + 3 + 1 = 7 bytes.
  ASSERT_TRUE(client.RecvAllTimeout(echo, 7, &received, kHangMilliseconds));
  EXPECT_EQ(CString("***\b \b*"), CString(echo, 7));
}

TEST(SockTest, IPAddressText) {
  // Empty text counts as an address text too.
  EXPECT_TRUE(IsIPAddressText(""));
  EXPECT_TRUE(IsIPAddressText("10.0.0.1"));
  EXPECT_TRUE(IsIPAddressText("fe80::1"));
  EXPECT_FALSE(IsIPAddressText("host.example"));
}

}  // namespace

namespace {

// WaitNetworkEvent returns 3 for a waiting connection, 1 for data, 2 for a close, 0 when the time
// runs out and -1 for a null event. Each event reports only after WSAEventSelect has tied it to a
// socket.
TEST(SockEventTest, NetworkEventsOfABoundEvent) {
  Loopback loop;
  WSAEVENT listening = WSACreateEvent();
  ASSERT_EQ(0, WSAEventSelect(loop.server.GetSocket(), listening, FD_ACCEPT));
  // No client has connected yet, so this short wait must time out.
  EXPECT_EQ(0, loop.server.WaitNetworkEvent(listening, 10));
  CSock client("client");
  ASSERT_TRUE(client.CreateClient(loop.Address(), loop.port));
  EXPECT_EQ(3, loop.server.WaitNetworkEvent(listening, 2000));
  CSock peer("peer");
  ASSERT_TRUE(loop.server.Accept(peer, "peer"));
  WSAEVENT data = WSACreateEvent();
  ASSERT_EQ(0, WSAEventSelect(peer.GetSocket(), data, FD_READ | FD_CLOSE));
  EXPECT_EQ(0, peer.WaitNetworkEvent(data, 10));
  ASSERT_TRUE(client.Send("x", 1));
  EXPECT_EQ(1, peer.WaitNetworkEvent(data, 2000));
  char byte;
  int received = 0;
  // Takes the only byte, so that just the close is left to report.
  ASSERT_TRUE(peer.Recv(&byte, 1, &received));
  client.Close();
  EXPECT_EQ(2, peer.WaitNetworkEvent(data, 2000));
  WSAEVENT writable = WSACreateEvent();
  EXPECT_EQ(0, peer.WaitNetworkEvent(writable, 10));  // nothing selected: never signalled
  EXPECT_EQ(-1, peer.WaitNetworkEvent(nullptr, 10));
  EXPECT_TRUE(WSACloseEvent(writable));
  EXPECT_TRUE(WSACloseEvent(data));
  EXPECT_TRUE(WSACloseEvent(listening));
}

}  // namespace
