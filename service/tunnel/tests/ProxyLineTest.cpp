/*
 * Tests the PROXY line reader in two layers. Parse and IsTunnelPeer run on tables of literal
 * input, with no socket. Receive runs on a real loopback connection, where the tests check its
 * outcome and also which bytes are left to read, since a request must reach the HTTP daemon whole.
 */
#include "service/tunnel/ProxyLine.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/tests/WaitUntil.h"

namespace {

// For a refused line only text and valid count; the other fields are compared after a successful
// Parse.
struct LineCase {
  const char* text;
  BOOL valid;
  int family;
  const char* source;
  USHORT sourcePort;
};

TEST(ProxyLine, ReadsWellFormedLinesAndRefusesEveryOther) {
  const LineCase cases[] = {
      {"PROXY TCP4 192.0.2.7 127.0.0.1 51234 8080\r\n", TRUE, AF_INET, "192.0.2.7", 51234},
      {"PROXY TCP4 10.1.2.3 10.1.2.4 0 65535\r\n", TRUE, AF_INET, "10.1.2.3", 0},
      {"PROXY TCP6 2001:db8:0:0::1 ::1 443 80\r\n", TRUE, AF_INET6, "2001:db8::1", 443},
      // A tunnel on a dual-stack socket: its IPv4 client as the IPv4 address.
      {"PROXY TCP6 ::ffff:192.0.2.7 ::ffff:127.0.0.1 443 80\r\n", TRUE, AF_INET6, "192.0.2.7", 443},
      {"PROXY UNKNOWN\r\n", TRUE, AF_UNSPEC, "", 0},
      {"PROXY UNKNOWN anything at all 1 2\r\n", TRUE, AF_UNSPEC, "", 0},
      {"PROXY TCP4 192.0.2.7 127.0.0.1 51234 8080", FALSE, 0, "", 0},          // no CR LF
      {"PROXY TCP4 192.0.2.7 127.0.0.1 51234 8080\n", FALSE, 0, "", 0},        // LF alone
      {"PROXY TCP4 192.0.2.7 127.0.0.1 51234\r8080\r\n", FALSE, 0, "", 0},     // CR inside
      {"PROXY TCP4 192.0.2.7  127.0.0.1 51234 8080\r\n", FALSE, 0, "", 0},     // two blanks
      {"PROXY TCP4 192.0.2.7 127.0.0.1 51234 8080 \r\n", FALSE, 0, "", 0},     // trailing blank
      {"PROXY TCP4 192.0.2.7 127.0.0.1 51234\r\n", FALSE, 0, "", 0},           // field missing
      {"PROXY TCP4 192.0.2.7 127.0.0.1 051234 8080\r\n", FALSE, 0, "", 0},     // leading zero
      {"PROXY TCP4 192.0.2.7 127.0.0.1 65536 8080\r\n", FALSE, 0, "", 0},      // port too large
      {"PROXY TCP4 192.0.2.7 127.0.0.1 -1 8080\r\n", FALSE, 0, "", 0},
      {"PROXY TCP4 192.0.2.007 127.0.0.1 1 8080\r\n", FALSE, 0, "", 0},        // octal-looking byte
      {"PROXY TCP4 ::1 127.0.0.1 1 8080\r\n", FALSE, 0, "", 0},                // family mismatch
      {"PROXY TCP6 192.0.2.7 ::1 1 8080\r\n", FALSE, 0, "", 0},
      {"PROXY TCP4 host.example 127.0.0.1 1 8080\r\n", FALSE, 0, "", 0},
      {"PROXY UDP4 192.0.2.7 127.0.0.1 1 8080\r\n", FALSE, 0, "", 0},
      {"proxy TCP4 192.0.2.7 127.0.0.1 1 8080\r\n", FALSE, 0, "", 0},
      {"GET / HTTP/1.1\r\n", FALSE, 0, "", 0},
  };
  for (const LineCase& c : cases) {
    CProxyLine line;
    size_t used = 0;
    CString error;
    std::string text = c.text;
    EXPECT_EQ(line.Parse(text.data(), text.size(), used, error), c.valid) << c.text << " " << error.GetString();
    if (!c.valid) {
      EXPECT_FALSE(error.IsEmpty()) << c.text;
      // Some of these lines fail late: with the port 65536 both addresses were already stored, so
      // this holds only because Parse clears them again.
      EXPECT_TRUE(line.GetSourceAddress().IsEmpty()) << c.text;
      continue;
    }
    // These texts hold nothing behind their CR LF, so the whole text must be used.
    EXPECT_EQ(used, text.size()) << c.text;
    EXPECT_EQ(line.GetFamily(), c.family) << c.text;
    EXPECT_STREQ(line.GetSourceAddress(), c.source) << c.text;
    EXPECT_EQ(line.GetSourcePort(), c.sourcePort) << c.text;
  }
}

TEST(ProxyLine, NulInsideAndLinesOverTheLimitAreRefused) {
  CProxyLine line;
  size_t used = 0;
  CString error;
  // The length is given because a string made from the literal alone would end at the NUL and
  // never hold the case to be tested.
  std::string nul("PROXY TCP4 192.0.2.7\0 127.0.0.1 1 2\r\n", 38);
  EXPECT_FALSE(line.Parse(nul.data(), nul.size(), used, error));
  // UNKNOWN padded to 107 bytes with its CR LF is the longest line; one byte more has no end in time.
  std::string longest = "PROXY UNKNOWN " + std::string(CProxyLine::MaxLength - 16, 'x') + "\r\n";
  ASSERT_EQ(longest.size(), CProxyLine::MaxLength);
  EXPECT_TRUE(line.Parse(longest.data(), longest.size(), used, error)) << error.GetString();
  // With 92 bytes of padding the LF is the 108th byte, just outside what FindLineEnd looks at, so
  // no end is found.
  std::string tooLong = "PROXY UNKNOWN " + std::string(CProxyLine::MaxLength - 15, 'x') + "\r\n";
  EXPECT_FALSE(line.Parse(tooLong.data(), tooLong.size(), used, error));
  // The bytes after the line are the request's, not the line's.
  std::string followed = "PROXY TCP4 192.0.2.7 127.0.0.1 1 2\r\nGET / HTTP/1.1\r\n";
  EXPECT_TRUE(line.Parse(followed.data(), followed.size(), used, error));
  // The line is 36 bytes long with its CR LF, so the request starts at offset 36.
  EXPECT_EQ(used, followed.find("GET"));
}

TEST(ProxyLine, OnlyTheTunnelsLoopbackAccountIsBelieved) {
  const uid_t tunnel = 991;
  struct {
    ULONG remote;
    BOOL known;
    uid_t account;
    BOOL expected;
  } cases[] = {
      {0x7F000001u, TRUE, tunnel, TRUE},
      {0x7F000102u, TRUE, tunnel, TRUE},   // all of 127/8 is loopback
      {0x7F000001u, TRUE, 1000, FALSE},    // another local account
      {0x7F000001u, TRUE, 0, FALSE},       // root is no tunnel either
      {0x7F000001u, FALSE, tunnel, FALSE}, // the kernel did not say
      {0xC0000207u, TRUE, tunnel, FALSE},  // a remote address with a matching number
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CProxyLine::IsTunnelPeer(c.remote, c.known, c.account, tunnel), c.expected)
        << std::hex << c.remote << " " << std::dec << c.account;
  }
}

