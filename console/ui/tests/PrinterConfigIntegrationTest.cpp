// The printer configuration dialog against a real TrovanelSvc kept in a root of its own (so the
// console's machine knows none of its ports): new and existing printers, renaming, the control rules
// by the service's port types, a failed read that keeps OK off and a failed add that keeps the dialog.
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/defs.h>

#include "console/ui/ComboBoxPortName.h"
#include "console/ui/PrinterConfigDlg.h"
#include "platform/Spooler.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/settings/ModuleFlags.h"
#include "service/program/tests/support/ServiceProcess.h"

namespace {

struct TServicePort {
  int type;
  const char* remotePrinter;
  CString name;
};

class PrinterConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_serviceRoot = m_root / "service";
    std::filesystem::create_directories(m_serviceRoot + "/home");
    {
      ScopedEnv root("TROVANEL_ROOT", m_serviceRoot.c_str());
      ASSERT_TRUE(RegSetHKLMTrovanelThinInstalled(TRUE));
      for (const char* name : {"Raw Driver", "Generic PCL"}) {
        DRIVER_INFO_2 driver{3, const_cast<LPTSTR>(name), nullptr, const_cast<LPTSTR>("raw.so"), nullptr, nullptr};
        ASSERT_TRUE(AddPrinterDriver(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)));
      }
      for (TServicePort& port : m_servicePorts) {
        ASSERT_TRUE(CPortConfig::AddPort(port.name, TROVANEL_MONITOR_NAME));
        ASSERT_TRUE(CPortConfig::WriteToRegistry(port.name, port.type, "", FALSE, FALSE, FALSE, "host1",
                                                 port.remotePrinter, FALSE, 0, FALSE, "", FALSE));
      }
      ASSERT_TRUE(CPrinterConfig::CreatePrinter("Laser", "client laser", "10.0.0.9", m_servicePorts[0].name,
                                                "Raw Driver", "", FALSE, FALSE, "2nd floor", "kept"));
      m_ports = ConfigureServicePorts();
    }
    m_service.Start({"-c"}, {"TROVANEL_ROOT=" + m_serviceRoot, "HOME=" + m_serviceRoot + "/home",
                             "CUPS_SERVER=127.0.0.1:1"});
    ASSERT_TRUE(m_service.WaitForPort(m_ports.svc)) << m_service.Output();
    m_link.connect = [this](CTrovanelSockZ& sock) {
      return sock.Connect(FormatString("127.0.0.1:%d", m_ports.svc).GetString());
    };
    m_link.box = [this](const CString& text, long) {
      m_boxes.push_back(text);
      return static_cast<int>(wxID_OK);
    };
  }
  // The port box's entry of a port record.
  static void SelectPort(CPrinterConfigDlg& dialog, const CString& name) {
    for (INT_PTR i = 0; i < dialog.GetPorts().GetSize(); ++i) {
      if (dialog.GetPorts()[i].PortName == name) dialog.m_portBox.Select(dialog.m_portBox.FindData(i));
    }
  }
  static void SelectDriver(CPrinterConfigDlg& dialog, const char* driver) {
    dialog.m_driverBox.Select(dialog.m_driverBox.FindTextNoCase(driver));
  }
  // The printer as the service's spooler keeps it.
  BOOL ReadPrinter(const char* name, CPrinterConfig& printer) const {
    ScopedEnv root("TROVANEL_ROOT", m_serviceRoot.c_str());
    return printer.ReadPrinterConfig(name);
  }

  TempRoot m_root;
  std::string m_serviceRoot;
  // Types 3 (mapping), 4, 9 (thin direct, with a remote printer: its entry has blanks), 10, 1.
  TServicePort m_servicePorts[5] = {{3, "", ""}, {4, "", ""}, {9, "Front Desk", ""}, {10, "", ""}, {1, "", ""}};
  ServicePorts m_ports;
  ServiceProcess m_service;
  TServerLink m_link;
  std::vector<CString> m_boxes;
};

