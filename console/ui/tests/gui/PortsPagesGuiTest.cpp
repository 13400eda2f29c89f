// The ports and printers page in the server property sheet, and the port, ports options and bandwidth
// dialogs, under the test's X server against a running TrovanelSvc in a root of its own. Each window's
// screenshot is kept in TROVANEL_SCREENSHOT_DIR.
// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>

#include <filesystem>
#include <string>

#include "console/ui/ComboBoxPortType.h"
#include "console/ui/ListCtrlPorts.h"
#include "console/ui/ListCtrlPortsBandwidth.h"
#include "console/ui/ListCtrlPrinters.h"
#include "console/ui/PPPortsPrinters.h"
#include "console/ui/PSTrovanelAdm.h"
#include "console/ui/PortBandwidthSettingsDlg.h"
#include "console/ui/PortConfigDlg.h"
#include "console/ui/PortsOptionsDlg.h"
#include "console/ui/PrinterConfigDlg.h"
#include "platform/Spooler.h"
#include "platform/tests/ScopedEnv.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/common/TrovanelSockZ.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"
#include "service/program/tests/support/ServiceProcess.h"
// Last: it brings Xlib, whose macros (None, Status, Bool) would break the headers above.
#include "console/ui/tests/gui/ConsoleGuiTest.h"

using namespace window_test;

namespace {

// Runs the ports and printers page and its dialogs against a live service and checks both what
// they show and what they leave stored. SetUp writes settings and a driver into a root for the
// service, starts it there, then adds a port of type 21 and the printer "Office" over a socket.
// Tests open a property sheet on that service, or hand a dialog a configuration of their own. The
// dialogs are modal, so a WhenShown handler is armed before the call or click that opens one, and
// stored results are checked after it closes.
class PortsPagesGuiTest : public ConsoleGuiTest {
 protected:
  // A service with the Thin and S modules, one port and one printer on it.
  void SetUp() override {
    // Comes first because the display and the toolkit must be up before a test creates any window.
    ConsoleGuiTest::SetUp();
    m_serviceRoot = m_root / "service";
    std::filesystem::create_directories(m_serviceRoot + "/home");
    {
      // While this variable is set, the settings, driver and ports below go to the root that the
      // service is given at its start. The block's end puts the old value back, so the console
      // does not share the service's settings.
      ScopedEnv root("TROVANEL_ROOT", m_serviceRoot.c_str());
      ASSERT_TRUE(RegSetHKLMTrovanelThinInstalled(TRUE));
      ASSERT_TRUE(RegSetHKLMTrovanelSInstalled(TRUE));
      DRIVER_INFO_2 driver{3, const_cast<LPTSTR>("Raw Driver"), nullptr, const_cast<LPTSTR>("raw.so"), nullptr,
                           nullptr};
      // Level 2 tells the call that the buffer holds a DRIVER_INFO_2; the two must agree.
      ASSERT_TRUE(AddPrinterDriver(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)));
      m_ports = ConfigureServicePorts();
    }
    // The CUPS address points at loopback port 1, which keeps the service away from the machine's
    // default print server.
    m_service.Start({"-c"}, {"TROVANEL_ROOT=" + m_serviceRoot, "HOME=" + m_serviceRoot + "/home",
                             "CUPS_SERVER=127.0.0.1:1"});
    // The process needs time before it listens; connecting without this wait could fail. Its
    // output is printed if the port does not open.
    ASSERT_TRUE(m_service.WaitForPort(m_ports.svc)) << m_service.Output();
    CTrovanelSockZ sock;
    sock.SetTimeout(60);
    ASSERT_TRUE(sock.Connect(Server()));
    // m_port is empty going in and names the new port afterwards; the calls below and the tests
    // rely on it.
    ASSERT_TRUE(sock.AddPort(m_port, nullptr, nullptr));
    ASSERT_TRUE(sock.SetPortConfig(m_port, 21, "Front desk", FALSE, FALSE, FALSE, "lpd1", "", FALSE, 64, FALSE, "", FALSE));
    CString printer = "Office";
    // Added last, because it refers to both the port just configured and the "Raw Driver"
    // registered before the start.
    ASSERT_TRUE(sock.AddPrinter(printer, "", "", m_port, "Raw Driver", "", FALSE, FALSE, "Hall", "First floor"));
    sock.Close();
  }
  CString Server() const { return ("127.0.0.1:" + std::to_string(m_ports.svc)).c_str(); }
  // The host is set before the pages are built, and the sheet is created before its tree is used.
  // The page is found by comparing pointers, so its position in the tree does not matter.
  void OpenSheet(CPSTrovanelAdm& sheet) {
    sheet.SetServerHost(Server());
    sheet.BuildPages();
    ASSERT_TRUE(sheet.Create());
    sheet.Show();
    wxTreebook* book = sheet.GetTreebook();
    for (size_t i = 0; i < book->GetPageCount(); ++i) {
      if (book->GetPage(i) == sheet.FindPage("CPPPortsPrinters")) book->SetSelection(i);
    }
  }
  // The page must exist, because the cast's result is dereferenced at once; call this after
  // OpenSheet.
  CPPPortsPrinters& Page(CPSTrovanelAdm& sheet) {
    return *dynamic_cast<CPPPortsPrinters*>(sheet.FindPage("CPPPortsPrinters"));
  }

