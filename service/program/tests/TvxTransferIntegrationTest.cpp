// The ".tvx" export of one print service imported into another: two TrovanelSvc processes, each
// under its own TROVANEL_ROOT on its own port, reached only through the service protocol.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/base/JSonNode.h"
#include "console/config/ServerConfigFile.h"
#include "console/config/ServerConfigTransfer.h"
#include "platform/Spooler.h"
#include "platform/tests/ScopedEnv.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"
#include "service/program/tests/support/ServiceProcess.h"

namespace {

// One print service: its root (and home) and its process.
struct Host {
  // Prepare sets this first: Server, Env and InRoot all derive their values from root and ports,
  // which mean nothing before Prepare has run.
  std::string root;
  ServicePorts ports;
  ServiceProcess service;

  std::string Server() const { return "127.0.0.1:" + std::to_string(ports.svc); }
  // These entries replace the variables of the same name that the child would inherit from the
  // test. CUPS_SERVER names port 1 of the loopback address, so the service does not use the CUPS
  // server of the test's own environment.
  std::vector<std::string> Env() const { return {"TROVANEL_ROOT=" + root, "HOME=" + root + "/home", "CUPS_SERVER=127.0.0.1:1"}; }
};

// While it lives, the test's own registry and spooler calls reach the host's root.
class InRoot {
 public:
  // The environment belongs to the whole process, so the last InRoot made decides the root. The
  // tests keep each one in a block of its own and start the services outside those blocks.
  explicit InRoot(const Host& host)
      : m_root("TROVANEL_ROOT", host.root.c_str()), m_home("HOME", (host.root + "/home").c_str()) {}

 private:
  ScopedEnv m_root, m_home;
};

// Two hosts in sibling folders of one temporary root. The order is Prepare, then any further
// settings under InRoot, then Start. The helpers use ASSERT macros, which return only from the
// helper itself, so a test has to wrap the calls in ASSERT_NO_FATAL_FAILURE to stop as well.
class TvxTransferTest : public ::testing::Test {
 protected:
  // The modules that carry ports and printers, a driver, the listen ports and a stored secret of its own.
  void Prepare(Host& host, const char* name, const char* secret) {
    host.root = m_root / name;
    std::filesystem::create_directories(host.root + "/home");
    InRoot in(host);
    ASSERT_TRUE(RegSetHKLMTrovanelThinInstalled(TRUE));
    ASSERT_TRUE(RegSetHKLMTrovanelArchiveInstalled(TRUE));
    ASSERT_TRUE(RegSetHKLMTrovanelArcDBPwdCrypted(secret));
    // Both hosts get the driver under the same name, because the printer created in a names "Raw
    // Driver" and b is to receive that printer.
    DRIVER_INFO_2 driver{3, const_cast<LPTSTR>("Raw Driver"), nullptr, const_cast<LPTSTR>("raw.so"), nullptr, nullptr};
    ASSERT_TRUE(AddPrinterDriver(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)));
    // Has to run while the InRoot above lives, so that the listen addresses land in this host's
    // registry and not in the test's own.
    host.ports = ConfigureServicePorts();
  }
  void Start(Host& host) {
    // Env sends the child to the host's root, but the output file goes under the test process's
    // own TROVANEL_ROOT, since no InRoot is alive here.
    host.service.Start({"-c"}, host.Env());
    ASSERT_TRUE(host.service.WaitForPort(host.ports.svc)) << host.service.Output();
  }
  // The file's "serverConfig" without what differs by nature between two hosts.
  static std::string Settings(const CJSon& file) {
    // Works on a copy, so that the deletions below leave the loaded file whole for the later
    // checks of its printers.
    CJSon config;
    config.CopyFrom(file, "serverConfig");
    JSonDeleteItemFromObject(config.GetNode(), "portsPrinters");
    JSonDeleteItemFromObject(config.GetNode(), "serverVersion");
    return config.ToText(TRUE).str();
  }
  static CJSon Item(const CJSon& list, int index) {
    CJSon item;
    item.CopyFrom(list, index);
    return item;
  }

  TempRoot m_root;
  // Declared after m_root and therefore destroyed before it: both services are stopped while their
  // folders still exist.
  Host m_a, m_b;
};