// A connected loopback TCP pair: the test writes on client, Receive reads on server.
class ProxyLineReceive : public ::testing::Test {
 protected:
  void SetUp() override { Connect(); }
  void TearDown() override { Disconnect(); }
  // Not a constructor, since the ASSERT macros return from the function they stand in, and a test
  // may call it again for a fresh pair after Disconnect.
  void Connect() {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port is 0, so the kernel picks a free one; getsockname reads it back for the client to
    // connect to.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    client = socket(AF_INET, SOCK_STREAM, 0);
    // Needs no second thread: the kernel completes the connection in the listener's queue before
    // accept is called.
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    server = accept(listener, nullptr, nullptr);
    close(listener);
    ASSERT_GE(server, 0);
  }
  void Disconnect() {
    close(client);
    close(server);
  }
  void Send(const std::string& bytes) { ASSERT_EQ(send(client, bytes.data(), bytes.size(), 0), (ssize_t)bytes.size()); }
  std::string Rest() {
    // Ending the client's sending side makes recv return 0 after the last byte; without it the
    // loop would block. Nothing can be sent on this connection afterwards.
    shutdown(client, SHUT_WR);
    std::string rest;
    char buffer[256];
    ssize_t got;
    while ((got = recv(server, buffer, sizeof(buffer), 0)) > 0) rest.append(buffer, static_cast<size_t>(got));
    return rest;
  }
  int client = -1;
  int server = -1;
  CProxyLine line;
  CString error;
};

