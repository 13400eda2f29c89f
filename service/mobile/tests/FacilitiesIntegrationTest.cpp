// The daemon's two facilities without a route, routed by a daemon of the test and asked with curl:
// the sample documents page and the Ghostscript test print into a Local Port printer of the
// platform spooler.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/net/Sock.h"
#include "platform/Event.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/SpoolerFixture.h"
#include "service/mobile/SockHTTPServerTrovanel.h"
#include "service/program/tests/support/ServiceProcess.h"

namespace {

// Stands in for the daemon's own routing, which leaves these two handlers out. A path that starts
// with "/docs" goes to the documents handler and whatever else arrives goes to the print handler,
// so "/gsprint" is matched by default and not by name.
class FacilitiesServer : public CSockHTTPServerTrovanel {
 public:
  BOOL HandleRequest() override {
    return GetRequest().m_urlPath.Left(5) == "/docs" ? HandleDocsRequest() : HandleGSPrintRequest();
  }
};

// A daemon on a free loopback port serving one connection after the other.
class Daemon {
 public:
  // The event is manual-reset and starts unsignalled, so once the destructor sets it, it stays set
  // for a connection in progress.
  Daemon() : m_stop(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
    // Port 0 lets the system pick a free port. GetSockName reads the chosen one back before the
    // thread starts, so Get has a valid m_port as soon as the constructor returns.
    m_listener.CreateServer(CSockAddress(TextToIPv4("127.0.0.1")), CSockPort(USHORT(0)));
    listen(m_listener.GetSocket(), 16);
    CSockAddress local;
    CSockPort port;
    m_listener.GetSockName(local, port);
    m_port = port.GetPort();
    m_thread = std::thread([this] {
      for (;;) {
        SOCKET socket = accept4(m_listener.GetSocket(), nullptr, nullptr, SOCK_CLOEXEC);
        if (socket == INVALID_SOCKET) return;
        // A new server object for each connection keeps request state from carrying over to the
        // next one. The next accept waits until this connection is closed.
        FacilitiesServer server;
        server.Attach(socket, FALSE, "test");
        server.ProcessConnection(m_stop);
        server.Close();
      }
    });
  }
  // The order matters: the event is set for a connection being served, then the shutdown makes a
  // blocked accept4 fail, which is the loop's only way out. The handle is closed after the join
  // because the thread passes it to ProcessConnection until then.
  ~Daemon() {
    SetEvent(m_stop);
    shutdown(m_listener.GetSocket(), SHUT_RDWR);
    m_thread.join();
    CloseHandle(m_stop);
  }
  // The response's header and body (curl -i).
  std::string Get(const std::string& path) const {
    return RunProgram({"curl", "-s", "-i", "--max-time", "150", "http://127.0.0.1:" + std::to_string(m_port) + path})
        .output;
  }
  // The body starts after the first blank line, four bytes past its position. A response without
  // one, such as curl's empty output on a failed connection, gives an empty string.
  static std::string Body(const std::string& response) {
    size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
  }

