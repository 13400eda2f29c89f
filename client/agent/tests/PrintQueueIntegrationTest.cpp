// The print worker and the CUPS paths against a cupsd of the test's own: queued direct requests sent
// raw to the default queue, a desktop viewer's print through lp, and a raw job the printer refuses.
#include <cups/cups.h>

#include "client/agent/tests/PrintFixture.h"
#include "platform/tests/CupsServer.h"

// The member order matters: PATH is widened before the CUPS server is constructed, and the server
// exists before its address goes into CUPS_SERVER. The test's bin folder stays first on PATH, so a
// recorder there still hides a system program of the same name.
class PrintQueueIntegrationTest : public PrintFixture {
 protected:
  PrintQueueIntegrationTest()
      : m_systemPath("PATH", ((m_root / "bin") + ":/usr/sbin:/usr/bin:/sbin:/bin").c_str()),
        m_server("CUPS_SERVER", m_cups.Address().c_str()),
        m_destination("LPDEST", "testq") {
    // This setting counts for the calling thread; other threads and child programs such as lp take
    // the address from CUPS_SERVER.
    cupsSetServer(m_cups.Address().c_str());
  }
  // Stops the requests while the CUPS server and the environment still exist, also when a failed
  // ASSERT has left the test early. After a test that stopped them itself, this is a second call.
  ~PrintQueueIntegrationTest() override { m_requests.Stop(); }

  // The queue's output, waited for until it holds the bytes (at most the hang bound).
  std::string Printed(size_t size) {
    // On a timeout the bytes so far are returned, so the caller's comparison fails instead of
    // hanging.
    WaitUntil([&] { return ReadFileBytes(m_cups.Output()).size() >= size; });
    return ReadFileBytes(m_cups.Output());
  }

  ScopedEnv m_systemPath;
  CupsServer m_cups;
  ScopedEnv m_server, m_destination;
  // 9 bytes of header, 300000 of filling and 7 of trailer make the 300016 bytes that the log line
  // reports.
  std::string m_pdf = std::string("%PDF-1.4\n") + std::string(300000, 'x') + "\n%%EOF\n";
};

TEST_F(PrintQueueIntegrationTest, QueuedDirectRequestGoesRawToTheDefaultQueue) {
  ASSERT_TRUE(m_cups.Running());
  WorkFile("a.pdf", m_pdf);
  m_requests.Start();
  EXPECT_EQ(Text("00?1>0?89>%TEMP%\\TrovanelClient\\a.pdf?0?2"), TRUE);
  // TRUE from the request means only that it was queued; this line tells that the worker has
  // finished it.
  EXPECT_TRUE(m_capture.WaitFor("Direct printing on 'testq' finished (300016 bytes)."));
  EXPECT_TRUE(Logged("New printing request using direct printing..."));
  // Compared inside EXPECT_TRUE so that a failure does not print 300 KB twice.
  EXPECT_TRUE(Printed(m_pdf.size()) == m_pdf) << "the queue holds the document";
  m_requests.Stop();
  EXPECT_EQ(m_requests.GetQueue().GetCount(), 0u);
}

TEST_F(PrintQueueIntegrationTest, DesktopViewerPrintsThroughLp) {
  ASSERT_TRUE(m_cups.Running());
  // A queue that takes PDF documents as they are.
  std::string ppd = m_root / "pdf.ppd", output = m_cups.Output() + ".pdfq";
  std::ofstream(ppd) << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
                        "*LanguageEncoding: ISOLatin1\n*PCFileName: \"TESTPDF.PPD\"\n*Manufacturer: \"Test\"\n"
                        "*Product: \"(Test)\"\n*ModelName: \"Test PDF File\"\n*ShortNickName: \"Test PDF File\"\n"
                        "*NickName: \"Test PDF File\"\n*cupsFilter: \"application/pdf 0 gziptoany\"\n";
  // After -p, the -E option enables the queue and lets it accept jobs; placed before it, it would
  // ask for encryption.
  std::string command = "lpadmin -h " + m_cups.Address() + " -p pdfq -E -v file://" + output + " -P " + ppd;
  ASSERT_EQ(system(command.c_str()), 0);
  // Replaces the fixture's "testq" until the end of this test, which is why lp is given "-d pdfq".
  ScopedEnv destination("LPDEST", "pdfq");
  std::string file = WorkFile("b.pdf", m_pdf);
  // No ".pdf" class in the store: reader 89 is the desktop's (here none, so xdg-open), and prints go to lp.
  EXPECT_EQ(Text("00?1>0?89>%TEMP%\\TrovanelClient\\b.pdf"), TRUE);
  EXPECT_TRUE(Logged("Print:'lp -d pdfq -- " + file + "'"));
  // lp returns once the job is handed over, so the output file fills later.
  WaitUntil([&] { return ReadFileBytes(output).size() >= m_pdf.size(); });
  EXPECT_TRUE(ReadFileBytes(output) == m_pdf) << "the queue holds the document";
}

TEST_F(PrintQueueIntegrationTest, DirectPrintingReportsAJobThePrinterRefused) {
  std::string file = WorkFile("c.pdf", m_pdf);
  // Nothing listens on the free port, so the connection is refused, and the failure surfaces when
  // the document is ended.
  AddTcpPort("IP_refusing", "127.0.0.1", static_cast<DWORD>(FreePort()));
  AddTestPrinter("Refusing", "IP_refusing");
  EXPECT_FALSE(m_printer.PrintDirect(5, file.c_str(), "Refusing"));
  EXPECT_TRUE(Logged("Unable to EndDocPrinter ("));
  EXPECT_FALSE(Logged("finished"));

  EXPECT_FALSE(m_printer.PrintDirect(3, file.c_str(), ""));
  EXPECT_TRUE(Logged("Action 'Save as...' not supported with direct printing mode"));
  EXPECT_FALSE(m_printer.PrintDirect(1, "/etc/passwd", ""));
  EXPECT_TRUE(Logged("Unable to open file '/etc/passwd'"));

  std::string port = m_root / "empty.prn";
  AddLocalPort(port);
  AddTestPrinter("Empty", port);
  std::string empty = WorkFile("empty.pdf", "");
  // An empty document still gives TRUE; the log line is what tells that nothing was written.
  EXPECT_TRUE(m_printer.PrintDirect(5, empty.c_str(), "Empty"));
  EXPECT_TRUE(Logged("Error while printing on 'Empty' (total written:0)"));
}

TEST_F(PrintQueueIntegrationTest, DirectPrintingWritesBlocksOf4096BytesEachWithItsDebugLine) {
  std::string port = m_root / "blocks.prn";
  AddLocalPort(port);
  AddTestPrinter("Blocks", port);
  std::string document(10000, 'b');
  std::string file = WorkFile("blocks.pdf", document);
  EXPECT_TRUE(m_printer.PrintDirect(5, file.c_str(), "Blocks"));
  std::vector<std::string> blocks;
  for (const CString& line : m_capture.Texts()) {
    std::string text = line.str();
    size_t at = text.find("WritePrinter returns OK (written:");
    // The log line may hold more than this text, so it is cut from the match up to and including
    // the next closing bracket.
    if (at != std::string::npos) blocks.push_back(text.substr(at, text.find(')', at) + 1 - at));
  }
  // 10000 bytes are two full blocks of 4096 and a rest of 1808.
  EXPECT_EQ(blocks, (std::vector<std::string>{"WritePrinter returns OK (written:4096)",
                                               "WritePrinter returns OK (written:4096)",
                                               "WritePrinter returns OK (written:1808)"}));
  EXPECT_TRUE(ReadFileBytes(port) == document);
}
