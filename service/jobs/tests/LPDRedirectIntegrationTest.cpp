// The raw port end to end: a loopback listener hands each connection to LPDConnectionThread, as the
// service does, and the jobs land on a CUPS queue of a private cupsd, a Local Port file or a TCP printer
// played by the test.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <poll.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/Handle.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/SpoolerFixture.h"
#include "platform/tests/WaitUntil.h"
#include "productcommon/settings/Settings.h"
#include "service/jobs/LPDRedirect.h"

namespace {

// Returns the 16 raw digest bytes, not hexadecimal text. Comparing digests keeps a failure message
// short where the jobs themselves are up to a megabyte.
std::string Md5(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), length);
}

// The service's raw port: each accepted connection gets its own LPDConnectionThread, with the bounds
// of the model record.
class RawPort {
 public:
  // ListenOnLoopback fills m_port while m_listener is initialized. This works because m_port is
  // declared before m_listener: in the other order its "= 0" would run afterwards and wipe the
  // port. The thread captures the model by value, as the default argument is gone once the
  // constructor returns.
  explicit RawPort(HANDLE stopEvent, const LPDConnectionRecord& model = {})
      : m_stop(stopEvent), m_listener(ListenOnLoopback(m_port)) {
    m_acceptor = std::thread([this, model] {
      // Numbering starts at 1 for each RawPort, which is the number the CUPS test expects in its
      // job title.
      for (UINT connection = 1;; ++connection) {
        int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        // Each connection gets its own copy, handed to LPDConnectionThread; this class does not
        // delete it.
        auto* record = new LPDConnectionRecord(model);
        record->connection = connection;
        record->socket = fd;
        record->stopEvent = m_stop;
        m_threads.emplace_back(LPDConnectionThread, record);
      }
    });
  }
  ~RawPort() {
    // The order matters. The shutdown makes the blocked accept4 fail, which ends the acceptor;
    // m_threads may be touched only after that join, because the acceptor appends to it. The
    // listener is closed once no thread uses its descriptor. Joining the connection threads last
    // means that when a RawPort goes out of scope, its jobs are over.
    shutdown(m_listener, SHUT_RDWR);
    m_acceptor.join();
    close(m_listener);
    for (std::thread& thread : m_threads) thread.join();
  }
  int Port() const { return m_port; }

 private:
  HANDLE m_stop;
  int m_port = 0;
  int m_listener;
  std::thread m_acceptor;
  std::vector<std::thread> m_threads;
};

int ConnectTo(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  EXPECT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
  return fd;
}

void SendAndClose(int port, const std::string& bytes) {
  int fd = ConnectTo(port);
  for (size_t at = 0; at < bytes.size();) {
    // send may take part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection closed by
    // the port into an error the assertion can report, instead of a SIGPIPE that ends the test
    // program.
    ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    ASSERT_GT(sent, 0);
    at += static_cast<size_t>(sent);
  }
  // The orderly close is what tells the port that the job is complete.
  close(fd);
}

class LPDRedirectIntegrationTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    // A manual-reset event, not yet set: once a test sets it, it stays set for all connection
    // threads.
    m_stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  }
  void TearDown() override { CloseHandle(m_stop); }

  HANDLE m_stop = nullptr;
};