TEST_F(TvxTransferTest, AnExportImportedIntoAnotherServiceGivesItTheSettingsAndThePrinters) {
  // The two secrets differ from the first digit, so the checks below can tell whether a's secret
  // appeared in the export or replaced the one in b.
  const char* secretA = "{CRYPTED_VALUE}000102030405060708090A0B0C0D0E0F";
  const char* secretB = "{CRYPTED_VALUE}F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF";
  ASSERT_NO_FATAL_FAILURE(Prepare(m_a, "a", secretA));
  ASSERT_NO_FATAL_FAILURE(Prepare(m_b, "b", secretB));
  CString portA, portB;
  {
    InRoot in(m_a);
    ASSERT_TRUE(RegSetHKLMTrovanelCompressionLevel(3));
    // Set to another value in b further down, so the import has to overwrite an existing setting
    // and not just fill a gap.
    ASSERT_TRUE(RegSetHKLMTrovanelAlertSMTPServer("smtp.a.example"));
    ASSERT_TRUE(RegSetHKLMTrovanelUSRTrovanelServers("servers-of-a"));
    ASSERT_TRUE(RegSetHKLMTrovanelLanguage(12));
    ASSERT_TRUE(CPortConfig::AddPort(portA, TROVANEL_MONITOR_NAME));
    // Type 4, "host-a" and 128 are read back at the end from the port that the import made in b.
    ASSERT_TRUE(CPortConfig::WriteToRegistry(portA, 4, "port of a", FALSE, TRUE, FALSE, "host-a", "client printer",
                                             TRUE, 128, FALSE, "", FALSE));
    ASSERT_TRUE(CPrinterConfig::CreatePrinter("Printer of A", "client printer", "", portA, "Raw Driver", "", FALSE,
                                              FALSE, "second floor", "exported"));
  }
  {
    InRoot in(m_b);
    ASSERT_TRUE(RegSetHKLMTrovanelAlertSMTPServer("smtp.b.example"));
    ASSERT_TRUE(CPortConfig::AddPort(portB, TROVANEL_MONITOR_NAME));  // the port name a copy would take
  }
  ASSERT_NO_FATAL_FAILURE(Start(m_a));
  ASSERT_NO_FATAL_FAILURE(Start(m_b));

  std::string exported = m_root / "a.tvx";
  CString result;
  ASSERT_TRUE(ExportServerConfig(nullptr, 0xFFFF, m_a.Server().c_str(), exported.c_str(), FALSE, -1, result))
      << result.GetString();
  CJSon fileA;
  ASSERT_TRUE(CServerConfigFile::Load(exported.c_str(), fileA));
  EXPECT_EQ(1, fileA.GetInt("exportVersion"));
  EXPECT_FALSE(fileA.GetString("exportFrom").IsEmpty());
  EXPECT_EQ(19, fileA.GetString("exportDate").GetLength());
  CJSon printersA(CJSon(CJSon(fileA, "serverConfig"), "portsPrinters"), "printers");
  ASSERT_EQ(1, printersA.GetCount());
  EXPECT_EQ("Printer of A", Item(printersA, 0).GetString("name"));
  // Searches the text of the whole file, not one field, for the first twelve digits of secretA, so
  // the secret would be found under any name.
  EXPECT_EQ(-1, fileA.ToText(FALSE).Find("000102030405")) << "a stored secret left the service";

  ASSERT_TRUE(ImportServerConfig(nullptr, 0xFFFF, m_b.Server().c_str(), exported.c_str(), FALSE, result))
      << result.GetString();
  // The result is read by exporting b in turn, so both sides of the comparison have passed through
  // the same export code.
  std::string again = m_root / "b.tvx";
  ASSERT_TRUE(ExportServerConfig(nullptr, 0xFFFF, m_b.Server().c_str(), again.c_str(), FALSE, -1, result))
      << result.GetString();
  CJSon fileB;
  ASSERT_TRUE(CServerConfigFile::Load(again.c_str(), fileB));
  EXPECT_EQ(Settings(fileA), Settings(fileB));
  // Equality alone would also hold if both exports lacked a setting; these two checks show that
  // the values given to a are really in the file.
  EXPECT_NE(std::string::npos, Settings(fileA).find("\"TrovanelAlertSMTPServer\":\"smtp.a.example\""));
  EXPECT_NE(std::string::npos, Settings(fileA).find("\"TrovanelUSRTrovanelServers\":\"servers-of-a\""));

  CJSon listedB(CJSon(fileB, "serverConfig"), "portsPrinters");
  CJSon printersB(listedB, "printers");
  ASSERT_EQ(1, printersB.GetCount());
  CJSon printer = Item(printersB, 0);
  EXPECT_EQ("Printer of A", printer.GetString("name"));
  EXPECT_EQ("exported", printer.GetString("Comment"));
  EXPECT_EQ("second floor", printer.GetString("Location"));
  CString newPort = printer.GetString("PortName");
  EXPECT_NE(portB, newPort);  // a port of its own, made by the import
  // From here to the end of the test the registry calls read b's root directly, without going
  // through its service.
  InRoot in(m_b);
  EXPECT_EQ(secretB, RegGetHKLMTrovanelArcDBPwdCrypted());  // the target keeps its own secret
  EXPECT_EQ("smtp.a.example", RegGetHKLMTrovanelAlertSMTPServer());
  CPortConfig port;
  ASSERT_TRUE(port.ReadFromRegistry(newPort, TROVANEL_MONITOR_NAME));
  EXPECT_EQ(4, port.GetPortType());
  EXPECT_EQ("host-a", port.GetRemoteHost());
  EXPECT_EQ(128, port.GetMaxBandwidth());
  EXPECT_TRUE(port.IsArchived());
}

TEST_F(TvxTransferTest, AFileOfVersionZeroIsRefusedWithItsMessage) {
  ASSERT_NO_FATAL_FAILURE(Prepare(m_b, "b", "{CRYPTED_VALUE}F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF"));
  ASSERT_NO_FATAL_FAILURE(Start(m_b));
  std::string file = m_root / "old.tvx";
  // The temporary stream is flushed and closed at the end of this statement, so the import finds a
  // complete file.
  std::ofstream(file) << "{\"exportVersion\": 0, \"exportFrom\": \"H\", \"exportDate\": \"D\", \"serverConfig\": {}}";
  CString result;
  EXPECT_FALSE(ImportServerConfig(nullptr, 0xFFFF, m_b.Server().c_str(), file.c_str(), FALSE, result));
  // The message repeats the file's own fields: "D" from exportDate, "H" from exportFrom and 0 from
  // exportVersion.
  EXPECT_EQ("Bad file format for '" + file + "' [ExportDate:D,ExportFrom:H,Version:0]", result.str());
}

}  // namespace
