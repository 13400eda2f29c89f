// Raw jobs through the spooler to real peers: a file, a TCP listener on loopback, and a cupsd of the
// test's own with a queue writing to a file.
#include <cups/cups.h>

#include "commonlibcpp/base/PrinterJob.h"
#include "platform/WinError.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/SpoolerFixture.h"
#include "platform/tests/WaitUntil.h"

namespace {

// The tests share the helper and the payload below; each picks its own port or queue and then
// compares what arrived with m_bytes.
class PrinterIntegrationTest : public SpoolerFixture {
 protected:
  // The printer's bytes through CPrinterJob, as the print service sends them.
  static void PrintWithJob(const char* printer, const std::string& bytes) {
    CPrinterJob job;
    ASSERT_TRUE(job.OpenPrinter(printer, nullptr)) << job.GetLastErrorText().GetString();
    ASSERT_TRUE(job.StartDocPrinter("integration document", nullptr, "RAW")) << job.GetLastErrorText().GetString();
    // One call carries at most 65536 bytes, so the 1 MiB payload goes out in 16 full pieces;
    // substr would shorten a last, uneven one.
    for (size_t at = 0; at < bytes.size(); at += 65536) {
      std::string chunk = bytes.substr(at, 65536);
      DWORD written = 0;
      ASSERT_TRUE(job.WritePrinter(chunk.data(), static_cast<DWORD>(chunk.size()), &written));
      ASSERT_EQ(written, chunk.size());
    }
    ASSERT_TRUE(job.EndDocPrinter()) << job.GetLastErrorText().GetString();
    ASSERT_TRUE(job.ClosePrinter());
  }

  std::string m_bytes = SomeBytes(1 << 20);
};

TEST_F(PrinterIntegrationTest, LocalPortFile) {
  std::string out = m_root / "local.prn";
  AddLocalPort(out);
  AddTestPrinter("Local", out);
  PrintWithJob("Local", m_bytes);
  EXPECT_EQ(ReadFileBytes(out), m_bytes);
}

TEST_F(PrinterIntegrationTest, StandardTcpIpPortToALoopbackListener) {
  int port = 0;
  int listener = ListenOnLoopback(port);
  ASSERT_GE(listener, 0);
  std::string received;
  // The peer reads on its own thread, because a sender of 1 MiB can block on full socket buffers
  // while nobody reads.
  std::thread peer([&] { received = ReceiveAll(listener); });
  AddTcpPort("IP_127.0.0.1", "127.0.0.1", static_cast<DWORD>(port));
  AddTestPrinter("Network", "IP_127.0.0.1");
  PrintWithJob("Network", m_bytes);
  // The thread fills received by reference, so it must have ended before the comparison below
  // reads the string.
  peer.join();
  close(listener);
  EXPECT_EQ(received, m_bytes);

  // Nobody listens any more: the end of the document reports the refusal.
  CPrinterJob job;
  ASSERT_TRUE(job.OpenPrinter("Network", nullptr));
  ASSERT_TRUE(job.StartDocPrinter("refused", nullptr, "RAW"));
  EXPECT_FALSE(job.EndDocPrinter());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONNECTION_REFUSED));
  EXPECT_EQ(job.GetLastErrorText().Left(15), "EndDocPrinter: ");
}

TEST_F(PrinterIntegrationTest, CupsQueueOfALoopbackCupsd) {
  CupsServer cups;
  ASSERT_TRUE(cups.Running());
  setenv("CUPS_SERVER", cups.Address().c_str(), 1);
  // libcups tracks the server for each thread, so this call covers the current one; the variable
  // above reaches code that reads the environment.
  cupsSetServer(cups.Address().c_str());

  DWORD needed = 0, count = 0;
  // With no buffer this call just reports the size needed, which the second call then fills.
  EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  const PRINTER_INFO_2& queue = *reinterpret_cast<PRINTER_INFO_2*>(buffer.data());
  EXPECT_STREQ(queue.pPrinterName, "testq");
  EXPECT_STREQ(queue.pPortName, "CUPS:testq");
  EXPECT_STREQ(queue.pComment, "Test queue");
  EXPECT_STREQ(queue.pLocation, "Lab");

  PrintWithJob("testq", m_bytes);
  // The output can arrive after EndDocPrinter returns. Waiting for at least the full size lets
  // surplus bytes through to the exact comparison.
  WaitUntil([&] { return ReadFileBytes(cups.Output()).size() >= m_bytes.size(); });
  EXPECT_EQ(ReadFileBytes(cups.Output()), m_bytes);
}

}  // namespace
