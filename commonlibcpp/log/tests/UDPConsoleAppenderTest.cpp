/*
 * Runs the UDP appenders against a real socket on the loopback address and compares the datagrams
 * byte for byte. A test makes a Receiver, points an appender at its port with SetParam, calls
 * Start, sends through UDPSend or DoAppend, and then drains the socket. Hosts, port and the other
 * parameters are set before Start, and DoAppend refuses events after Stop. The remaining tests
 * cover an inactive appender, a socket that cannot be created and creation by class name through
 * the factory.
 */
#include "commonlibcpp/log/UDPConsoleAppender.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "commonlibcpp/log/CSVLayout.h"
#include "commonlibcpp/log/LogFactory.h"
#include "commonlibcpp/log/UDPConsoleColorAppender.h"

namespace {

// A console on 127.0.0.1 that collects the datagrams it receives.
class Receiver {
 public:
  // The port is left at 0 in the zeroed address, so the system picks a free one at bind and
  // getsockname reads it back. Fixed ports could collide with other programs or parallel test
  // runs.
  Receiver() {
    m_fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
  }
  ~Receiver() { close(m_fd); }

  unsigned Port() const { return m_port; }

  // Every datagram that arrives until none has come for `quietMs`.
  std::vector<std::string> Datagrams(int quietMs = 300) {
    std::vector<std::string> all;
    pollfd ready{m_fd, POLLIN, 0};
    // The waiting time starts afresh after each datagram; a timeout (0) or an error (-1) ends the
    // loop. So each call lasts at least `quietMs` unless an error cuts it short.
    while (poll(&ready, 1, quietMs) == 1) {
      // Larger than the biggest UDP payload over IPv4, so recv cannot cut a datagram short and the
      // sizes compared by the tests are the sizes sent.
      char buffer[65536];
      ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
      if (n < 0) break;
      all.emplace_back(buffer, static_cast<size_t>(n));
    }
    return all;
  }

