// The printers of a spooler with a Local Port, a raw TCP port and the queue of a private cupsd:
// their list text and JSON forms, the default printer and the status texts.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/Registry.h"
#include "platform/tests/CupsServer.h"
#include "platform/tests/SpoolerFixture.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/ModuleFlags.h"

namespace {

// Sets up three printers of different kinds: one on a file port, one on a TCP port and the "testq"
// queue of the private server. The tests rely on their order in the list, 0 to 2.
class PrintersIntegrationTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    ASSERT_TRUE(m_cups.Running());
    // Both settings are needed: the variable reaches code that takes its server from the
    // environment, such as child processes, while cupsSetServer acts on the calling thread.
    setenv("CUPS_SERVER", m_cups.Address().c_str(), 1);
    cupsSetServer(m_cups.Address().c_str());
    std::string file = m_root / "local.prn";
    AddLocalPort(file);
    AddTestPrinter("Local", file);
    AddTcpPort("IP_127.0.0.1", "127.0.0.1", static_cast<DWORD>(FreePort()));
    // The name contains '!' and '*' on purpose, since the list text cannot carry them unchanged.
    AddTestPrinter("Net !1! *x", "IP_127.0.0.1");
  }
  // Null puts the default server back, so the address of a stopped server does not stay behind in
  // the process.
  void TearDown() override { cupsSetServer(nullptr); }

  // Appends the private server's address to the command and returns the shell's status, which is 0
  // on success.
  int Admin(const std::string& command) { return std::system((command + " -h " + m_cups.Address()).c_str()); }

  CupsServer m_cups;
};

TEST_F(PrintersIntegrationTest, ListTextAndJsonFormsRoundTrip) {
  ASSERT_EQ(0, std::system(("lpadmin -h " + m_cups.Address() + " -d testq").c_str()));
  EXPECT_EQ("testq", CPrinterConfig::GetDefaultPrinterName()) << "CUPS's default destination";
  EXPECT_EQ("testq", CTrovanelCommon::GetDefaultPrinter());

  CPrinterArray printers;
  CString error;
  ASSERT_TRUE(CPrinterConfig::EnumPrinters(printers, FALSE, &error, PRINTER_ENUM_LOCAL)) << error;
  ASSERT_EQ(3, printers.GetSize());
  EXPECT_EQ("Local", printers[0].PrinterName);
  EXPECT_EQ("Net !1! *x", printers[1].PrinterName);
  EXPECT_EQ("IP_127.0.0.1", printers[1].PortName);
  EXPECT_EQ("testq", printers[2].PrinterName);
  EXPECT_EQ("CUPS:testq", printers[2].PortName);
  EXPECT_EQ("Test queue", printers[2].Comment);
  EXPECT_EQ("Lab", printers[2].Location);
  EXPECT_FALSE(printers[0].IsDefault);
  EXPECT_TRUE(printers[2].IsDefault);

  CString text = CPrinterConfig::GetLocalPrintersList(FALSE);
  // The text from the spooler must equal the text built from the array above, so parsing it can be
  // compared with that array entry by entry.
  EXPECT_EQ(CPrinterConfig::BuildPrintersList(printers), text);
  CPrinterArray parsed;
  CPrinterConfig::ParsePrintersList(parsed, text);
  ASSERT_EQ(3, parsed.GetSize()) << "a name with '!' and '*' stays one printer: " << text;
  // '!' and '*' come back as underscores, which makes this name the one field that does not
  // survive the round trip.
  EXPECT_EQ("Net _1_ _x", parsed[1].PrinterName);
  EXPECT_EQ("IP_127.0.0.1", parsed[1].PortName);
  for (INT_PTR i = 0; i < parsed.GetSize(); ++i) {
    // Entry 1 is the renamed printer checked above; its other fields are compared like those of
    // the rest.
    if (i != 1) {
      EXPECT_EQ(printers[i].PrinterName, parsed[i].PrinterName);
    }
    EXPECT_EQ(printers[i].Comment, parsed[i].Comment);
    EXPECT_EQ(printers[i].DriverName, parsed[i].DriverName);
    EXPECT_EQ(printers[i].PortName, parsed[i].PortName);
    EXPECT_EQ(printers[i].IsDefault, parsed[i].IsDefault);
    EXPECT_EQ(printers[i].Status, parsed[i].Status);
    EXPECT_EQ(printers[i].Jobs, parsed[i].Jobs);

    CPrinterConfig config, back;
    // The port type is deliberately given as PORT_TYPE_NONE. The JSON form must still carry a
    // usable port text, and reading it back must return the same type.
    config.Set(printers[i].PrinterName, printers[i].Comment, printers[i].Location, printers[i].DriverName,
               printers[i].ShareName, printers[i].PortName, printers[i].Jobs, printers[i].Status, PORT_TYPE_NONE, "",
               FALSE, FALSE, "");
    CJSon json;
    config.ToJson(json);
    // Not a port of this system's monitor: named as its own monitor names it.
    EXPECT_NE("[Unknown port type]", json.GetString("PortTypeStr")) << printers[i].PortName;
    EXPECT_NE("", json.GetString("PortTypeStr")) << printers[i].PortName;
    back.FromJson(json);
    EXPECT_EQ(printers[i].PrinterName, back.GetPrinterName());
    EXPECT_EQ(printers[i].PortName, back.GetPortName());
    EXPECT_EQ(printers[i].Status, back.GetStatus());
    EXPECT_EQ(PORT_TYPE_NONE, back.GetPortType());
  }

  // A per-user default printer comes first, whatever the case of its name.
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", &key));
  RegCloseKey(key);
  ASSERT_TRUE(RegSetHKCUDefaultPrinter("LOCAL"));
  // The printers are enumerated again, as the default flag is filled in by the enumeration.
  ASSERT_TRUE(CPrinterConfig::EnumPrinters(printers, FALSE, nullptr, PRINTER_ENUM_LOCAL));
  EXPECT_TRUE(printers[0].IsDefault);
  // The queue is still the default destination of CUPS but loses the flag, so one printer at most
  // is marked of these two.
  EXPECT_FALSE(printers[2].IsDefault);
  EXPECT_TRUE(CPrinterConfig::IsDefaultPrinter("local"));
}

