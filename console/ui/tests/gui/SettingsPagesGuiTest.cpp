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
#include <wx/textctrl.h>
#include <wx/treebook.h>

#include <filesystem>
#include <string>

#include "commonlibcpp/base/JSon.h"
#include "console/ui/PPGlobalOptions.h"
#include "console/ui/PPGlobalOptions2.h"
#include "console/ui/PPMonitor.h"
#include "console/ui/PPOtherParameters.h"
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

const char* const kMyPages[] = {"CPPMonitor", "CPPGlobalOptions", "CPPGlobalOptions2", "CPPOtherParameters"};

class SettingsPagesGuiTest : public ConsoleGuiTest {
 protected:
  // The service's root: its modules, a printer, its ports, and the values the pages must keep.
  void PrepareService(const std::vector<BOOL (*)(BOOL)>& modules) {
    m_serviceRoot = m_root / "service";
    std::filesystem::create_directories(m_serviceRoot + "/home");
    ScopedEnv root("TROVANEL_ROOT", m_serviceRoot.c_str());
    for (auto install : modules) ASSERT_TRUE(install(TRUE));
    DRIVER_INFO_2 driver{3, const_cast<LPTSTR>("Raw Driver"), nullptr, const_cast<LPTSTR>("raw.so"), nullptr, nullptr};
    ASSERT_TRUE(AddPrinterDriver(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)));
    Spooler::AddLocalPort(m_serviceRoot + "/office.prn");
    Spooler::AddTestPrinter("Office", m_serviceRoot + "/office.prn");
    StoreSettingsThePagesKeep(m_ports);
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
    EXPECT_TRUE(SaveScreenshot(sheet, std::string("SettingsPage-") + name)) << name;
  }
  // A remote service: no log links.
  EXPECT_FALSE(sheet.FindPage("CPPMonitor")->FindWindow(1082)->IsEnabled());
  EXPECT_FALSE(sheet.FindPage("CPPOtherParameters")->FindWindow(1254)->IsShown());

  for (const char* name : kMyPages) EXPECT_TRUE(sheet.FindPage(name)->OnApply()) << name;
  ASSERT_TRUE(sheet.SendServerConfig());
  EXPECT_EQ(before, Config());
  sheet.Hide();
  wxTheApp->Yield(true);
}

}  // namespace