TEST_F(LPDRedirectIntegrationTest, OneMegabyteBecomesOneNamedRawJobOfACupsQueue) {
  CupsServer cups;
  ASSERT_TRUE(cups.Running());
  // Set before the raw port starts its threads. cupsSetServer holds for the calling thread, while
  // the environment variable gives the same server to other threads and to child processes.
  setenv("CUPS_SERVER", cups.Address().c_str(), 1);
  cupsSetServer(cups.Address().c_str());
  ASSERT_TRUE(RegSetHKLMTrovanelSvcLPDRedirectPrinter("testq"));
  std::string bytes = SomeBytes(1 << 20);
  {
    RawPort port(m_stop);
    SendAndClose(port.Port(), bytes);
    WaitUntil([&] { return ReadFileBytes(cups.Output()).size() >= bytes.size(); });
  }
  EXPECT_EQ(Md5(bytes), Md5(ReadFileBytes(cups.Output())));
  cups_job_t* jobs = nullptr;
  int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "testq", 0, CUPS_WHICHJOBS_ALL);
  // Exactly one job: the megabyte arrives in many reads but must not be split into several jobs.
  ASSERT_EQ(1, count);
  EXPECT_STREQ("Trovanel - LPD document (id:1)", jobs[0].title);
  cupsFreeJobs(count, jobs);
  cupsSetServer(nullptr);
  setenv("CUPS_SERVER", "127.0.0.1:1", 1);
}

TEST_F(LPDRedirectIntegrationTest, OneMegabyteBecomesALocalPortFile) {
  std::string file = m_root / "raw.prn";
  AddLocalPort(file);
  AddTestPrinter("Raw file", file);
  ASSERT_TRUE(RegSetHKLMTrovanelSvcLPDRedirectPrinter("Raw file"));
  std::string bytes = SomeBytes(1 << 20);
  {
    RawPort port(m_stop);
    SendAndClose(port.Port(), bytes);
    // The file may exist before its last byte is written. The end of this block joins the
    // connection thread, so the comparison below sees the finished file.
    WaitUntil([&] { return std::filesystem::exists(file); });
  }
  EXPECT_EQ(Md5(bytes), Md5(ReadFileBytes(file)));
}

TEST_F(LPDRedirectIntegrationTest, TwoPeersAtOnceGiveTwoWholeJobs) {
  int printerPort = 0;
  int printer = ListenOnLoopback(printerPort);
  AddTcpPort("IP_printer", "127.0.0.1", static_cast<DWORD>(printerPort));
  AddTestPrinter("Network", "IP_printer");
  ASSERT_TRUE(RegSetHKLMTrovanelSvcLPDRedirectPrinter("Network"));
  std::string first = SomeBytes(300000), second = std::string(200000, 'b');
  std::vector<std::string> received;
  {
    RawPort port(m_stop);
    // Both connections are open before either sends, so the two jobs are in progress together.
    int a = ConnectTo(port.Port()), b = ConnectTo(port.Port());
    std::thread sendA([&] { ASSERT_EQ(first.size(), static_cast<size_t>(send(a, first.data(), first.size(), MSG_NOSIGNAL))); });
    std::thread sendB([&] { ASSERT_EQ(second.size(), static_cast<size_t>(send(b, second.data(), second.size(), MSG_NOSIGNAL))); });
    sendA.join();
    sendB.join();
    close(a);
    close(b);
    // Received inside the block, because leaving it joins the job threads, and these may still be
    // waiting for the printer to take their bytes.
    received.push_back(ReceiveAll(printer));
    received.push_back(ReceiveAll(printer));
  }
  close(printer);
  // Either job may reach the printer first. Sorting by size puts the 300000 bytes before the
  // 200000, and bytes mixed between the jobs would change both digests.
  std::sort(received.begin(), received.end(), [](const std::string& x, const std::string& y) { return x.size() > y.size(); });
  EXPECT_EQ(Md5(first), Md5(received[0]));
  EXPECT_EQ(Md5(second), Md5(received[1]));
}

