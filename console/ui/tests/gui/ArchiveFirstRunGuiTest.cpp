// The archive of a fresh first-run root (cmake/first-run.sh on a prefix of the build's programs) through
// the console: the property sheet on the local service, Apply with nothing changed, the service run
// again; the mobile log-on still registers its device in the archive, a PDF archived with the service
// protocol is listed and fetched through the mobile API, and the archive page's "Check connection..."
// reaches the embedded database through the data source the installation registered.
// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/treebook.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/base/SystemUtils.h"
#include "console/ui/ArchiveServerValues.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/PropertyPage.h"
#include "platform/tests/CupsServer.h"
#include "productcommon/common/ArchiveFileInfos.h"
#include "productcommon/settings/Settings.h"
#include "service/program/tests/support/ServiceProcess.h"
// Last: it brings Xlib, whose macros (None, Status, Bool) would break the headers above.
#include "console/ui/tests/gui/ConsoleGuiTest.h"

using namespace window_test;

namespace {

namespace fs = std::filesystem;

wxDialog* ShownMessageBox() {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* box = dynamic_cast<wxGenericMessageDialog*>(window);
    if (box && box->IsShown()) return box;
  }
  return nullptr;
}

// Up to five minutes for the state: a busy machine runs the sanitized programs slowly.
bool WaitFor(const std::function<bool()>& state) {
  for (int i = 0; i < 3000 && !state(); ++i) usleep(100000);
  return state();
}

class ArchiveFirstRunGuiTest : public ConsoleGuiTest {
 protected:
  void SetUp() override {
    ConsoleGuiTest::SetUp();
    // The prefix of an installation: the build's programs and a copy of the support folder.
    for (const char* folder : {"bin", "lib/trovanel", "share/trovanel"}) fs::create_directories(m_prefix + "/" + folder);
    fs::create_symlink(TROVANEL_ADM_PROGRAM, m_prefix + "/bin/TrovanelAdm");
    fs::create_symlink(ServiceProgram(), m_prefix + "/bin/TrovanelSvc");
    fs::create_symlink(TROVANEL_FIRST_RUN_PROGRAM, m_prefix + "/lib/trovanel/TrovanelFirstRun");
    fs::copy(TROVANEL_SUPPORT_SOURCE, m_prefix + "/share/trovanel/support", fs::copy_options::recursive);
    m_ports = ConfigureServicePorts();
    // The database test's driver and configuration library stay loaded, so the leak check at exit can
    // name (and tests/lsan.supp suppress) the caches they keep.
    dlopen("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", RTLD_NOW | RTLD_NODELETE);
    dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
    SetServiceSetting("TrovanelMobileServerTrovanelServers", "127.0.0.1:" + std::to_string(m_ports.svc));
  }
  void TearDown() override { StopRun(); }

