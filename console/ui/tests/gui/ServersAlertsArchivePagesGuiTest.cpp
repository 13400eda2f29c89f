// The alerts, archive and client administration pages in the server property sheet under the test's X
// server, against a running TrovanelSvc in a root of its own: each page shown and kept as a screenshot,
// the values the pages show, Apply with no edit gives the service its settings back; the name format
// dialog refuses a format without its required tokens and keeps the dialog open.
// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>

#include <filesystem>
#include <memory>
#include <string>

#include "commonlibcpp/base/JSon.h"
#include "console/ui/AlertConfigValues.h"
#include "console/ui/ArchiveServerValues.h"
#include "console/ui/AutoCreatedPrinterNameFormatDlg.h"
#include "console/ui/ListCtrlEx.h"
#include "console/ui/ListCtrlTrovanelServers.h"
#include "console/ui/UsrTrovanelSServersValues.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/PropertyPage.h"
#include "console/ui/TrovanelSConfigDlg.h"
#include "productcommon/common/TrovanelSockZ.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"
#include "service/program/tests/support/ServiceProcess.h"
// Last: it brings Xlib, whose macros (None, Status, Bool) would break the headers above.
#include "console/ui/tests/gui/ConsoleGuiTest.h"

using namespace window_test;

namespace {

// The message box on screen, if any (the sheet is a shown dialog too).
wxDialog* ShownMessageBox() {
  // The list holds every top level window, the sheet included, so the cast picks out the message
  // boxes. IsShown skips a box that is already closed but not yet deleted.
  for (wxWindow* window : wxTopLevelWindows) {
    auto* box = dynamic_cast<wxGenericMessageDialog*>(window);
    if (box && box->IsShown()) return box;
  }
  return nullptr;
}

// The screenshot loop and the Apply loop both run over these names, so a page added here is
// covered by both.
const char* const kPages[] = {"CPPUsrTrovanelSServers", "CPPAlertConfig", "CPPArchiveServer", "CPPArchiveClient",
                              "CPPClientAdm"};

// Runs a real service on a root directory of its own, below the test's root, and gives the tests
// access to the sheet's pages and controls. StartService has to come first, since Server and
// Config use the port it sets.
class ServersAlertsArchivePagesGuiTest : public ConsoleGuiTest {
 protected:
  void StartService() {
    m_serviceRoot = m_root / "service";
    std::filesystem::create_directories(m_serviceRoot + "/home");
    // For the length of this method the settings calls write into the service's root. The console
    // gets its own root back on return, so the values its pages show must have come over the
    // connection.
    ScopedEnv root("TROVANEL_ROOT", m_serviceRoot.c_str());
    ASSERT_TRUE(RegSetHKLMTrovanelThinInstalled(TRUE));
    ASSERT_TRUE(RegSetHKLMTrovanelArchiveInstalled(TRUE));
    ASSERT_TRUE(RegSetHKLMTrovanelUSRTrovanelServers("h1!Paris*h2!Lyon"));
    ASSERT_TRUE(RegSetHKLMTrovanelUSRTrovanelSSitesTable("Paris=10.0.0.0/8;"));
    // 5 is binary 101: the page is expected to show its first alert type ticked and the second one
    // clear.
    ASSERT_TRUE(RegSetHKLMTrovanelAlertsType(5));
    ASSERT_TRUE(RegSetHKLMTrovanelAlertSMTPServer("smtp.example.test"));
    ASSERT_TRUE(RegSetHKLMTrovanelAlertFrom("svc@example.test"));
    ASSERT_TRUE(RegSetHKLMTrovanelArcDBPwdCrypted("{CRYPTED_VALUE}000102030405060708090A0B0C0D0E0F"));
    ASSERT_TRUE(RegSetHKLMTrovanelArcServerHostname("archive.example.test:5000"));
    RegisterEmbeddedArchive();
    m_ports = ConfigureServicePorts();
    // The child process is given the same root explicitly. The CUPS address points at port 1 of
    // the loopback interface, which keeps the machine's own print server out of the test.
    m_service.Start({"-c"}, {"TROVANEL_ROOT=" + m_serviceRoot, "HOME=" + m_serviceRoot + "/home",
                             "CUPS_SERVER=127.0.0.1:1"});
    ASSERT_TRUE(m_service.WaitForPort(m_ports.svc)) << m_service.Output();
  }
  // The console's own host, so that the client administration page is offered.
  CString Server() const { return ("localhost:" + std::to_string(m_ports.svc)).c_str(); }
  // Each call opens a new connection, so the text is what the service holds now and not what the
  // sheet remembers. The check is not a fatal one because gtest allows those in void functions
  // only.
  std::string Config() {
    CTrovanelSockZ client;
    client.SetTimeout(60);
    CJSon config;
    EXPECT_TRUE(client.Connect(Server()) && client.GetServerConfig(TRUE, config));
    return config.ToText(FALSE).str();
  }
  static void ShowPage(CPSTrovanelAdm& sheet, const char* name) {
    wxTreebook* book = sheet.GetTreebook();
    for (size_t i = 0; i < book->GetPageCount(); ++i) {
      if (book->GetPage(i) == sheet.FindPage(name)) book->SetSelection(i);
    }
  }
  // The result is null when the id is not on the page or the control is of another type. The page
  // itself must exist, as its pointer is used directly.
  template <class T>
  static T* PageControl(CPSTrovanelAdm& sheet, const char* page, int id) {
    return dynamic_cast<T*>(sheet.FindPage(page)->FindWindow(id));
  }