 private:
  CSock m_listener{"test"};
  USHORT m_port = 0;
  HANDLE m_stop;
  std::thread m_thread;
};

// A file that can't be opened gives an empty string, so a print that never arrived fails the check
// on its content.
std::string ReadBytes(const std::string& path) {
  std::stringstream bytes;
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  return bytes.str();
}

class FacilitiesTest : public SpoolerFixture {
 protected:
  // The variable is set at construction, from the m_root that the base class has already built;
  // the directory it names is only made in SetUp.
  FacilitiesTest() : m_runtime("XDG_RUNTIME_DIR", (m_root / "run").c_str()) {}
  void SetUp() override {
    SpoolerFixture::SetUp();
    std::filesystem::create_directories(m_root / "run");
    std::filesystem::permissions(m_root / "run", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(m_root / "usr/share/trovanel/docs");
    std::ofstream(m_root / "usr/share/trovanel/docs/sample.txt") << "a sample document\n";
    std::ofstream(m_root / "secret.txt") << "not for download\n";
  }

  ScopedEnv m_runtime;
};

TEST_F(FacilitiesTest, SampleDocumentsPageSendsListedFilesOnly) {
  Daemon daemon;
  std::string page = daemon.Get("/docs");
  EXPECT_NE(page.find(" 200 OK"), std::string::npos) << page;
  // rfind with position 0 is a starts-with check: the list has to open the body, with sample1.zip
  // first, though SetUp creates no such file.
  EXPECT_EQ(Daemon::Body(page).rfind("<A HREF=\"?file=sample1.zip\">sample1.zip</A></br>", 0), 0u) << page;
  EXPECT_NE(page.find("<A HREF=\"?file=sample.txt\">sample.txt</A></br>"), std::string::npos);

  std::string sample = daemon.Get("/docs?file=sample.txt");
  EXPECT_NE(sample.find("Content-Type: application/octet-stream"), std::string::npos) << sample;
  EXPECT_NE(sample.find("Content-Disposition: attachment;filename=sample.txt\r\n"), std::string::npos) << sample;
  EXPECT_EQ(Daemon::Body(sample), "a sample document\n");

  // A listed name that is missing, and names outside the list: the base's 404.
  for (const char* path : {"/docs?file=sample.pdf", "/docs?file=../../../secret.txt", "/docs?file=secret.txt"}) {
    std::string refused = daemon.Get(path);
    EXPECT_NE(refused.find(" 404 Not Found"), std::string::npos) << path << "\n" << refused;
    EXPECT_EQ(refused.find("not for download"), std::string::npos) << path;
  }
}

TEST_F(FacilitiesTest, GhostscriptTestPrintRendersTheDocumentToTheNamedPrinter) {
  std::string printed = m_root / "printed.pdf";
  AddLocalPort(printed);
  AddTestPrinter("TPDF1", printed);
  // Renders a one-page blank PDF in the runtime directory, the path that the reported command is
  // checked for below.
  ASSERT_EQ(RunProgram({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                        "-sOutputFile=" + m_root / "run/test.pdf", "-c", "showpage"})
                .status,
            0);
  Daemon daemon;
  struct {
    std::string query;
    std::string message;
    bool noprint;
  } cases[] = {
      {"?printer=TPDF1&NoPrint=Yes", "Command not executed", true},
      {"?printer=Elsewhere", "Command not executed", true},
      {"", "Execution OK with exitCode:00000000", false},
  };
  // Only the last case prints. The first asks for no printing and the second names a printer the
  // test did not add, yet both still report the command and the printers.
  for (const auto& c : cases) {
    CJSon reply;
    reply.Parse(Daemon::Body(daemon.Get("/gsprint" + c.query)).c_str());
    EXPECT_EQ(std::string(reply.GetString("message")), c.message) << c.query;
    CJSon infos;
    infos.ReferTo(reply, "infos");
    EXPECT_EQ(infos.GetBool("noprint") != FALSE, c.noprint) << c.query;
    std::string command = infos.GetString("command").GetString();
    EXPECT_NE(command.find("-dSAFER -q -dNumCopies=1 -dNoCancel -sDEVICE=pdfwrite -sOutputFile="), std::string::npos)
        << command;
    EXPECT_NE(command.find(m_root / "run/test.pdf"), std::string::npos) << command;
    CJSon printers;
    printers.ReferTo(infos, "enumPrinters");
    CJSon first;
    first.ReferTo(printers, 0);
    EXPECT_EQ(std::string(first.GetString("printerName")), "TPDF1");
    EXPECT_EQ(std::string(first.GetString("portName")), printed);
    EXPECT_EQ(std::string(first.GetString("parameters")), "[None]");
  }
  // Checked after the loop because the printing case comes last. The printer's port is the file
  // itself, so its first bytes are those the command's pdfwrite device produced.
  EXPECT_EQ(ReadBytes(printed).rfind("%PDF-", 0), 0u) << "the rendered test document reached the printer's port";
}

}  // namespace