  std::string m_serviceRoot;
  ServicePorts m_ports;
  ServiceProcess m_service;
  CString m_port;
};

TEST_F(PortsPagesGuiTest, PageShowsTheServicesPortsAndPrintersAndFollowsTheSelection) {
  CPSTrovanelAdm sheet("", nullptr, 0);
  OpenSheet(sheet);
  ASSERT_NE(nullptr, sheet.FindPage("CPPPortsPrinters"));
  CPPPortsPrinters& page = Page(sheet);
  ASSERT_EQ(1, page.GetPortsList().Cells().GetItemCount());
  EXPECT_EQ(m_port, page.GetPortsList().Cells().GetCellText(0, 0));
  // The port type 21 given in SetUp is listed by its name.
  EXPECT_EQ(CString("QorLPD"), page.GetPortsList().Cells().GetCellText(0, 1));
  ASSERT_EQ(1, page.GetPrintersList().Cells().GetItemCount());
  EXPECT_EQ(CString("Office"), page.GetPrintersList().Cells().GetCellText(0, 0));
  EXPECT_EQ("Add port...", page.FindWindow(1089)->GetLabel().utf8_string());
  // Nothing is selected yet, so this button is disabled; it becomes enabled once a port and a
  // printer are named below.
  EXPECT_FALSE(page.FindWindow(1088)->IsEnabled());
  EXPECT_TRUE(page.FindWindow(1096)->IsShown());  // a loopback address: the console's own host

  // Selects the port and the printer by name, as a user's clicks in the two lists would.
  page.Refresh(FALSE, m_port, "Office");
  EXPECT_TRUE(page.FindWindow(1087)->IsEnabled());
  EXPECT_TRUE(page.FindWindow(1088)->IsEnabled());
  EXPECT_TRUE(page.FindWindow(1100)->IsEnabled());
  EXPECT_EQ(std::vector<std::string>(), NarrowColumns(page));
  CheckedScreenshot(sheet, "PortsPrintersPage");

  // The ports options edit the sheet's configuration; OK marks the page modified for the next Apply.
  EXPECT_FALSE(page.IsModified());
  WhenShown options(IDD_PORTS_OPTIONS, [](wxDialog& window) {
    EXPECT_EQ("Ports options", window.GetTitle().utf8_string());
    CheckedScreenshot(window, "PortsOptionsDlg");
    Click(*window.FindWindow(wxID_OK));
  });
  // The click returns only when the options dialog has closed, so the modified state can be read
  // straight after it. OK alone is enough to set it, with no entry edited.
  Click(*page.FindWindow(1220));
  EXPECT_TRUE(options.Ran());
  EXPECT_TRUE(page.IsModified());
  sheet.Hide();
  wxTheApp->Yield(true);
}