  std::string m_serviceRoot;
  ServicePorts m_ports;
  ServiceProcess m_service;
};

TEST_F(ServersAlertsArchivePagesGuiTest, PagesShowTheServiceValuesAndApplyWithoutEditChangesNothing) {
  StartService();
  // Taken before the sheet is opened, as the reference for the comparison after the send.
  std::string before = Config();
  CPSTrovanelAdm sheet("", nullptr, 0);
  sheet.SetServerHost(Server());
  sheet.BuildPages();
  ASSERT_TRUE(sheet.Create());
  sheet.Show();
  for (const char* name : kPages) {
    ASSERT_NE(nullptr, sheet.FindPage(name)) << name;
    ShowPage(sheet, name);
    CheckedScreenshot(sheet, std::string("SettingsPage-") + name);
  }
  auto* servers = PageControl<CListCtrlEx>(sheet, "CPPUsrTrovanelSServers", IDC_TROVANEL_SERVERS_LIST);
  ASSERT_EQ(2, servers->Cells().GetItemCount());
  EXPECT_EQ("10.0.0.0/8", servers->Cells().GetCellText(0, 2));
  EXPECT_TRUE(PageControl<wxWindow>(sheet, "CPPUsrTrovanelSServers", IDC_USR_AUTO_CREATE)->IsEnabled());
  EXPECT_FALSE(PageControl<wxWindow>(sheet, "CPPUsrTrovanelSServers", IDC_USR_REMOVE_SERVER)->IsEnabled());
  EXPECT_FALSE(PageControl<wxWindow>(sheet, "CPPUsrTrovanelSServers", IDC_USR_DIRECT_PRINTING)->IsEnabled())
      << "automatic creation is off";
  EXPECT_EQ("SMTP Server:", PageControl<wxStaticText>(sheet, "CPPAlertConfig", 1186)->GetLabel());
  auto* types = PageControl<CListCtrlEx>(sheet, "CPPAlertConfig", IDC_ALERT_TYPES);
  ASSERT_EQ(4, types->Cells().GetItemCount());
  EXPECT_TRUE(types->Cells().IsCellChecked(0, 0));
  EXPECT_FALSE(types->Cells().IsCellChecked(1, 0));
  auto* test = PageControl<wxButton>(sheet, "CPPAlertConfig", IDC_ALERT_TEST);
  EXPECT_FALSE(test->IsEnabled()) << "no recipients";
  // One recipient is enough to turn the test button on, and the edit marks the sheet as changed.
  // The field is emptied again below; otherwise the address would be sent and the two
  // configurations would differ.
  PageControl<wxTextCtrl>(sheet, "CPPAlertConfig", IDC_ALERT_RECIPIENTS)->SetValue("ops@example.test");
  EXPECT_TRUE(test->IsEnabled());
  EXPECT_TRUE(sheet.IsModified());
  PageControl<wxTextCtrl>(sheet, "CPPAlertConfig", IDC_ALERT_RECIPIENTS)->SetValue("");
  EXPECT_EQ("********", PageControl<wxTextCtrl>(sheet, "CPPArchiveServer", IDC_ARCHIVE_PASSWORD)->GetValue());
  EXPECT_FALSE(PageControl<wxButton>(sheet, "CPPClientAdm", 1147)->IsShown());

  // Every listed page applies its values before the single send, so a page that altered a setting
  // merely by showing it would be noticed in the comparison.
  for (const char* name : kPages) EXPECT_TRUE(sheet.FindPage(name)->OnApply()) << name;
  ASSERT_TRUE(sheet.SendServerConfig());
  EXPECT_EQ(before, Config());

  // A server whose label another row has (without regard to case) is refused and the dialog comes back.
  ShowPage(sheet, "CPPUsrTrovanelSServers");
  wxString refusal;
  // The second watch for the server dialog is created while the refusal is on screen. Set up
  // earlier, it could be used up by the dialog's first showing and prove nothing about its return.
  // It lives out here because it must outlast the handler that creates it.
  std::unique_ptr<WhenShown> again;
  WhenShown refused(ShownMessageBox, [&](wxDialog& box) {
    refusal = dynamic_cast<wxGenericMessageDialog&>(box).GetMessage();
    again = std::make_unique<WhenShown>(IDD_TROVANELS_CONFIG, [](wxDialog&) {});
  });
  WhenShown server(IDD_TROVANELS_CONFIG, [&](wxDialog& dialog) {
    CheckedScreenshot(dialog, "TrovanelSConfigDlg-FromServersPage");
    // The host h3 is new, and paris differs from the existing Paris in case alone, so the label is
    // the one possible ground for refusal.
    Control<wxTextCtrl>(dialog, IDC_TROVANELS_HOST)->SetValue("h3");
    Control<wxTextCtrl>(dialog, IDC_TROVANELS_LABEL)->SetValue("paris");
    Click(*Control<wxButton>(dialog, wxID_OK));
  });
  // The click returns once the dialog, the refusal and the reopened dialog are all over, so the
  // results can be read right away.
  Click(*PageControl<wxButton>(sheet, "CPPUsrTrovanelSServers", IDC_USR_ADD_SERVER));
  EXPECT_TRUE(server.Ran());
  EXPECT_EQ("The server label 'paris' is already used.", refusal);
  // The pointer stays null if no refusal came, so it is tested before Ran() is called on it.
  ASSERT_TRUE(again && again->Ran());
  EXPECT_EQ(2, servers->Cells().GetItemCount()) << "nothing added";

  // A database test that fails shows its text with the error icon.
  ShowPage(sheet, "CPPArchiveServer");
  PageControl<wxComboBox>(sheet, "CPPArchiveServer", IDC_ARCHIVE_DSN)->SetValue("no-such-source");
  wxString shown;
  long style = 0;
  WhenShown box(ShownMessageBox, [&](wxDialog& dialog) {
                  auto& message = dynamic_cast<wxGenericMessageDialog&>(dialog);
                  shown = message.GetMessage();
                  // The style also carries flags for the buttons, so the error icon is tested as a
                  // single bit below. The message is compared by its beginning alone, because the
                  // text after the bracket depends on the database layer.
                  style = message.GetMessageDialogStyle();
                });
  Click(*PageControl<wxButton>(sheet, "CPPArchiveServer", IDC_ARCHIVE_TEST_DB));
  EXPECT_TRUE(box.Ran());
  EXPECT_TRUE(shown.StartsWith("Unable to connect to DBMS (")) << shown;
  EXPECT_TRUE(style & wxICON_ERROR);
  sheet.Hide();
  wxTheApp->Yield(true);
}

TEST_F(ServersAlertsArchivePagesGuiTest, NameFormatDialogRefusesAFormatWithoutItsTokens) {
  CAutoCreatedPrinterNameFormatDlg dialog;
  dialog.m_format = "%PRINTER_NAME% %SESSION_NUM%";
  bool refused = false;
  WhenShown shown(IDD_AUTO_CREATED_PRINTER_NAME_FORMAT, [&](wxDialog& window) {
    CheckedScreenshot(window, "AutoCreatedPrinterNameFormatDlg");
    // One of the two tokens is still there, so a single missing token, %SESSION_NUM%, has to be
    // enough for refusal.
    Control<wxTextCtrl>(window, IDC_NAME_FORMAT_EDIT)->SetValue("%PRINTER_NAME% only");
    // Registered inside the outer handler and before the click, because the click does not return
    // until the message box has been answered.
    WhenShown box(ShownMessageBox, [&](wxDialog& message) {
                    refused = dynamic_cast<wxGenericMessageDialog&>(message).GetMessage() ==
                              "Invalid printer name format. Please refer to available tokens.";
                  });
    Click(*Control<wxButton>(window, wxID_OK));
    EXPECT_TRUE(window.IsModal()) << "the dialog stays open";
  });
  EXPECT_EQ(wxID_CANCEL, dialog.DoModal());
  EXPECT_TRUE(shown.Ran());
  EXPECT_TRUE(refused);
  EXPECT_EQ("%PRINTER_NAME% %SESSION_NUM%", dialog.m_format) << "cancel keeps the opener's format";
}

}  // namespace
