// The settings pages in the server property sheet under the test's X server, against a running
// TrovanelSvc in a root of its own (so that the console's machine and the administered service can
// differ): each page shown and kept as a screenshot, Apply with no edit gives the service its settings
// back, edits reach it, and a range error keeps the page and sends nothing stale.
// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>

#include <filesystem>
#include <functional>
#include <string>

#include "commonlibcpp/base/JSon.h"
#include "console/ui/PPGlobalOptions.h"
#include "console/ui/PPGlobalOptions2.h"
#include "console/ui/PPMonitor.h"
#include "console/ui/PPOtherParameters.h"
#include "console/ui/PPTrovanelMobileConfig.h"
#include "console/ui/PPTrovanelSvcConfig.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/tests/SettingsPagesFixture.h"
#include "platform/tests/SpoolerFixture.h"
#include "productcommon/common/TrovanelSockZ.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"
// Last: it brings Xlib, whose macros (None, Status, Bool) would break the headers above.
#include "console/ui/tests/gui/ConsoleGuiTest.h"

using namespace window_test;

namespace {

// The spooler fixture's port and printer helpers outside a fixture of their own.
struct Spooler : SpoolerFixture {
  using SpoolerFixture::AddLocalPort;
  using SpoolerFixture::AddTestPrinter;
  void TestBody() override {}
};

const char* const kMyPages[] = {"CPPMonitor", "CPPTrovanelSvcConfig", "CPPGlobalOptions", "CPPGlobalOptions2",
                                "CPPTrovanelMobileConfig", "CPPOtherParameters"};

class SettingsPagesGuiTest : public ConsoleGuiTest {
 protected:
  // The service's root: its modules, a printer, its ports, and the values the pages must keep.
  void PrepareService(const std::vector<BOOL (*)(BOOL)>& modules, const std::function<void()>& more = {}) {
    m_serviceRoot = m_root / "service";
    std::filesystem::create_directories(m_serviceRoot + "/home");
    ScopedEnv root("TROVANEL_ROOT", m_serviceRoot.c_str());
    for (auto install : modules) ASSERT_TRUE(install(TRUE));
    DRIVER_INFO_2 driver{3, const_cast<LPTSTR>("Raw Driver"), nullptr, const_cast<LPTSTR>("raw.so"), nullptr, nullptr};
    ASSERT_TRUE(AddPrinterDriver(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)));
    Spooler::AddLocalPort(m_serviceRoot + "/office.prn");
    Spooler::AddTestPrinter("Office", m_serviceRoot + "/office.prn");
    StoreSettingsThePagesKeep(m_ports);
    if (more) more();
    m_service.Start({"-c"}, {"TROVANEL_ROOT=" + m_serviceRoot, "HOME=" + m_serviceRoot + "/home",
                             "CUPS_SERVER=127.0.0.1:1"});
    ASSERT_TRUE(m_service.WaitForPort(m_ports.svc)) << m_service.Output();
  }
  CString Server() const { return ("127.0.0.1:" + std::to_string(m_ports.svc)).c_str(); }
  std::string Config() {
    CTrovanelSockZ client;
    client.SetTimeout(60);
    CJSon config;
    EXPECT_TRUE(client.Connect(Server()) && client.GetServerConfig(TRUE, config));
    return config.ToText(FALSE).str();
  }
  // A setting of the service's root.
  template <class F>
  auto InService(F read) {
    ScopedEnv root("TROVANEL_ROOT", m_serviceRoot.c_str());
    return read();
  }
  static void ShowPage(CPSTrovanelAdm& sheet, const char* name) {
    wxTreebook* book = sheet.GetTreebook();
    for (size_t i = 0; i < book->GetPageCount(); ++i) {
      if (book->GetPage(i) == sheet.FindPage(name)) book->SetSelection(i);
    }
  }
  // The message box on screen, if any (the sheet is a shown dialog too).
  static wxDialog* ShownMessageBox() {
    for (wxWindow* window : wxTopLevelWindows) {
      auto* box = dynamic_cast<wxMessageDialogBase*>(window);
      if (box && box->IsShown()) return box;
    }
    return nullptr;
  }
  template <class T>
  static T* PageControl(CPSTrovanelAdm& sheet, const char* page, int id) {
    return dynamic_cast<T*>(sheet.FindPage(page)->FindWindow(id));
  }

  std::string m_serviceRoot;
  ServicePorts m_ports;
  ServiceProcess m_service;
};