TEST_F(PortsPagesGuiTest, PortDialogAddsAPortAndReadsAnExistingOne) {
  CPSTrovanelAdm sheet("", nullptr, 0);
  OpenSheet(sheet);
  {
    // An empty port name opens the dialog for a new port; the second dialog below gets an existing
    // name and loads that port's values.
    CPortConfigDlg dialog(&sheet, sheet, TRUE, TRUE, "");
    WhenShown shown(IDD_PORT_CONFIG, [](wxDialog& window) {
      EXPECT_EQ("'New port' port properties", window.GetTitle().utf8_string());
      EXPECT_TRUE(window.FindWindow(wxID_OK)->IsEnabled());  // TrovanelThin by default
      EXPECT_FALSE(window.FindWindow(1102)->IsShown());
      // A TrovanelD port of the console's own service: the dynamic hosting group and the clearing of
      // its dynamic hosts.
      auto* type = dynamic_cast<CComboBoxPortType*>(window.FindWindow(1116));
      ASSERT_NE(nullptr, type);
      // Selecting from code sends no event, so the choice event is built and sent by hand; without
      // it the dialog would not show the groups of the new type.
      type->SetSelection(type->FindString("TrovanelD"));
      wxCommandEvent changed(wxEVT_CHOICE, 1116);
      changed.SetEventObject(type);
      type->GetEventHandler()->ProcessEvent(changed);
      EXPECT_TRUE(window.FindWindow(1202)->IsShown());
      EXPECT_TRUE(Control<wxRadioButton>(window, 1105)->GetValue());  // a Windows printer by default
      EXPECT_TRUE(window.FindWindow(1195)->IsShown());
      EXPECT_FALSE(window.FindWindow(wxID_OK)->IsEnabled());  // no host and no printer yet
      CheckedScreenshot(window, "PortConfigDlg-TrovanelD");
      // At most 24 pixels may stay empty under the last visible control, so hidden groups must not
      // keep their room.
      EXPECT_LE(EmptySpaceBelow(window), 24) << window.GetSize().x << "x" << window.GetSize().y;
      // Kept for comparison with the width after the switch back to TrovanelThin, which must be
      // smaller.
      int widthWithGroups = window.GetSize().x;
      type->SetSelection(type->FindString("TrovanelThin"));
      // The same event object serves again: the box already holds the new selection when it is
      // sent.
      type->GetEventHandler()->ProcessEvent(changed);
      EXPECT_TRUE(window.FindWindow(wxID_OK)->IsEnabled());
      Control<wxTextCtrl>(window, 1115)->SetValue("Made in the dialog");
      // Back to a type with fewer groups: the dialog shrinks to what it shows.
      CheckedScreenshot(window, "PortConfigDlg-New");
      EXPECT_LE(EmptySpaceBelow(window), 24) << window.GetSize().x << "x" << window.GetSize().y;
      // Nor is it as wide as the hidden groups' labels and the hosts' format line.
      EXPECT_LT(window.GetSize().x, widthWithGroups);
      Click(*window.FindWindow(wxID_OK));
    });
    ASSERT_EQ(wxID_OK, dialog.ShowModal());
    EXPECT_TRUE(shown.Ran());
    EXPECT_FALSE(dialog.GetPortName().IsEmpty());
    // Asks the service over a connection of its own, so the values checked are those that were
    // stored, not those the dialog still holds. Type 1 is what the TrovanelThin choice becomes.
    CTrovanelSockZ sock;
    CPortConfig config;
    ASSERT_TRUE(sock.Connect(Server()) && sock.GetPortConfig(dialog.GetPortName(), config, TROVANEL_MONITOR_NAME));
    EXPECT_EQ(1, config.PortType);
    EXPECT_EQ(CString("Made in the dialog"), config.Description);
  }
  {
    CPortConfigDlg dialog(&sheet, sheet, TRUE, TRUE, m_port);
    WhenShown shown(IDD_PORT_CONFIG, [](wxDialog& window) {
      auto* type = dynamic_cast<CComboBoxPortType*>(window.FindWindow(1116));
      ASSERT_NE(nullptr, type);
      EXPECT_EQ(21, type->GetSelectedPortType());
      EXPECT_EQ("lpd1", Control<wxTextCtrl>(window, 1102)->GetValue().utf8_string());
      EXPECT_TRUE(window.FindWindow(1103)->IsShown());
      EXPECT_TRUE(window.FindWindow(wxID_OK)->IsEnabled());
      // Unlike a choice's selection, SetValue on a text control sends a change event itself, so
      // the OK button follows without further help.
      Control<wxTextCtrl>(window, 1102)->SetValue("");
      EXPECT_FALSE(window.FindWindow(wxID_OK)->IsEnabled());  // QorLPD needs a host
      CheckedScreenshot(window, "PortConfigDlg-QorLPD");
      EXPECT_LE(EmptySpaceBelow(window), 24) << window.GetSize().x << "x" << window.GetSize().y;
    });
    // The handler presses no button, and the dialog is expected to end as cancelled.
    EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
    EXPECT_TRUE(shown.Ran());
  }
  sheet.Hide();
  wxTheApp->Yield(true);
}