 private:
  int m_fd;
  unsigned m_port;
};

std::vector<size_t> Sizes(const std::vector<std::string>& datagrams) {
  std::vector<size_t> sizes;
  for (const std::string& d : datagrams) sizes.push_back(d.size());
  return sizes;
}

std::string Joined(const std::vector<std::string>& datagrams) {
  std::string all;
  for (const std::string& d : datagrams) all += d;
  return all;
}

CLoggingEvent Event(int priority, const char* message) {
  CLoggingEvent event;
  event.m_priority = priority;
  event.m_message = message;
  return event;
}

// The return type must be void because ASSERT_TRUE leaves the function with a plain return. A
// failure here is recorded, but the calling test still runs on.
template <class Appender>
void Target(Appender& appender, const Receiver& receiver) {
  ASSERT_TRUE(appender.SetParam("Hosts", "127.0.0.1"));
  ASSERT_TRUE(appender.SetParam("port", std::to_string(receiver.Port()).c_str()));
}

struct SizeCase {
  size_t length;
  std::vector<size_t> datagrams;
};

class UdpSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(UdpSizes, TextGoesInDatagramsOfAtMost1024Bytes) {
  Receiver receiver;
  CUDPConsoleAppender appender("udp", PRIORITY_ALL);
  Target(appender, receiver);
  CString error;
  ASSERT_TRUE(appender.Start(error)) << error.GetString();
  std::string text(GetParam().length, 'x');
  ASSERT_TRUE(appender.UDPSend(text));
  std::vector<std::string> got = receiver.Datagrams();
  EXPECT_EQ(Sizes(got), GetParam().datagrams);
  // A text beyond the limit is cut to its first 16359 characters and five dots: 16364 bytes, which
  // is 15 * 1024 + 1004, the sizes listed for the 20000 case. The 16377 case still goes out whole,
  // as 15 * 1024 + 1017.
  if (GetParam().length > 16378) {
    EXPECT_EQ(Joined(got), std::string(16359, 'x') + ".....");
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, UdpSizes,
                         testing::Values(SizeCase{1024, {1024}}, SizeCase{1025, {1024, 1}},
                                         SizeCase{2500, {1024, 1024, 452}}, SizeCase{16377, {
                                             1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024,
                                             1024, 1024, 1024, 1024, 1017}},
                                         SizeCase{20000, {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024,
                                                          1024, 1024, 1024, 1024, 1024, 1024, 1004}}));

TEST(UDPConsoleAppender, EventsToEveryHostWithLineEnds) {
  Receiver receiver;
  CUDPConsoleAppender appender("udp", PRIORITY_ALL);
  CString hosts = "127.0.0.1, 127.0.0.1";
  ASSERT_TRUE(appender.SetParam("host", hosts));
  // The letters after the digits are ignored when sending but kept in the stored text, so GetParam
  // returns the value exactly as it was set.
  CString port = FormatString("%uxyz", receiver.Port());
  ASSERT_TRUE(appender.SetParam("PORT", port));
  EXPECT_EQ(appender.GetParam("hosts"), hosts);
  EXPECT_EQ(appender.GetParam("port"), port);
  EXPECT_EQ(appender.GetParam("BlockSizeForTempo"), "");
  EXPECT_EQ(appender.GetAppenderParams(), "Hosts:" + hosts + ", Port:" + port);
  EXPECT_FALSE(appender.SetParam("Colour", "1"));

  CString error;
  ASSERT_TRUE(appender.Start(error));
  // three entries: the blank between the comma and the second address cuts once more
  testing::internal::CaptureStdout();
  EXPECT_TRUE(appender.DoAppend(Event(PRIORITY_INFO, "one\ntwo")));
  std::fflush(stdout);
  // The failed send to the blank entry is only printed: DoAppend still returns TRUE, and the two
  // valid hosts get one datagram each, with every \n sent as \r\n.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CUDPConsoleAppender::UDPSend sendto error (89)\n");
  EXPECT_EQ(receiver.Datagrams(), (std::vector<std::string>{"one\r\ntwo\r\n", "one\r\ntwo\r\n"}));

  ASSERT_TRUE(appender.Stop(error));
  EXPECT_FALSE(appender.DoAppend(Event(PRIORITY_INFO, "dropped")));
  EXPECT_TRUE(receiver.Datagrams(100).empty());
}

TEST(UDPConsoleAppender, ColourEscapesAndClearScreen) {
  Receiver receiver;
  CUDPConsoleColorAppender appender("udpc", PRIORITY_ALL);
  Target(appender, receiver);
  ASSERT_TRUE(appender.SetParam("ClearScreen", "TRUE"));
  EXPECT_EQ(appender.GetParam("clearscreen"), "true");
  CCSVLayout layout;
  layout.SetParam("ConversionPattern", "%m%n");
  layout.SetParam("Header", "H");
  appender.SetLayout(&layout);
  EXPECT_EQ(appender.GetAppenderParams(),
            FormatString("Hosts:127.0.0.1, Port:%u, ClearScreen:true, ", receiver.Port()));

  CString error;
  ASSERT_TRUE(appender.Start(error));
  appender.DoAppend(Event(PRIORITY_WARN, "w"));
  appender.DoAppend(Event(PRIORITY_FORCE, "f"));
  appender.DoAppend(Event(PRIORITY_ALERT, "a"));
  // Start sends the clear-screen sequence and then the header, each as its own datagram. The first
  // literal is split because "\x1b4" would be read as one hex escape. WARN is bold yellow, FORCE
  // bold green and ALERT has just the reset; each event ends with a reset so that its colour does
  // not run into the next line.
  EXPECT_EQ(receiver.Datagrams(), (std::vector<std::string>{
                                      "\x1b" "4", "H\r\r\n", "\x1b[01;33mw\r\r\n\x1b[0m", "\x1b[01;32mf\r\r\n\x1b[0m",
                                      "\x1b[0ma\r\r\n\x1b[0m"}));
  appender.Stop(error);
}

TEST(UDPConsoleAppender, InactiveOpensWithoutSocketAndTempoPauses) {
  CUDPConsoleAppender inactive("udp-off", PRIORITY_ALL);
  ASSERT_TRUE(inactive.SetParam("Active", "false"));
  CString error;
  // No host or port has been set, and Start still succeeds with an empty error text because the
  // appender is inactive.
  EXPECT_TRUE(inactive.Start(error));
  EXPECT_TRUE(error.IsEmpty());
  EXPECT_TRUE(inactive.Stop(error));

  Receiver receiver;
  CUDPConsoleAppender appender("udp-tempo", PRIORITY_ALL);
  Target(appender, receiver);
  ASSERT_TRUE(appender.SetParam("BlockSizeForTempo", "10"));
  ASSERT_TRUE(appender.SetParam("WaitTimeForTempo", "150"));
  ASSERT_TRUE(appender.Start(error));
  auto start = std::chrono::steady_clock::now();
  appender.UDPSend("123456");  // 6 bytes: below the block size, no pause
  appender.UDPSend("1234");    // 10 bytes since the last pause: one pause
  // Only a lower bound is checked, so a slow machine cannot fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  EXPECT_EQ(receiver.Datagrams(), (std::vector<std::string>{"123456", "1234"}));
}

TEST(UDPConsoleAppender, SocketThatCannotBeMadeFailsTheOpen) {
  CUDPConsoleAppender appender("udp-nofd", PRIORITY_ALL);
  // The sanitizer checks this object's type once here, while it can still open files.
  ASSERT_FALSE(appender.IsOpen());
  // The descriptor limit applies to a whole process, so it is lowered in a child. With a limit of
  // 0 the child cannot create a socket, while the parent keeps its files.
  pid_t child = fork();
  if (child == 0) {
    rlimit none{0, 0};
    setrlimit(RLIMIT_NOFILE, &none);
    CString error;
    BOOL opened = appender.Start(error);
    // _exit ends the child without running the test framework's cleanup a second time; the exit
    // status is the only result that reaches the parent.
    _exit(!opened && error == "unable to create socket:Too many open sockets. [10024]" ? 0 : 1);
  }
  // The value -1 does not read as a normal exit, so a fork or waitpid that fails also fails the
  // test.
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(UDPConsoleAppender, FactoryMakesBothClasses) {
  CLogFactory& factory = CLogFactory::Instance();
  // Class names are matched without regard to case, while GetClassName gives the registered
  // spelling.
  CAppenderSkeleton* plain = factory.CreateAppender("udpconsoleappender", "udp-factory-plain", PRIORITY_INFO);
  CAppenderSkeleton* colour = factory.CreateAppender("UDPConsoleColorAppender", "udp-factory-colour", PRIORITY_INFO);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(colour, nullptr);
  EXPECT_STREQ(plain->GetClassName(), "UDPConsoleAppender");
  EXPECT_STREQ(colour->GetClassName(), "UDPConsoleColorAppender");
  EXPECT_EQ(colour->GetAppenderParams(), "Hosts:, Port:, ClearScreen:false, ");
}

}  // namespace