TEST_F(SettingsPagesGuiTest, EveryPageShownAndApplyWithoutAnEditChangesNothing) {
  PrepareService({RegSetHKLMTrovanelThinInstalled, RegSetHKLMTrovanelSInstalled, RegSetHKLMTrovanelDInstalled,
                  RegSetHKLMTrovanelMobileInstalled});
  std::string before = Config();
  CPSTrovanelAdm sheet("", nullptr, 0);
  sheet.SetServerHost(Server());
  sheet.BuildPages();
  ASSERT_TRUE(sheet.Create());
  sheet.Show();
  for (const char* name : kMyPages) {
    ASSERT_NE(nullptr, sheet.FindPage(name)) << name;
    ShowPage(sheet, name);
    CheckedScreenshot(sheet, std::string("SettingsPage-") + name);
  }
  // What the boxes do not offer stays as it was.
  EXPECT_EQ("192.0.2.7", PageControl<wxComboBox>(sheet, "CPPTrovanelSvcConfig", 1177)->GetValue());
  EXPECT_EQ("Gone Printer", PageControl<wxChoice>(sheet, "CPPTrovanelSvcConfig", 1164)->GetStringSelection());
  // A service on a loopback address is the console's own machine: its log links, and its state read.
  EXPECT_TRUE(sheet.FindPage("CPPTrovanelSvcConfig")->FindWindow(1173)->IsEnabled());
  EXPECT_TRUE(sheet.FindPage("CPPMonitor")->FindWindow(1082)->IsEnabled());
  wxWindow* startStop = sheet.FindPage("CPPTrovanelSvcConfig")->FindWindow(1158);
  EXPECT_NE("TrovanelSvc: unknown state", startStop->GetLabel());
  EXPECT_FALSE(sheet.FindPage("CPPOtherParameters")->FindWindow(1254)->IsShown());

  // Relabelled in French, the monitor's level entries follow, the selection kept.
  // Stored too: the sheet's language timer would otherwise put the stored language back meanwhile.
  ASSERT_TRUE(RegSetHKLMTrovanelLanguage(12));
  sheet.GetServerConfig().SetLanguageId(12);
  sheet.Relocalize(FALSE);
  wxTheApp->Yield(true);
  auto* level = PageControl<wxChoice>(sheet, "CPPMonitor", 1173);
  EXPECT_EQ(wxString::FromUTF8("Niveau de compression par défaut (-1)"), level->GetString(0));
  EXPECT_EQ(0, level->GetSelection());

  for (const char* name : kMyPages) EXPECT_TRUE(sheet.FindPage(name)->OnApply()) << name;
  ASSERT_TRUE(sheet.SendServerConfig());
  EXPECT_EQ(before, Config());
  sheet.Hide();
  wxTheApp->Yield(true);
}

// Relabelled in French and in Spanish, every page is kept as a screenshot and every label fits.
TEST_F(SettingsPagesGuiTest, EveryPageFitsItsTextsInFrenchAndSpanish) {
  PrepareService({RegSetHKLMTrovanelThinInstalled, RegSetHKLMTrovanelSInstalled, RegSetHKLMTrovanelDInstalled,
                  RegSetHKLMTrovanelMobileInstalled, RegSetHKLMTrovanelArchiveInstalled});
  CPSTrovanelAdm sheet("", nullptr, 0);
  sheet.SetServerHost(Server());
  sheet.BuildPages();
  ASSERT_TRUE(sheet.Create());
  sheet.Show();
  const struct {
    WORD language;
    const char* suffix;
  } languages[] = {{12, "fr"}, {10, "es"}};
  for (const auto& l : languages) {
    // Stored too: the sheet's language timer would otherwise put the stored language back meanwhile.
    ASSERT_TRUE(RegSetHKLMTrovanelLanguage(l.language));
    sheet.GetServerConfig().SetLanguageId(l.language);
    sheet.Relocalize(FALSE);
    wxTheApp->Yield(true);
    for (const CString& name : sheet.GetPageNames()) {
      ShowPage(sheet, name);
      CheckedScreenshot(sheet, std::string("SettingsPage-") + name.GetString() + "-" + l.suffix);
    }
  }
  sheet.Hide();
  wxTheApp->Yield(true);
}

