// The server property sheet's window under the test's X server.
// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "console/config/ConsoleSettings.h"
#include "console/config/ConsoleMessages.h"
#include "console/ui/ListCtrlEx.h"
#include "console/ui/MyPropertyPage.h"
#include "console/ui/PPAbout.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/PropertyPage.h"
#include "productcommon/controls/Hyperlink.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"
#include "platform/tests/CupsServer.h"
#include "service/program/tests/support/ServiceProcess.h"
// Last: it brings Xlib, whose macros (None, Status, Bool) would break the headers above.
#include "console/ui/tests/gui/ConsoleGuiTest.h"

using namespace window_test;

namespace {

using PropertySheetGuiTest = ConsoleGuiTest;

// The sheet of a running print service with these modules.
class ServiceSheetGuiTest : public ConsoleGuiTest {
 protected:
  void Start(std::initializer_list<BOOL (*)(BOOL)> modules) {
    for (auto install : modules) ASSERT_TRUE(install(TRUE));
    m_ports = ConfigureServicePorts();
    // The mobile module's default port may be another test's or program's.
    SetServiceSetting("TrovanelMobileServerHTTPDListenAddr", "127.0.0.1:" + std::to_string(FreePort()));
    m_service.Start({"-c"}, {"CUPS_SERVER=127.0.0.1:1"});
    ASSERT_TRUE(m_service.WaitForPort(m_ports.svc)) << m_service.Output();
    m_sheet = std::make_unique<CPSTrovanelAdm>("", nullptr, 0);
    m_sheet->SetSheetTitle("Trovanel Administrator version 4.7 [test(127.0.0.1)]");
    m_sheet->SetServerHost(("127.0.0.1:" + std::to_string(m_ports.svc)).c_str());
    m_sheet->BuildPages();
    ASSERT_TRUE(m_sheet->GetServerConfig().IsLoaded());
  }
  void TearDown() override {
    if (m_sheet && m_sheet->GetTreebook()) m_sheet->Hide();
    m_sheet.reset();
  }
  // Waits (pumping the toolkit) until the condition holds, at most the hang bound.
  static bool Eventually(const std::function<bool()>& condition) {
    return WaitUntil([&] {
      wxTheApp->Yield(true);
      return condition();
    });
  }
  // How many setServerConfig requests the service has logged.
  int SetRequests() const {
    std::string log = ReadFileBytes(m_root / "var/log/trovanel/TrovanelSvcLogDir/TrovanelSvc.log");
    int count = 0;
    for (size_t at = log.find("command 'setServerConfig'"); at != std::string::npos;
         at = log.find("command 'setServerConfig'", at + 1)) {
      ++count;
    }
    return count;
  }
  // The modal box over the sheet.
  static wxDialog* QuestionBox() {
    for (wxWindow* window : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(window);
      if (dialog && dialog->IsModal() && !dynamic_cast<CPSTrovanelAdm*>(dialog)) return dialog;
    }
    return nullptr;
  }