  // first-run.sh in the foreground, as ./run.sh runs it; its output in <root>/run-<n>.out.
  void StartRun() {
    m_output = m_root / ("run-" + std::to_string(++m_runs) + ".out");
    m_pid = fork();
    if (m_pid == 0) {
      // A process group of its own, as a terminal's job, without the terminal's keyboard.
      setpgid(0, 0);
      dup2(open("/dev/null", O_RDONLY), 0);
      int fd = open(m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      setenv("CUPS_SERVER", "127.0.0.1:1", 1);
      setenv("TROVANEL_RAW_PORT", std::to_string(m_raw).c_str(), 1);
      setenv("TROVANEL_MOBILE_PORT", std::to_string(m_http).c_str(), 1);
      execl(TROVANEL_FIRST_RUN, TROVANEL_FIRST_RUN, m_prefix.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // Ctrl-C, as the user stops it: SIGINT to the run's process group, as a terminal sends it.
  void StopRun() {
    if (m_pid <= 0) return;
    kill(-m_pid, SIGINT);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  std::string Output() const { return ReadFileBytes(m_output); }
  bool Serving() const { return Output().find("Try it from another terminal") != std::string::npos; }

  std::string Mobile(const std::string& request, const std::string& json) {
    return RunProgram({"curl", "-s", "--max-time", "300", "-H", "Content-Type: application/json", "--data-binary",
                       json, "http://127.0.0.1:" + std::to_string(m_http) + "/tvmobile/" + request})
        .output;
  }
  // A document of the account archived as a peer archives one: command 50's name, the bytes, command 51.
  void Archive(const std::string& account, const std::string& bytes) {
    std::string line = RunClient(m_ports.svc, {"call", "50", account}).output;
    ASSERT_EQ(line.rfind("call 1 ", 0), 0u) << line;
    std::string path = line.substr(7, line.size() - 8);
    std::ofstream(path, std::ios::binary) << bytes;
    CArchiveFileInfos record;
    ASSERT_TRUE(GetAccountSidString(account.c_str(), record.SID));
    record.OwnerName = account.c_str();
    record.DocumentName = record.OriginalFileName = "document.pdf";
    record.ArchiveFileName = path.c_str();
    record.FileSize = static_cast<DWORD>(bytes.size());
    record.Year = 2026, record.Month = 12, record.Day = 17;
    ASSERT_EQ(RunClient(m_ports.svc, {"call", "51", record.ToText().GetString()}).output, "call 1 OK\n");
  }
  // The property sheet on the run's service, shown at its archive page.
  void OpenSheet(CPSTrovanelAdm& sheet) {
    sheet.SetServerHost(("127.0.0.1:" + std::to_string(m_ports.svc)).c_str());
    sheet.BuildPages();
    ASSERT_TRUE(sheet.Create());
    sheet.Show();
    wxTreebook* book = sheet.GetTreebook();
    for (size_t i = 0; i < book->GetPageCount(); ++i) {
      if (book->GetPage(i) == sheet.FindPage("CPPArchiveServer")) book->SetSelection(i);
    }
  }

  std::string m_prefix = m_root / "opt/trovanel";
  ServicePorts m_ports;
  int m_raw = FreePort(), m_http = FreePort();
  pid_t m_pid = -1;
  int m_runs = 0;
  std::string m_output;
};

TEST_F(ArchiveFirstRunGuiTest, ApplyWithNothingChangedKeepsTheEmbeddedArchive) {
  TestAccount account("g", "gui-archive-pw");
  ASSERT_TRUE(account.Created());
  StartRun();
  ASSERT_TRUE(WaitFor([this] { return Serving() || m_pid <= 0; })) << Output();

  CPSTrovanelAdm sheet("", nullptr, 0);
  ASSERT_NO_FATAL_FAILURE(OpenSheet(sheet));
  // The first run's file printer is one of the product's: listed without "Display all printers".
  CJSon printers(sheet.GetServerConfig().GetPortsPrintersConfig(), "printers");
  ASSERT_EQ(1, printers.GetCount());
  CJSon printer;
  printer.ReferTo(printers, 0);
  EXPECT_EQ(CString("Trovanel File"), printer.GetString("name"));
  wxWindow* page = sheet.FindPage("CPPArchiveServer");
  ASSERT_NE(nullptr, page);
  auto* source = dynamic_cast<wxComboBox*>(page->FindWindow(IDC_ARCHIVE_DSN));
  ASSERT_NE(nullptr, source);
  EXPECT_EQ("TrovanelArchive", source->GetValue());
  EXPECT_NE(wxNOT_FOUND, source->FindString("TrovanelArchive")) << "the service lists the registered data source";
  EXPECT_EQ(nullptr, page->FindWindow(IDC_ARCHIVE_DB_ERROR)) << "the service reaches its archive";
  Click(*sheet.FindWindow(ID_APPLY_NOW));
  CString stored;
  ASSERT_TRUE(WaitFor([&] {
    wxTheApp->Yield(true);
    return RegGetHKLMTrovanelArcDBName(stored);
  })) << "Apply stores the page's name";
  EXPECT_EQ(CString("TrovanelArchive"), stored);

  StopRun();
  StartRun();
  ASSERT_TRUE(WaitFor([this] { return Serving() || m_pid <= 0; })) << Output();
  // The log-on registers the device in the archive: it succeeds once the archive thread has connected
  // (at its start, beside the mobile server's), never while the data source cannot be reached.
  CJSon login;
  ASSERT_TRUE(WaitFor([&] {
    login.Parse(Mobile("login", "{\"username\":\"" + account.Name() +
                                    "\",\"password\":\"gui-archive-pw\",\"deviceId\":\"dev-1\",\"lang\":\"en\"}")
                    .c_str());
    return login.GetInt("successToken") == 1;
  })) << "successToken " << login.GetInt("successToken") << "\n" << Output();

  std::string pdf = m_root / "document.pdf";
  ASSERT_EQ(RunProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", pdf, "-c", "showpage"}).status, 0);
  Archive(account.Name(), ReadFileBytes(pdf));
  std::string session = "\"sessionId\":\"" + std::string(login.GetString("sessionId").GetString()) + "\"";
  std::string id;
  ASSERT_TRUE(WaitFor([&] {
    CJSon listed;
    listed.Parse(Mobile("listfiles", "{" + session + "}").c_str());
    CJSon files(listed, "fileList");
    if (files.GetCount() != 1) return false;
    CJSon item;
    item.ReferTo(files, 0);
    id = std::to_string(item.GetInt("oid"));
    return true;
  })) << Output();
  EXPECT_EQ(Mobile("fetchfile", "{" + session + ",\"fileId\":\"" + id + "\"}"), ReadFileBytes(pdf));

  wxString shown;
  WhenShown box(ShownMessageBox, [&](wxDialog& dialog) { shown = dynamic_cast<wxGenericMessageDialog&>(dialog).GetMessage(); });
  Click(*page->FindWindow(IDC_ARCHIVE_TEST_DB));
  EXPECT_TRUE(box.Ran());
  EXPECT_EQ("Successful DBMS connection. Version is '2'", shown);
  sheet.Hide();
  wxTheApp->Yield(true);
}

// A data source that cannot be reached is said on the service's screen and shown on the archive page.
TEST_F(ArchiveFirstRunGuiTest, AnUnreachableDataSourceIsShownOnTheScreenAndOnThePage) {
  StartRun();
  ASSERT_TRUE(WaitFor([this] { return Serving() || m_pid <= 0; })) << Output();
  StopRun();
  ASSERT_TRUE(RegSetHKLMTrovanelArcDBName("NoSuchSource"));
  StartRun();
  std::string line = "Unable to connect DBMS at trovanelarc@NoSuchSource (";
  ASSERT_TRUE(WaitFor([&] { return Output().find(line) != std::string::npos; })) << Output();
  ASSERT_TRUE(WaitFor([this] { return Serving() || m_pid <= 0; })) << Output();
  CPSTrovanelAdm sheet("", nullptr, 0);
  ASSERT_NO_FATAL_FAILURE(OpenSheet(sheet));
  wxWindow* error = sheet.FindPage("CPPArchiveServer")->FindWindow(IDC_ARCHIVE_DB_ERROR);
  ASSERT_NE(nullptr, error);
  wxString shown = error->GetLabel();
  shown.Replace("\n", " ");  // the label is wrapped at blanks
  EXPECT_TRUE(shown.StartsWith(line)) << shown;
  CheckedScreenshot(sheet, "SettingsPage-CPPArchiveServer-Unreachable");
  sheet.Hide();
  wxTheApp->Yield(true);
  // Said once, not at every retry.
  std::string output = Output();
  EXPECT_EQ(output.find(line), output.rfind(line)) << output;
}

}  // namespace