TEST_F(SettingsPagesGuiTest, EditsReachTheServiceAndARangeErrorKeepsThePage) {
  // A print mode no button stands for, and a language the language box does not list.
  PrepareService({RegSetHKLMTrovanelThinInstalled, RegSetHKLMTrovanelSInstalled, RegSetHKLMTrovanelDInstalled,
                  RegSetHKLMTrovanelMobileInstalled},
                 [] {
                   ASSERT_TRUE(RegSetHKLMTrovanelUSRPrintMode(7));
                   ASSERT_TRUE(RegSetHKLMTrovanelLanguage(16));
                 });
  CPSTrovanelAdm sheet("", nullptr, 0);
  sheet.SetServerHost(Server());
  sheet.BuildPages();
  ASSERT_TRUE(sheet.Create());
  sheet.Show();
  ShowPage(sheet, "CPPTrovanelMobileConfig");
  CPropertyPage* mobile = sheet.FindPage("CPPTrovanelMobileConfig");
  auto* upload = PageControl<wxTextCtrl>(sheet, "CPPTrovanelMobileConfig", 1305);
  auto* servers = PageControl<wxTextCtrl>(sheet, "CPPTrovanelMobileConfig", 1337);
  servers->SetValue("printhost:4600");
  wxString shown;
  auto answer = [&shown](wxDialog& box) {
    if (auto* message = dynamic_cast<wxMessageDialogBase*>(&box)) shown = message->GetMessage();
  };
  {
    WhenShown box(ShownMessageBox, answer);
    upload->SetValue("4001");
    EXPECT_TRUE(box.Ran());
  }
  EXPECT_EQ("Enter an integer between 1 and 4000.", shown);
  shown.clear();
  {
    WhenShown box(ShownMessageBox, answer);
    EXPECT_FALSE(mobile->OnApply());
  }
  EXPECT_EQ("Enter an integer between 1 and 4000.", shown);
  EXPECT_EQ("4001", upload->GetValue());

  // The service page: an address the box does not offer, typed, is kept as typed.
  auto* address = PageControl<wxComboBox>(sheet, "CPPTrovanelSvcConfig", 1177);
  address->SetValue("10.20.30.40");
  PageControl<wxTextCtrl>(sheet, "CPPTrovanelSvcConfig", 1179)->SetValue("9200");
  PageControl<wxChoice>(sheet, "CPPTrovanelSvcConfig", 1164)->SetStringSelection("Office");
  EXPECT_TRUE(sheet.FindPage("CPPTrovanelSvcConfig")->OnApply());

  for (int mode : {1014, 1015, 1016, 1075, 1017, 1021}) {
    EXPECT_FALSE(PageControl<wxRadioButton>(sheet, "CPPGlobalOptions2", mode)->GetValue()) << mode;
  }
  EXPECT_EQ(wxNOT_FOUND, PageControl<wxChoice>(sheet, "CPPOtherParameters", 1001)->GetSelection());
  for (const char* page : {"CPPGlobalOptions2", "CPPOtherParameters"}) EXPECT_TRUE(sheet.FindPage(page)->OnApply());
  ASSERT_TRUE(sheet.SendServerConfig());
  EXPECT_EQ(0, InService([] { return RegGetHKLMTrovanelUSRPrintMode(); }));
  EXPECT_EQ(16, InService([] { return RegGetHKLMTrovanelLanguage(); }));
  EXPECT_EQ("10.20.30.40:9200", InService([] { return RegGetHKLMTrovanelSvcLPDListenAddr(); }));
  EXPECT_EQ("Office", InService([] { return RegGetHKLMTrovanelSvcLPDRedirectPrinter(); }));
  EXPECT_EQ(250u, InService([] { return RegGetHKLMTrovanelSvcMobileServerUploadMaxFileSizeMB(); }));
  EXPECT_NE("printhost:4600", InService([] { return RegGetHKLMTrovanelSvcMobileServerTrovanelServers(); }));
  sheet.Hide();
  wxTheApp->Yield(true);
}

// The console's own machine has the identification module and no print server; the administered
// service the other way round: the page shows what the service has.
TEST_F(SettingsPagesGuiTest, TheServicePageFollowsTheAdministeredServicesModules) {
  ASSERT_TRUE(RegSetHKLMTrovanelDInstalled(TRUE));
  PrepareService({RegSetHKLMTrovanelSInstalled});
  CPSTrovanelAdm sheet("", nullptr, 0);
  sheet.SetServerHost(Server());
  sheet.BuildPages();
  ASSERT_TRUE(sheet.Create());
  sheet.Show();
  ShowPage(sheet, "CPPTrovanelSvcConfig");
  CPropertyPage* page = sheet.FindPage("CPPTrovanelSvcConfig");
  ASSERT_NE(nullptr, page);
  for (int rawPort : {1166, 1177, 1164, 1201, 1200}) EXPECT_FALSE(page->FindWindow(rawPort)->IsShown()) << rawPort;
  for (int reader : {1181, 1167}) EXPECT_TRUE(page->FindWindow(reader)->IsShown()) << reader;
  CheckedScreenshot(sheet, "SettingsPage-CPPTrovanelSvcConfig-PrintServerOnly");
  sheet.Hide();
  wxTheApp->Yield(true);
}

}  // namespace