  ServicePorts m_ports;
  ServiceProcess m_service;
  std::unique_ptr<CPSTrovanelAdm> m_sheet;
};

// A server that is not there: the load fails (its box is answered), the sheet still opens with two pages
// and its Apply sends nothing.
TEST_F(PropertySheetGuiTest, FailedLoadOpensTwoPagesAndCannotApply) {
  CPSTrovanelAdm sheet("", nullptr, 0);
  sheet.SetSheetTitle("Trovanel Administrator version 4.7 [test(127.0.0.1:1)]");
  sheet.SetServerHost("127.0.0.1:1");
  WhenShown box([] { return ShownDialog(); }, [](wxDialog&) {});
  sheet.BuildPages();
  EXPECT_TRUE(box.Ran());
  ASSERT_TRUE(sheet.Create());
  sheet.Show();
  ASSERT_EQ(2u, sheet.GetTreebook()->GetPageCount());
  EXPECT_EQ("Other parameters", sheet.GetTreebook()->GetPageText(0));
  EXPECT_EQ("About", sheet.GetTreebook()->GetPageText(1));
  EXPECT_EQ("Other parameters", sheet.GetPageFrame()->GetCaption());
  auto* apply = dynamic_cast<wxButton*>(sheet.FindWindow(ID_APPLY_NOW));
  ASSERT_NE(nullptr, apply);
  EXPECT_FALSE(apply->IsEnabled());
  EXPECT_EQ(wxString::FromUTF8("Appl&y"), apply->GetLabel());
  EXPECT_EQ(wxString::FromUTF8("&Quit..."), sheet.FindWindow(wxID_OK)->GetLabel());
  auto* version = sheet.FindPage("CPPAbout")->FindWindow(1055);
  ASSERT_NE(nullptr, version);
  EXPECT_EQ("Trovanel Administrator version 4.7.0220", version->GetLabel());
  auto* webSite = dynamic_cast<CHyperlink*>(sheet.FindPage("CPPAbout")->FindWindow(1176));
  auto* contact = dynamic_cast<CHyperlink*>(sheet.FindPage("CPPAbout")->FindWindow(1177));
  ASSERT_TRUE(webSite && contact);
  EXPECT_EQ(CPPAbout::WebSiteTarget(), webSite->GetTarget());
  EXPECT_EQ("Web site: " + CPPAbout::WebSiteTarget(), CString(webSite->GetLabel().utf8_str()));
  EXPECT_EQ(0, contact->GetTarget().Find("mailto:"));
  EXPECT_NE(nullptr, sheet.FindPage("CPPAbout")->FindWindow(1052));
  CheckedScreenshot(sheet, "PropertySheetFailedLoad");
  sheet.Hide();
  wxTheApp->Yield(true);
}

TEST_F(ServiceSheetGuiTest, LoadedSheetShowsItsPagesAndTheAboutPage) {
  // The screenshot's first page shows the Ghostscript folder: an installation's, not the build's.
  ASSERT_TRUE(RegSetHKLMTrovanelUSRGSPath("/opt/trovanel/bin/GS"));
  ASSERT_NO_FATAL_FAILURE(
      Start({RegSetHKLMTrovanelThinInstalled, RegSetHKLMTrovanelSInstalled, RegSetHKLMTrovanelArchiveInstalled}));
  ASSERT_TRUE(m_sheet->Create());
  m_sheet->Show();
  EXPECT_TRUE(m_sheet->FindWindow(ID_APPLY_NOW)->IsEnabled());
  size_t pages = 0;
  for (size_t i = 0; i < m_sheet->GetTreebook()->GetPageCount(); ++i) {
    if (dynamic_cast<CPropertyPage*>(m_sheet->GetTreebook()->GetPage(i))) ++pages;
  }
  EXPECT_EQ(m_sheet->GetPageNames().size(), pages);
  EXPECT_EQ("CPPAbout", m_sheet->GetPageNames().back());
  CheckedScreenshot(*m_sheet, "PropertySheet");
  wxWindow* about = m_sheet->FindPage("CPPAbout");
  m_sheet->GetTreebook()->SetSelection(static_cast<size_t>(m_sheet->GetTreebook()->FindPage(about)));
  EXPECT_EQ("About", m_sheet->GetPageFrame()->GetCaption());
  CheckedScreenshot(*about, "AboutPage");
}

// Made as small as it lets itself be, the sheet still gives every control of every page its minimum size
// (GTK warns of a check box given less), in English and once French's longer texts come.
TEST_F(ServiceSheetGuiTest, EveryPageFitsTheSmallestSheet) {
  ASSERT_NO_FATAL_FAILURE(Start({RegSetHKLMTrovanelThinInstalled, RegSetHKLMTrovanelSInstalled,
                                 RegSetHKLMTrovanelArchiveInstalled, RegSetHKLMTrovanelMobileInstalled,
                                 RegSetHKLMTrovanelDInstalled}));
  ASSERT_TRUE(m_sheet->Create());
  m_sheet->Show();
  wxTreebook* book = m_sheet->GetTreebook();
  for (const char* quit : {"&Quit...", "&Quitter..."}) {
    ASSERT_TRUE(Eventually([&] { return m_sheet->FindWindow(wxID_OK)->GetLabel() == wxString::FromUTF8(quit); }));
    m_sheet->SetSize(m_sheet->GetMinSize());
    for (size_t i = 0; i < book->GetPageCount(); ++i) {
      book->SetSelection(i);
      Settle(*m_sheet);
    }
    EXPECT_EQ(std::vector<std::string>{}, ToolkitWarnings()) << quit;
    ToolkitWarnings().clear();
    ASSERT_TRUE(RegSetHKLMTrovanelLanguage(12));
  }
}

// Linux sets no COMPUTERNAME: a service on the console's own machine, reached by a loopback address, is
// local all the same: its local pages, the printer test and the service's state.
TEST_F(ServiceSheetGuiTest, ALoopbackServiceIsTheOwnMachinesWithoutComputerName) {
  ScopedEnv computer("COMPUTERNAME", nullptr);
  ASSERT_NO_FATAL_FAILURE(Start({RegSetHKLMTrovanelThinInstalled, RegSetHKLMTrovanelSInstalled}));
  ASSERT_TRUE(m_sheet->Create());
  m_sheet->Show();
  wxTreebook* book = m_sheet->GetTreebook();
  std::vector<wxString> titles;
  for (size_t i = 0; i < book->GetPageCount(); ++i) titles.push_back(book->GetPageText(i));
  for (const char* local : {"Printers' rights", "Clients' administration"}) {
    EXPECT_NE(titles.end(), std::find(titles.begin(), titles.end(), wxString::FromUTF8(local))) << local;
  }
  EXPECT_TRUE(m_sheet->FindPage("CPPPortsPrinters")->FindWindow(1096)->IsShown()) << "Printer test";
  EXPECT_NE("TrovanelSvc: unknown state", m_sheet->FindPage("CPPTrovanelSvcConfig")->FindWindow(1158)->GetLabel());
  // Every page's list columns show their titles whole.
  for (size_t i = 0; i < book->GetPageCount(); ++i) {
    book->SetSelection(i);
    Settle(*m_sheet);
    EXPECT_EQ(std::vector<std::string>(), NarrowColumns(*book->GetPage(i))) << book->GetPageText(i).utf8_string();
    if (book->GetPage(i) == m_sheet->FindPage("CPPUsersPrintersRights")) {
      CheckedScreenshot(*m_sheet, "SettingsPage-CPPUsersPrintersRights");
    }
  }
  // The local pages still fit the screen.
  EXPECT_TRUE(wxRect(0, 0, 1024, 768).Contains(m_sheet->GetScreenRect()))
      << m_sheet->GetScreenRect().x << "," << m_sheet->GetScreenRect().y << " " << m_sheet->GetScreenRect().width
      << "x" << m_sheet->GetScreenRect().height;
}

// A refused setServerConfig is shown and the sheet stays modified; Quit then asks, and No ends it as
// cancelled with nothing sent.
TEST_F(ServiceSheetGuiTest, RefusedApplyStaysModifiedAndQuitAsks) {
  ASSERT_NO_FATAL_FAILURE(Start({RegSetHKLMTrovanelArchiveInstalled}));
  ASSERT_TRUE(m_sheet->Create());
  // A page's edit: a new secret, which the service cannot store without its installation key.
  auto* password = dynamic_cast<wxTextCtrl*>(m_sheet->FindPage("CPPArchiveServer")->FindWindow(1154));
  ASSERT_NE(nullptr, password);
  password->SetValue("new password");
  EXPECT_TRUE(m_sheet->IsModified());

  int result = -1;
  wxString shown, question;
  WhenShown sheet([this] { return static_cast<wxDialog*>(m_sheet.get()); }, [&](wxDialog&) {
    WhenShown error([] { return QuestionBox(); }, [&shown](wxDialog& box) {
      shown = dynamic_cast<wxGenericMessageDialog&>(box).GetMessage();
      box.EndModal(wxID_OK);
    });
    Click(*m_sheet->FindWindow(ID_APPLY_NOW));
    ASSERT_TRUE(Eventually([&error] { return error.Ran(); }));
    EXPECT_TRUE(m_sheet->IsModified());
    EXPECT_TRUE(m_sheet->IsShown());

    // Cancel keeps the sheet; No ends it as cancelled.
    WhenShown cancel([] { return QuestionBox(); }, [&question](wxDialog& box) {
      question = dynamic_cast<wxGenericMessageDialog&>(box).GetMessage() + "|" + box.GetTitle();
      box.EndModal(wxID_CANCEL);
    });
    m_sheet->Close();
    ASSERT_TRUE(Eventually([&cancel] { return cancel.Ran(); }));
    EXPECT_TRUE(m_sheet->IsModal());
    WhenShown no([] { return QuestionBox(); }, [](wxDialog& box) { box.EndModal(wxID_NO); });
    Click(*m_sheet->FindWindow(wxID_OK));
  });
  result = m_sheet->ShowModal();
  EXPECT_TRUE(sheet.Ran());
  EXPECT_EQ(wxID_CANCEL, result);
  EXPECT_EQ(0, shown.Find("Unable to set server's configuration to '127.0.0.1:")) << shown;
  EXPECT_EQ("Save changes ?|Confirmation", question);
}

// The language setting relabels the open sheet; a move is stored; Apply sends and leaves the sheet
// unchanged, so Quit closes without a question; after a change Quit's Yes sends and closes.
TEST_F(ServiceSheetGuiTest, LanguagePositionApplyAndQuit) {
  ASSERT_NO_FATAL_FAILURE(Start({RegSetHKLMTrovanelThinInstalled}));
  ASSERT_TRUE(m_sheet->Create());
  m_sheet->Show();
  Settle(*m_sheet);
  ASSERT_TRUE(RegSetHKLMTrovanelLanguage(12));
  EXPECT_TRUE(Eventually([this] { return m_sheet->FindWindow(wxID_OK)->GetLabel() == wxString::FromUTF8("&Quitter..."); }));
  EXPECT_EQ(wxString::FromUTF8("Appli&quer"), m_sheet->FindWindow(ID_APPLY_NOW)->GetLabel());
  CString options = CConsoleMessages::GetConsoleMessageText(12, 0, 73);
  EXPECT_EQ(options.Mid(options.Find("::") + 2), CString(m_sheet->GetPageFrame()->GetCaption().utf8_str()));

  m_sheet->Move(31, 42);
  EXPECT_TRUE(Eventually([] { return RegGetHKCUTrovanelAdmPosLeft() == 31 && RegGetHKCUTrovanelAdmPosTop() == 42; }))
      << RegGetHKCUTrovanelAdmPosLeft() << "," << RegGetHKCUTrovanelAdmPosTop();

  m_sheet->SetModified(TRUE);
  Click(*m_sheet->FindWindow(ID_APPLY_NOW));
  EXPECT_FALSE(m_sheet->IsModified());
  EXPECT_TRUE(Eventually([this] { return SetRequests() == 1; }));

  m_sheet->Hide();
  WhenShown quiet([this] { return static_cast<wxDialog*>(m_sheet.get()); },
                  [this](wxDialog&) { Click(*m_sheet->FindWindow(wxID_OK)); });
  EXPECT_EQ(wxID_OK, m_sheet->ShowModal());

  m_sheet->SetModified(TRUE);
  WhenShown yes([this] { return static_cast<wxDialog*>(m_sheet.get()); }, [this](wxDialog&) {
    WhenShown question([] { return QuestionBox(); }, [](wxDialog& box) { box.EndModal(wxID_YES); });
    Click(*m_sheet->FindWindow(wxID_OK));
  });
  EXPECT_EQ(wxID_OK, m_sheet->ShowModal());
  EXPECT_TRUE(Eventually([this] { return SetRequests() == 2; })) << SetRequests() << " setServerConfig requests";
  EXPECT_FALSE(m_sheet->IsModified());
}

// The page base: Apply without a Save of the page's own clears the page and the sheet; Reload leaves
// them unchanged once the events of the fill have run.
TEST_F(PropertySheetGuiTest, PageBaseClearsTheChangedState) {
  struct CountingPage : CMyPropertyPage {
    CountingPage() : CMyPropertyPage(999) {}
    void Load() override {
      ++loads;
      SetModified(TRUE);
    }
    int loads = 0;
  };
  CPSTrovanelAdm sheet("", nullptr, 0);
  sheet.SetServerHost("127.0.0.1:1");
  ASSERT_TRUE(sheet.Create());
  auto* page = new CountingPage();
  ASSERT_TRUE(page->CreatePage(sheet, sheet.GetTreebook()));
  page->Reload();
  EXPECT_EQ(1, page->loads);
  EXPECT_TRUE(sheet.IsModified());
  wxTheApp->Yield(true);
  EXPECT_FALSE(sheet.IsModified());
  page->SetModified(TRUE);
  EXPECT_TRUE(page->OnApply());
  EXPECT_FALSE(page->IsModified());
  EXPECT_FALSE(sheet.IsModified());
}

}  // namespace