TEST_F(PrintersIntegrationTest, NamesPortsAndStates) {
  EXPECT_EQ("Local|Net !1! *x|testq", CPrinterConfig::GetPrinterNamesText(FALSE, '|', PRINTER_ENUM_LOCAL));
  EXPECT_EQ("", CPrinterConfig::GetPrinterNamesText(FALSE, '|', PRINTER_ENUM_NETWORK));
  CStringArray names;
  // Port names are compared without regard to case: "cups:TESTQ" finds the printer on
  // "CUPS:testq".
  ASSERT_TRUE(CPrinterConfig::EnumPortPrinterNames(names, "cups:TESTQ", PRINTER_ENUM_LOCAL));
  ASSERT_EQ(1, names.GetSize());
  EXPECT_EQ("testq", names[0]);
  EXPECT_TRUE(CPrinterConfig::IsMonitorPrinter("TESTQ", "CUPS Port"));
  EXPECT_FALSE(CPrinterConfig::IsMonitorPrinter("Local", "CUPS Port"));
  // An empty monitor name accepts the printer whatever its monitor is.
  EXPECT_TRUE(CPrinterConfig::IsMonitorPrinter("Local", ""));

  ASSERT_EQ(0, Admin("cupsdisable testq")) << "stop the queue";
  CPrinterArray printers;
  ASSERT_TRUE(CPrinterConfig::EnumPrinters(printers, FALSE, nullptr, PRINTER_ENUM_LOCAL));
  ASSERT_EQ(3, printers.GetSize());
  // A stopped CUPS queue is reported with the spooler's paused status. Status 0 has no text, as
  // the last check shows for an idle printer.
  EXPECT_EQ(static_cast<DWORD>(PRINTER_STATUS_PAUSED), printers[2].Status);
  EXPECT_EQ("The printer is paused", CPrinterConfig::GetStatusText(printers[2].Status));
  EXPECT_EQ("", CPrinterConfig::GetStatusText(printers[0].Status));
}

TEST_F(PrintersIntegrationTest, NoDefaultDestination) {
  // Points this process away from the private server to a port where no CUPS server is expected,
  // replacing what SetUp chose.
  cupsSetServer("127.0.0.1:1");
  setenv("CUPS_SERVER", "127.0.0.1:1", 1);
  EXPECT_EQ("", CPrinterConfig::GetDefaultPrinterName());
  // The two functions report a missing default differently: the first with an empty string, this
  // one with a row of dashes that callers must not take for a printer name.
  EXPECT_EQ("------", CTrovanelCommon::GetDefaultPrinter());
}

}  // namespace