// The first run's printer: the raw port's printer on a Local Port file, listed with the product's
// printers; Edit printer shows its port as that file of a Local Port.
TEST_F(PortsPagesGuiTest, EditPrinterShowsTheFirstRunsFilePort) {
  std::string file = m_serviceRoot + "/var/spool/trovanel/out/file.prn";
  {
    // Writes directly into the running service's root, before the sheet is opened to read it.
    ScopedEnv root("TROVANEL_ROOT", m_serviceRoot.c_str());
    // The port comes first, as the printer names it. The file's path is itself the port's name,
    // under the "Local Port" monitor.
    ASSERT_TRUE(CPortConfig::AddPortForceName(file.c_str(), "Local Port"));
    ASSERT_TRUE(CPrinterConfig::CreatePrinter("Trovanel File", "", "", file.c_str(), "Raw Driver", "", FALSE, FALSE,
                                              "", ""));
    ASSERT_TRUE(RegSetHKLMTrovanelSvcLPDActivated(TRUE));
    ASSERT_TRUE(RegSetHKLMTrovanelSvcLPDRedirectPrinter("Trovanel File"));
  }
  CPSTrovanelAdm sheet("", nullptr, 0);
  OpenSheet(sheet);
  CPPPortsPrinters& page = Page(sheet);
  page.Refresh(TRUE, "", "Trovanel File");
  // "Office" from SetUp and "Trovanel File" from this test.
  ASSERT_EQ(2, page.GetPrintersList().Cells().GetItemCount());
  wxString port;
  // The port's text is copied while the dialog is open, as its controls cannot be relied on after
  // it closes.
  WhenShown shown(IDD_PRINTER_CONFIG, [&port](wxDialog& window) {
    port = Control<wxChoice>(window, IDC_PRINTER_PORT)->GetStringSelection();
    CheckedScreenshot(window, "PrinterConfigDlg-FirstRunPrinter");
  });
  Click(*page.FindWindow(1092));
  EXPECT_TRUE(shown.Ran());
  // The choice shows the port's name followed by its monitor in braces, here a path ending in
  // "file.prn {Local Port}".
  EXPECT_EQ(file + " {Local Port}", port.utf8_string());
  sheet.Hide();
  wxTheApp->Yield(true);
}

TEST_F(PortsPagesGuiTest, BandwidthDialogsEditTheTableAndCancelLeavesIt) {
  CJSon config(R"({"PPMonitor":{"TrovanelPortsBandwidthTable":"Paris=10.0.0.0/8/512;Lyon=192.168.1.0/255.255.255.0/64"}})");
  {
    CPortBandwidthSettingsDlg entry(nullptr, 9);
    entry.m_label = "Nice";
    WhenShown shown(IDD_PORT_BANDWIDTH_SETTINGS, [](wxDialog& window) {
      EXPECT_EQ("Bandwidth settings", window.GetTitle().utf8_string());
      EXPECT_EQ("Label:", window.FindWindow(1227)->GetLabel().utf8_string());
      // The label set beforehand is not enough for OK; a subnet is needed, and typing one enables
      // the button.
      EXPECT_FALSE(window.FindWindow(wxID_OK)->IsEnabled());
      Control<wxTextCtrl>(window, 1229)->SetValue("10.1.0.0");
      EXPECT_TRUE(window.FindWindow(wxID_OK)->IsEnabled());
      Control<wxTextCtrl>(window, 1238)->SetValue("128");
      CheckedScreenshot(window, "PortBandwidthSettingsDlg");
      Click(*window.FindWindow(wxID_OK));
    });
    ASSERT_EQ(wxID_OK, entry.ShowModal());
    EXPECT_EQ(CString("10.1.0.0"), entry.m_subnet);
    // The mask may stay empty: OK accepts the entry without one and gives back an empty text.
    EXPECT_EQ(CString(""), entry.m_mask);
    EXPECT_EQ(128u, entry.m_maxBandwidth);
  }
  {
    CPortsOptionsDlg options(nullptr, 9, config);
    EXPECT_EQ(2, options.GetList().Cells().GetItemCount());
    WhenShown shown(IDD_PORTS_OPTIONS, [](wxDialog& window) {
      EXPECT_FALSE(window.FindWindow(1224)->IsEnabled());
      Click(*window.FindWindow(wxID_CANCEL));
    });
    // The constructor has already filled the list, so a row can be removed before the dialog is
    // shown. The removal touches only the list, and cancelling leaves both entries in the
    // configuration.
    options.GetList().Cells().DeleteItem(0);
    EXPECT_EQ(wxID_CANCEL, options.ShowModal());
    EXPECT_EQ(CString("Paris=10.0.0.0/8/512;Lyon=192.168.1.0/255.255.255.0/64"), CPortsOptionsDlg::ReadTable(config));
  }
  {
    CPortsOptionsDlg options(nullptr, 9, config);
    WhenShown shown(IDD_PORTS_OPTIONS, [](wxDialog& window) { Click(*window.FindWindow(wxID_OK)); });
    // This dialog was filled again from the untouched configuration, so row 0 is Paris once more.
    // OK writes the list back, leaving Lyon alone with its mask still in dotted form.
    options.GetList().Cells().DeleteItem(0);
    EXPECT_EQ(wxID_OK, options.ShowModal());
    EXPECT_EQ(CString("Lyon=192.168.1.0/255.255.255.0/64"), CPortsOptionsDlg::ReadTable(config));
  }
}

}  // namespace
