// Raw jobs through the spooler to real peers: a file, a TCP listener on loopback, and a cupsd of the
// test's own with a queue writing to a file.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "commonlibcpp/base/PrinterJob.h"
#include "platform/WinError.h"
#include "platform/tests/Loopback.h"
#include "platform/tests/SpoolerFixture.h"

extern char** environ;

namespace {

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A cupsd on 127.0.0.1 with its own folders and one queue, "testq", that writes each job to a file
// through the pass-through filter.
class CupsServer {
 public:
  CupsServer() {
    char pattern[] = "/tmp/trovanel-cups-XXXXXX";
    m_dir = mkdtemp(pattern);
    std::filesystem::permissions(m_dir, std::filesystem::perms(0755));
    for (const char* sub : {"root/ppd", "spool", "tmp", "cache", "state", "log", "out"}) {
      std::filesystem::create_directories(m_dir + "/" + sub);
    }
    std::filesystem::permissions(m_dir + "/tmp", std::filesystem::perms(01777));
    std::filesystem::permissions(m_dir + "/out", std::filesystem::perms(01777));
    m_port = FreePort();
    WriteText(m_dir + "/cupsd.conf", "Listen 127.0.0.1:" + std::to_string(m_port) +
                                         "\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                         "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                         "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n"
                                         "  </Limit>\n</Policy>\n");
    WriteText(m_dir + "/cups-files.conf", "ServerRoot " + m_dir + "/root\nRequestRoot " + m_dir + "/spool\nTempDir " +
                                              m_dir + "/tmp\nCacheDir " + m_dir + "/cache\nStateDir " + m_dir +
                                              "/state\nAccessLog " + m_dir + "/log/access_log\nErrorLog " + m_dir +
                                              "/log/error_log\nPageLog " + m_dir +
                                              "/log/page_log\nFileDevice Yes\nSandboxing Relaxed\n");
    WriteText(m_dir + "/root/printers.conf", "<Printer testq>\nInfo Test queue\nLocation Lab\nDeviceURI file://" +
                                                 Output() + "\nState Idle\nAccepting Yes\nShared No\n</Printer>\n");
    WriteText(m_dir + "/root/ppd/testq.ppd",
              "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
              "*LanguageEncoding: ISOLatin1\n*PCFileName: \"TESTRAW.PPD\"\n*Manufacturer: \"Test\"\n"
              "*Product: \"(Test)\"\n*ModelName: \"Test Raw File\"\n*ShortNickName: \"Test Raw File\"\n"
              "*NickName: \"Test Raw File\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
              "*ColorDevice: False\n*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
              "*cupsFilter: \"application/vnd.cups-raw 0 gziptoany\"\n"
              "*OpenUI *PageSize/Page Size: PickOne\n*DefaultPageSize: A4\n"
              "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
              "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n*DefaultPaperDimension: A4\n"
              "*PaperDimension A4/A4: \"595 842\"\n");
    std::string conf = m_dir + "/cupsd.conf", files = m_dir + "/cups-files.conf";
    const char* argv[] = {"cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    if (posix_spawnp(&m_pid, "cupsd", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = -1;
    for (int i = 0; i < 150 && m_pid > 0 && !Connects(m_port); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~CupsServer() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }

  bool Running() const { return m_pid > 0 && Connects(m_port); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
  std::string Output() const { return m_dir + "/out/job.prn"; }

 private:
  std::string m_dir;
  int m_port = 0;
  pid_t m_pid = -1;
};

class PrinterIntegrationTest : public SpoolerFixture {
 protected:
  // The printer's bytes through CPrinterJob, as the print service sends them.
  static void PrintWithJob(const char* printer, const std::string& bytes) {
    CPrinterJob job;
    ASSERT_TRUE(job.OpenPrinter(printer, nullptr)) << job.GetLastErrorText().GetString();
    ASSERT_TRUE(job.StartDocPrinter("integration document", nullptr, "RAW")) << job.GetLastErrorText().GetString();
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
  std::thread peer([&] {
    int fd = accept(listener, nullptr, nullptr);
    char buffer[65536];
    for (ssize_t n; (n = recv(fd, buffer, sizeof(buffer), 0)) > 0;) received.append(buffer, static_cast<size_t>(n));
    close(fd);
  });
  AddTcpPort("IP_127.0.0.1", "127.0.0.1", static_cast<DWORD>(port));
  AddTestPrinter("Network", "IP_127.0.0.1");
  PrintWithJob("Network", m_bytes);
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
  cupsSetServer(cups.Address().c_str());

  DWORD needed = 0, count = 0;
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
  for (int i = 0; i < 200 && ReadFileBytes(cups.Output()).size() < m_bytes.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(ReadFileBytes(cups.Output()), m_bytes);
}

}  // namespace