TEST_F(PrinterConfigTest, NewPrinterNeedsANameADriverAndAPortAndIsAdded) {
  CPrinterConfigDlg dialog(m_link, "");
  EXPECT_EQ("'New printer' printer properties", dialog.GetCaption());
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_EQ(5, dialog.GetPorts().GetSize());
  EXPECT_EQ(2, dialog.m_driverBox.GetCount());
  EXPECT_FALSE(dialog.GetControls().ok);
  dialog.m_printerName = "Desk";
  SelectDriver(dialog, "generic pcl");
  dialog.UpdateControls();
  EXPECT_FALSE(dialog.GetControls().ok);
  // The type-9 port's entry holds blanks before its type; it is still known by its record.
  SelectPort(dialog, m_servicePorts[2].name);
  CString entry;
  ASSERT_TRUE(dialog.m_portBox.GetSelectedText(entry));
  EXPECT_EQ(m_servicePorts[2].name + " Front Desk (host1) {TrovanelThinDirect}", entry);
  dialog.OnPortSelChange();
  EXPECT_EQ(9, dialog.GetSelectedPortType());
  EXPECT_TRUE(dialog.m_directPrinting);
  EXPECT_TRUE(dialog.GetControls().netUsb);
  EXPECT_TRUE(dialog.GetControls().ok);
  ASSERT_TRUE(dialog.OnOK()) << (m_boxes.empty() ? "" : m_boxes.back().GetString());
  CPrinterConfig added;
  ASSERT_TRUE(ReadPrinter("Desk", added));
  EXPECT_EQ(m_servicePorts[2].name, added.GetPortName());
  EXPECT_EQ("Generic PCL", added.GetDriverName());
  EXPECT_TRUE(added.IsDirectPrinting());

  // The same name again: the add fails, its box is shown and the dialog stays.
  CPrinterConfigDlg again(m_link, "");
  again.OnInitDialog();
  again.m_printerName = "Desk";
  SelectDriver(again, "Raw Driver");
  SelectPort(again, m_servicePorts[1].name);
  EXPECT_FALSE(again.OnOK());
  ASSERT_FALSE(m_boxes.empty());
  EXPECT_EQ(0, m_boxes.back().Find("Unable to add printer ("));
}

TEST_F(PrinterConfigTest, ControlsFollowTheServicesPortTypes) {
  struct Case {
    int port;
    BOOL netUsb;  // 1332 ticked
    BOOL localName, direct, netUsbEnabled;
    int label;
  } cases[] = {
      {0, FALSE, TRUE, FALSE, FALSE, 108},  {1, FALSE, FALSE, TRUE, FALSE, 108}, {2, FALSE, FALSE, FALSE, TRUE, 108},
      {2, TRUE, TRUE, FALSE, TRUE, 113},    {3, FALSE, TRUE, FALSE, FALSE, 108}, {4, FALSE, FALSE, FALSE, FALSE, 108},
  };
  CPrinterConfigDlg dialog(m_link, "");
  ASSERT_TRUE(dialog.OnInitDialog());
  dialog.m_printerName = "Any";
  SelectDriver(dialog, "Raw Driver");
  for (const Case& c : cases) {
    SelectPort(dialog, m_servicePorts[c.port].name);
    dialog.m_directNetUSB = c.netUsb;
    dialog.m_localPrinterName = "";
    dialog.UpdateControls();
    const TPrinterControls& states = dialog.GetControls();
    EXPECT_EQ(c.localName, states.localName) << c.port;
    EXPECT_EQ(c.direct, states.direct) << c.port;
    EXPECT_EQ(c.netUsbEnabled, states.netUsb) << c.port;
    EXPECT_EQ(c.label, states.localLabel) << c.port;
    // A required local name must be given.
    EXPECT_EQ(!c.localName, states.ok) << c.port;
    dialog.m_localPrinterName = "lp";
    dialog.UpdateControls();
    EXPECT_TRUE(dialog.GetControls().ok) << c.port;
  }
}

