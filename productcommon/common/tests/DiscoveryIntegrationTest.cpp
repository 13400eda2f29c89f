// Discovery over UDP on 127.0.0.1: a responder built on the common layer's members answers the
// datagrams a console sends.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "commonlibcpp/base/SystemUtils.h"
#include "platform/CodePage.h"
#include "platform/tests/TempRoot.h"
#include "platform/tests/WaitUntil.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/ModuleFlags.h"

namespace {

// Leaving the port at 0 makes bind pick a free one, so parallel test runs do not collide.
// getsockname then writes the chosen port back into address, which is where Exchange learns the
// responder's port. A failure of either call closes the socket and gives -1; on success the caller
// owns the descriptor and closes it.
int LoopbackSocket(sockaddr_in& address) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  address = sockaddr_in{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string Print(const CJSon& json, bool formatted) {
  // The printed text belongs to this function and is handed to std::free once copied. A null
  // result turns into an empty string, because building a std::string from null is undefined.
  char* text = formatted ? JSonPrint(json.GetNode()) : JSonPrintUnformatted(json.GetNode());
  std::string result = text ? text : "";
  std::free(text);
  return result;
}

// One datagram at a time: the text after a NUL, parsed; the reply goes back only when it has members.
class Responder {
 public:
  // LoopbackSocket fills m_address while m_fd is being initialised, and the thread starts last, so
  // Run finds both ready.
  Responder() : m_fd(LoopbackSocket(m_address)), m_thread([this] { Run(); }) {}
  // The flag goes up first, the join waits for Run to see it, and the descriptor is closed last.
  // Closing it before the join would leave the thread polling a number that the process might
  // already have reused.
  ~Responder() {
    m_stop = true;
    m_thread.join();
    close(m_fd);
  }
  const sockaddr_in& Address() const { return m_address; }

 private:
  void Run() {
    std::string buffer(65536, '\0');
    while (!m_stop) {
      pollfd ready{m_fd, POLLIN, 0};
      // The 50 ms limit is what brings the loop back to m_stop when nothing arrives, so the
      // destructor waits about that long at most. Timeouts and poll errors take the same way
      // round.
      if (poll(&ready, 1, 50) <= 0) continue;
      sockaddr_in from{};
      socklen_t length = sizeof(from);
      // An IPv4 UDP payload is at most 65507 bytes, so the 65535 offered here never cut a datagram
      // short. The sender's address lands in from, which the sendto below uses for the reply.
      ssize_t n = recvfrom(m_fd, buffer.data(), buffer.size() - 1, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 0) continue;
      CJSon request, reply;
      request.Parse(AnsiToText(std::string_view(buffer.data(), static_cast<size_t>(n))));
      CTrovanelCommon::ProcessDiscoverRequest(nullptr, request, reply);
      // Silence is the answer to a request that left the reply without members; the cases with an
      // empty expected reply further down depend on it.
      if (reply.GetCount() == 0) continue;
      std::string bytes = TextToAnsi(Print(reply, true));
      sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
  }

  // Members are constructed in this order, whatever the constructor's list says. m_address must
  // exist before LoopbackSocket writes to it, and m_stop before the thread reads it, so m_thread
  // has to stay last.
  sockaddr_in m_address{};
  int m_fd;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Sends one datagram and returns the reply ("" when none came in time).
std::string Exchange(const Responder& responder, const std::string& datagram, int waitMs = kHangMilliseconds) {
  // A new socket is bound for each exchange and closed at its end, so replies to different
  // exchanges do not queue up on one descriptor.
  sockaddr_in mine{};
  int fd = LoopbackSocket(mine);
  sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&responder.Address()),
         sizeof(sockaddr_in));
  std::string reply;
  pollfd ready{fd, POLLIN, 0};
  // waitMs only bounds the wait: poll returns as soon as the reply is there, so a long limit costs
  // time only when no reply comes.
  if (poll(&ready, 1, waitMs) > 0) {
    reply.assign(65536, '\0');
    ssize_t n = recv(fd, reply.data(), reply.size(), 0);
    // The buffer is cut to the bytes received; a failed recv gives the same empty string as a
    // timeout.
    reply.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  close(fd);
  return reply;
}

class DiscoveryIntegrationTest : public ::testing::Test {
 protected:
  // The temporary root is declared first, so it is there before the responder's thread starts and
  // goes only after that thread has been joined.
  TempRoot m_root;
  Responder m_responder;
};

TEST_F(DiscoveryIntegrationTest, WhoAreYouGetsTheServersModulesAndVersion) {
  // This is the only flag the test sets, yet the expected reply below also has
  // TrovanelMonitorInstalled true; the other module flags stay false.
  ASSERT_TRUE(RegSetHKLMTrovanelSInstalled(TRUE));
  CJSon request;
  ASSERT_TRUE(CTrovanelCommon::BuildDiscoverRequest(request));
  EXPECT_EQ("{\"version\":1,\"request\":\"whoareyou\"}", Print(request, false));
  std::string reply = Exchange(m_responder, TextToAnsi(Print(request, true)));
  ASSERT_FALSE(reply.empty());
  CJSon parsed;
  // The reply travels in the formatted layout. Parsing it and printing it unformatted removes the
  // white space, so the comparison covers members, values and their order but not the layout.
  parsed.Parse(AnsiToText(reply));
  std::string expected = "{\"version\":1,\"reply\":\"whoareyou\",\"serverConfig\":{\"IsXenDesktop\":false,"
                         "\"TrovanelMonitorInstalled\":true,\"TrovanelArchiveInstalled\":false,"
                         "\"TrovanelThinInstalled\":false,\"TrovanelSInstalled\":true,\"TrovanelDInstalled\":false,"
                         "\"TrovanelMobileInstalled\":false,\"serverVersion\":{\"serverName\":\"" +
                         std::string(GetLocalComputerName().GetString()) +
                         "\",\"version\":\"4.7.0220\",\"major\":\"4.7\",\"revision\":\".0220\",\"buildDate\":\"" +
                         __DATE__ "-" __TIME__ "\"}},\"status\":0,\"message\":\"request successfully processed\"}";
  std::string got = Print(parsed, false);
  // The build date is the common library's; only its shape is the same as this file's.
  size_t date = got.find("\"buildDate\":\"");
  ASSERT_NE(std::string::npos, date);
  // The text "buildDate":" with its quotes is 13 characters long, so date + 13 is the first
  // character of the value and the next quote ends it. The same offset serves for the expected
  // text because everything before it must be equal, which the first comparison below checks.
  size_t dateEnd = got.find('"', date + 13);
  size_t expectedEnd = expected.find('"', date + 13);
  EXPECT_EQ(expected.substr(0, date + 13), got.substr(0, date + 13));
  EXPECT_EQ(expected.substr(expectedEnd), got.substr(dateEnd));
  // __DATE__ has 11 characters, the dash 1 and __TIME__ 8, which makes 20 whatever the moment of
  // the build.
  EXPECT_EQ(20u, dateEnd - date - 13) << got.substr(date);

  TDiscoveredServer server;
  CString text;
  // The same reply now goes through the console's side, which turns the JSON booleans into 1 and 0
  // and puts "reply ok" in the text on success.
  ASSERT_TRUE(CTrovanelCommon::ParseDiscoverReply(server, parsed, text));
  EXPECT_EQ("reply ok", text);
  EXPECT_EQ("4.7.0220", server.Version.version);
  EXPECT_EQ(".0220", server.Version.revision);
  EXPECT_EQ(1, server.Modules.TrovanelSInstalled);
  EXPECT_EQ(1, server.Modules.TrovanelMonitorInstalled);
  EXPECT_EQ(0, server.Modules.TrovanelThinInstalled);
}

// The request word is matched without regard to case and echoed as it was sent, so the console's
// parser has to accept the mixed-case word in the reply too.
TEST_F(DiscoveryIntegrationTest, TheRequestWordKeepsItsCase) {
  CJSon parsed;
  parsed.Parse(AnsiToText(Exchange(m_responder, "{\"version\":1,\"request\":\"WhoAreYou\"}")));
  EXPECT_EQ("WhoAreYou", parsed.GetString("reply"));
  TDiscoveredServer server;
  CString text;
  EXPECT_TRUE(CTrovanelCommon::ParseDiscoverReply(server, parsed, text));
}

TEST_F(DiscoveryIntegrationTest, FailedRequestsAndDatagramsThatDoNotParse) {
  // An absent version and a version given as the string "1" both count as 0, so only a JSON number
  // 1 passes. An object without its closing brace, an array and plain text get no reply at all,
  // not an error reply.
  const struct {
    const char* datagram;
    const char* reply;
  } cases[] = {
      {"{\"version\":2,\"request\":\"whoareyou\"}", "{\"status\":1,\"message\":\"unknown version format:2\"}"},
      {"{\"request\":\"whoareyou\"}", "{\"status\":1,\"message\":\"unknown version format:0\"}"},
      {"{\"version\":\"1\",\"request\":\"whoareyou\"}", "{\"status\":1,\"message\":\"unknown version format:0\"}"},
      {"{\"version\":1,\"request\":\"whoami\"}", "{\"status\":1,\"message\":\"Unknown request 'whoami'\"}"},
      {"{\"version\":1,\"request\":\"whoareyou\"", ""},
      {"[1,2]", ""},
      {"not json", ""},
  };
  for (const auto& c : cases) {
    // For the silent cases running into the timeout is the expected result, so they wait only 300
    // ms. The others get the long limit, which a reply cuts short.
    std::string reply = Exchange(m_responder, c.datagram, *c.reply ? kHangMilliseconds : 300);
    CJSon parsed;
    parsed.Parse(AnsiToText(reply));
    // An empty reply is compared as an empty string, so the result does not depend on how an
    // object that parsed nothing is printed.
    EXPECT_EQ(c.reply, reply.empty() ? std::string() : Print(parsed, false)) << c.datagram;
  }
  // A failure reply carries no version member. The parser checks the version first, so it reports
  // version 0 and not the 2 named in the reply's own message.
  CJSon versionTwo("{\"status\":1,\"message\":\"unknown version format:2\"}");
  TDiscoveredServer server;
  CString text;
  EXPECT_FALSE(CTrovanelCommon::ParseDiscoverReply(server, versionTwo, text));
  EXPECT_EQ("unknown version format:0", text);
  // A reply without serverConfig is still accepted; the module flags then read 0 and the server
  // name is empty.
  CJSon bare("{\"version\":1,\"reply\":\"whoareyou\"}");
  EXPECT_TRUE(CTrovanelCommon::ParseDiscoverReply(server, bare, text));
  EXPECT_EQ(0, server.Modules.TrovanelSInstalled);
  EXPECT_EQ("", server.Version.serverName);
  CJSon other("{\"version\":1,\"reply\":\"hello\"}");
  EXPECT_FALSE(CTrovanelCommon::ParseDiscoverReply(server, other, text));
  EXPECT_EQ("Unknown reply 'hello'", text);
}

}  // namespace