TEST_F(LPDRedirectIntegrationTest, AResetOrAStopAbortsTheJobAndNothingIsPrinted) {
  std::string file = m_root / "raw.prn";
  AddLocalPort(file);
  AddTestPrinter("Raw file", file);
  ASSERT_TRUE(RegSetHKLMTrovanelSvcLPDRedirectPrinter("Raw file"));
  {
    RawPort port(m_stop);
    int reset = ConnectTo(port.Port());
    ASSERT_EQ(5, send(reset, "part1", 5, MSG_NOSIGNAL));
    // Gives the port time to accept the connection and read the first bytes, so that a started job
    // is what gets aborted.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Lingering for 0 seconds makes close send a reset instead of an orderly end, which the port
    // would take for a complete job.
    linger abort{1, 0};
    setsockopt(reset, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(reset);
    int stopped = ConnectTo(port.Port());
    ASSERT_EQ(5, send(stopped, "part2", 5, MSG_NOSIGNAL));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The stop comes while the peer is still connected; closing first would end the job normally
    // and it would print.
    SetEvent(m_stop);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    close(stopped);
  }
  EXPECT_FALSE(std::filesystem::exists(file)) << "no truncated job is printed";
}

// Whether the raw port closes the connection while the peer sends one byte every 100 ms (for a minute
// at most).
bool ClosedWhileTrickling(int port) {
  int fd = ConnectTo(port);
  bool closed = false;
  // At most 600 rounds of 100 ms, the poll serving as the pause. A send can still succeed just
  // after the port has closed, so the end of the stream is looked for as well.
  for (int i = 0; i < 600 && !closed; ++i) {
    closed = send(fd, "x", 1, MSG_NOSIGNAL) != 1;
    pollfd wait{fd, POLLIN, 0};
    char byte = 0;
    closed = closed || (poll(&wait, 1, 100) > 0 && recv(fd, &byte, 1, 0) <= 0);
  }
  close(fd);
  return closed;
}

// Sends the bytes (or as many as the port takes before it closes) and waits for the port's close.
void SendUntilClosed(int port, const std::string& bytes) {
  int fd = ConnectTo(port);
  for (size_t at = 0; at < bytes.size();) {
    ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent <= 0) break;
    at += static_cast<size_t>(sent);
  }
  // Closes the sending side alone, so the loop below can still wait for the port's own close.
  shutdown(fd, SHUT_WR);
  char byte = 0;
  while (recv(fd, &byte, 1, 0) > 0) {
  }
  close(fd);
}

// A peer trickling a byte now and then keeps its job no longer than the job's time, and one sending on
// past the job's size is cut there: both jobs are aborted, nothing is printed; a job within both prints.
TEST_F(LPDRedirectIntegrationTest, AJobPastItsTimeOrItsSizeIsAbortedAndNothingIsPrinted) {
  std::string file = m_root / "raw.prn";
  AddLocalPort(file);
  AddTestPrinter("Raw file", file);
  ASSERT_TRUE(RegSetHKLMTrovanelSvcLPDRedirectPrinter("Raw file"));
  LPDConnectionRecord bounds;
  // The three connections below share these bounds. The last job is exactly 100000 bytes, which
  // shows that the size limit itself is still accepted.
  bounds.jobTimeout = 2;
  bounds.jobMaxBytes = 100000;
  RawPort port(m_stop, bounds);
  EXPECT_TRUE(ClosedWhileTrickling(port.Port()));
  SendUntilClosed(port.Port(), std::string(300000, 'b'));
  EXPECT_FALSE(std::filesystem::exists(file)) << "no cut job is printed";
  SendAndClose(port.Port(), std::string(100000, 'w'));
  // The port is still running here, so the wait is for the whole content and not for the file's
  // mere existence.
  EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(file) == std::string(100000, 'w'); }));
}

TEST_F(LPDRedirectIntegrationTest, NoRedirectPrinterClosesTheConnectionAtOnce) {
  ASSERT_TRUE(RegSetHKLMTrovanelSvcLPDRedirectPrinter(""));
  RawPort port(m_stop);
  int fd = ConnectTo(port.Port());
  char byte = 0;
  // 0 is an orderly close; a reset would give -1. The test sends nothing, so the port cannot be
  // reacting to data.
  EXPECT_EQ(0, recv(fd, &byte, 1, 0)) << "closed without reading";
  close(fd);
}

}  // namespace