TEST_F(PrinterConfigTest, ExistingPrinterIsReadRenamedAndKeepsWhatTheDialogDoesNotShow) {
  CPrinterConfigDlg dialog(m_link, "Laser");
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_EQ("Laser", dialog.GetFormerPrinterName());
  EXPECT_EQ("client laser", dialog.m_localPrinterName);
  EXPECT_EQ("kept", dialog.m_comment);
  EXPECT_EQ(3, dialog.GetSelectedPortType());
  EXPECT_TRUE(dialog.GetControls().localName);
  EXPECT_TRUE(dialog.GetControls().ok);
  // Another port and back: direct printing returns to its initial state.
  SelectPort(dialog, m_servicePorts[3].name);
  dialog.OnPortSelChange();
  EXPECT_TRUE(dialog.m_directPrinting);
  SelectPort(dialog, m_servicePorts[0].name);
  dialog.OnPortSelChange();
  EXPECT_FALSE(dialog.m_directPrinting);
  dialog.m_printerName = "Laser 2";
  dialog.m_location = "3rd floor";
  ASSERT_TRUE(dialog.OnOK()) << (m_boxes.empty() ? "" : m_boxes.back().GetString());
  CPrinterConfig renamed;
  ASSERT_TRUE(ReadPrinter("Laser 2", renamed));
  EXPECT_EQ("3rd floor", renamed.GetLocation());
  EXPECT_EQ("10.0.0.9", renamed.GetRemoteHost());
  CPrinterConfig old;
  EXPECT_FALSE(ReadPrinter("Laser", old));
}

// A printer on a port of another monitor (the first run's file printer): its port is its entry, so the
// dialog shows it as a Local Port file, OK is possible and an edit keeps the printer on it.
TEST_F(PrinterConfigTest, APrinterOnAFilePortKeepsItsPort) {
  std::string file = m_serviceRoot + "/var/spool/trovanel/out/file.prn";
  {
    ScopedEnv root("TROVANEL_ROOT", m_serviceRoot.c_str());
    ASSERT_TRUE(CPortConfig::AddPortForceName(file.c_str(), "Local Port"));
    ASSERT_TRUE(CPrinterConfig::CreatePrinter("File", "", "", file.c_str(), "Raw Driver", "", FALSE, FALSE, "", ""));
  }
  CPrinterConfigDlg dialog(m_link, "File");
  ASSERT_TRUE(dialog.OnInitDialog());
  CString entry;
  ASSERT_TRUE(dialog.m_portBox.GetSelectedText(entry));
  // Named as its monitor names it, as the Ports / Printers page shows it.
  EXPECT_EQ(CString(file.c_str()) + " {Local Port}", entry);
  EXPECT_EQ(999, dialog.GetSelectedPortType());
  EXPECT_FALSE(dialog.GetControls().localName);
  EXPECT_TRUE(dialog.GetControls().ok);
  dialog.m_comment = "jobs in a file";
  ASSERT_TRUE(dialog.OnOK()) << (m_boxes.empty() ? "" : m_boxes.back().GetString());
  CPrinterConfig edited;
  ASSERT_TRUE(ReadPrinter("File", edited));
  EXPECT_EQ(CString(file.c_str()), edited.GetPortName());
  EXPECT_EQ("jobs in a file", edited.GetComment());
}

TEST_F(PrinterConfigTest, APrinterThatCannotBeReadCannotBeSent) {
  CPrinterConfigDlg dialog(m_link, "Missing");
  ASSERT_TRUE(dialog.OnInitDialog());
  ASSERT_EQ(1u, m_boxes.size());
  EXPECT_EQ(0, m_boxes[0].Find("Unable to read printer config ("));
  EXPECT_TRUE(dialog.IsReadFailed());
  dialog.m_printerName = "Missing";
  dialog.m_localPrinterName = "lp";
  dialog.UpdateControls();
  EXPECT_FALSE(dialog.GetControls().ok);
  EXPECT_FALSE(dialog.OnOK());
  CPrinterConfig none;
  EXPECT_FALSE(ReadPrinter("Missing", none));

  // An existing printer whose connection failed: the same.
  TServerLink down = m_link;
  down.connect = [](CTrovanelSockZ&) { return FALSE; };
  CPrinterConfigDlg unread(down, "Laser");
  unread.OnInitDialog();
  EXPECT_TRUE(unread.IsReadFailed());
  unread.m_localPrinterName = "x";
  unread.UpdateControls();
  EXPECT_FALSE(unread.GetControls().ok);
}

}  // namespace