TEST_F(ProxyLineReceive, TakesTheTunnelsLineAndLeavesTheRequest) {
  // The line arrives in two pieces, as a slow tunnel may write it.
  std::thread writer([this] {
    Send("PROXY TCP4 198.51.100.9 127.0");
    usleep(50000);
    Send(".0.1 40000 8080\r\nGET /version HTTP/1.1\r\n\r\n");
  });
  EXPECT_EQ(line.Receive(server, TRUE, kHangMilliseconds, error), CProxyLine::Outcome::Taken) << error.GetString();
  writer.join();
  EXPECT_STREQ(line.GetSourceAddress(), "198.51.100.9");
  EXPECT_EQ(line.GetSourcePort(), 40000);
  // The line takes 46 bytes. The peek has room for 107 and may show the whole request too, yet all
  // of it must still be there.
  EXPECT_EQ(Rest(), "GET /version HTTP/1.1\r\n\r\n");
}

TEST_F(ProxyLineReceive, PlainRequestsAreLeftUnread) {
  for (BOOL fromTunnel : {TRUE, FALSE}) {
    // "P" and "PRO" begin like the line: the reader must wait for the byte that tells them apart.
    Send("PRO");
    std::thread writer([this] {
      usleep(30000);
      Send("PFIND / HTTP/1.1\r\n\r\n");
    });
    EXPECT_EQ(line.Receive(server, fromTunnel, kHangMilliseconds, error), CProxyLine::Outcome::None);
    writer.join();
    EXPECT_EQ(Rest(), "PROPFIND / HTTP/1.1\r\n\r\n");
    // Rest has shut the client's sending side, so the next round needs a new pair; the last one
    // made is closed by TearDown.
    Disconnect();
    Connect();
  }
}

TEST_F(ProxyLineReceive, ALineFromAnotherPeerIsRefusedUnread) {
  Send("PROXY TCP4 10.9.9.9 127.0.0.1 1 8080\r\nGET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(line.Receive(server, FALSE, kHangMilliseconds, error), CProxyLine::Outcome::Refused);
  EXPECT_FALSE(error.IsEmpty());
  EXPECT_TRUE(line.GetSourceAddress().IsEmpty());
  // rfind with position 0 looks at the start only, so this tells that the refused line is still
  // the first thing to read.
  EXPECT_EQ(Rest().rfind("PROXY TCP4 10.9.9.9", 0), 0u);
}

TEST_F(ProxyLineReceive, UnfinishedOrMalformedLinesFromTheTunnelAreRefused) {
  Send("PROXY TCP4 10.9.9.9");
  // The line stops after 19 bytes while the client stays open, so only the 200 ms deadline can end
  // the wait.
  EXPECT_EQ(line.Receive(server, TRUE, 200, error), CProxyLine::Outcome::Refused);
  EXPECT_STREQ(error, "PROXY line not finished in time");
  shutdown(client, SHUT_WR);
  // The first call only peeked, so the same 19 bytes are met again. This time the client has ended
  // its sending, and the error text tells that refusal from a timeout.
  EXPECT_EQ(line.Receive(server, TRUE, kHangMilliseconds, error), CProxyLine::Outcome::Refused);
  EXPECT_STREQ(error, "Connection closed within its PROXY line");
  Disconnect();
  Connect();
  // 99999 has five digits and passes the length check, then fails as larger than 65535. By then
  // the source address was stored, hence the check that it is empty.
  Send("PROXY TCP4 10.9.9.9 127.0.0.1 99999 8080\r\n");
  EXPECT_EQ(line.Receive(server, TRUE, kHangMilliseconds, error), CProxyLine::Outcome::Refused);
  EXPECT_TRUE(line.GetSourceAddress().IsEmpty());
}

}  // namespace
