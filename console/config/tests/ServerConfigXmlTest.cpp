// The XML configuration file: exported from one machine's settings and spooler, imported into a
// fresh one, read by a standard XML reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "commonlibcpp/base/Printer.h"
#include "commonlibcpp/base/StoredValue.h"
#include "commonlibcpp/log/tests/CaptureAppender.h"
#include "console/config/ConsoleSettings.h"
#include "console/config/ServerConfigXml.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/SpoolerFixture.h"
#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/ModuleFlags.h"
#include "productcommon/settings/Settings.h"

namespace {

// The tests set up a machine through the fixture, run an export or import, and read the result
// back through the settings and printer classes. m_root stays the first machine's folder, so
// File() still finds the exported file after FreshMachine() has switched to another root.
class ServerConfigXmlTest : public SpoolerFixture {
 protected:
  ServerConfigXmlTest() { m_logger.AddAppender(&m_capture); }
  // m_capture is declared after m_logger and so is destroyed first; taking the appenders off here
  // keeps the logger from holding a pointer to one that is gone.
  ~ServerConfigXmlTest() override { m_logger.SetAppenders({}); }

  // A printer of the product's monitor on a new port with a configuration.
  static CString AddProductPrinter(LPCTSTR name, LPCTSTR driver = "Raw Driver") {
    // ASSERT returns without a value, which a function returning CString cannot do, so EXPECT is
    // used; after a failure the function goes on and still returns the port name.
    CString port;
    EXPECT_TRUE(CPortConfig::AddPort(port, TROVANEL_MONITOR_NAME));
    EXPECT_TRUE(CPortConfig::WriteToRegistry(port, 4, "Direct & fast", TRUE, FALSE, TRUE, "10.0.0.8;10.0.0.9",
                                             "Remote HP", FALSE, 512, FALSE, "ident-1", TRUE));
    EXPECT_TRUE(CPrinterConfig::CreatePrinter(name, "LocalHP", "", port, driver, nullptr, TRUE, FALSE, "Étage 2",
                                              "Comment \"quoted\""))
        << GetLastError();
    return port;
  }

  // Moves the test onto a new, empty machine.
  void FreshMachine() {
    // The new root must exist before SetUp() runs, so that the driver is installed there and not
    // on the first machine.
    m_fresh = std::make_unique<TempRoot>();
    SpoolerFixture::SetUp();  // the driver on the new machine
  }

  // Gives one piece ending in ';' per entry of the access list. A list that cannot be read gives
  // "?", which keeps it apart from one that was read and is empty.
  static std::string Rights(LPCTSTR printerName) {
    CPrinter printer(printerName);
    CStringArray rights;
    // The owner may always read the access list, even one that names nobody.
    if (!printer.OpenPrinter(static_cast<ACCESS_MASK>(READ_CONTROL)) || !printer.GetRights(rights)) return "?";
    std::string text;
    for (INT_PTR i = 0; i < rights.GetSize(); ++i) {
      // An entry without '!' is kept whole, since Find gives -1 and Mid then starts at 0.
      CString entry = rights[i];
      text += entry.Mid(entry.Find('!') + 1).str() + ";";  // without the account name
    }
    return text;
  }

  std::string File() const { return m_root / "export.xml"; }

  CLogger m_logger{"net.brevok.test.xmlconfig", PRIORITY_DEBUG, FALSE};
  CCaptureAppender m_capture{"Capture", PRIORITY_ALL};
  std::unique_ptr<TempRoot> m_fresh;
};

// With a Windows code page as the ANSI code page, the file is still the UTF-8 it declares.
TEST_F(ServerConfigXmlTest, ExportThenImportIntoAFreshMachineReproducesIt) {
  ScopedEnv codePage("TROVANEL_ANSI_CODEPAGE", "WINDOWS-1252");
  ASSERT_TRUE(RegSetHKLMTrovanelSInstalled(TRUE));
  ASSERT_TRUE(RegSetHKLMTrovanelAlertRecipientsList("ops@example.com & \"night\" <shift>"));
  ASSERT_TRUE(RegSetHKLMTrovanelAlertFrom("Service d'impression é"));
  // The same bits go into two settings: the interval is exported unsigned as 4294967295, the
  // window position signed as -1, and both must come back as 0xFFFFFFFF.
  ASSERT_TRUE(RegSetHKLMTrovanelSvcDumpResourcesUsageInterval(0xFFFFFFFFu));
  ASSERT_TRUE(RegSetHKLMTrovanelAdmPosLeft(0xFFFFFFFFu));
  ASSERT_TRUE(RegSetHKLMTrovanelCompressionLevel(9));
  ASSERT_TRUE(RegSetHKLMTrovanelLanguage(12));
  ASSERT_TRUE(RegSetHKLMTrovanelArcDBPwdCrypted("{CRYPTED_VALUE}0011223344556677"));
  ASSERT_TRUE(RegSetHKLMTrovanelUSRPDFPath("C:\\PDF"));
  CString port = AddProductPrinter("Sales");
  ASSERT_TRUE(ExportLocalServerConfigXml(&m_logger, File().c_str(), CStringArray(), CStringArray()));

  std::string text = ReadFileBytes(File());
  EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>")) << text;
  // The é must be the two UTF-8 bytes C3 A9; in Windows-1252 it would be the single byte E9. The
  // apostrophe becomes an entity although the attribute stands in double quotes.
  EXPECT_NE(std::string::npos, text.find("Trovanel_AlertFrom=\"Service d&apos;impression \xC3\xA9\"")) << text;
  EXPECT_NE(std::string::npos,
            text.find("Trovanel_AlertRecipientsList=\"ops@example.com &amp; &quot;night&quot; &lt;shift&gt;\""));
  EXPECT_NE(std::string::npos, text.find("TrovanelSvc_DumpResourcesUsageInterval=\"4294967295\""));
  EXPECT_NE(std::string::npos, text.find("TrovanelAdm_PosLeft=\"-1\""));
  EXPECT_NE(std::string::npos, text.find("TrovanelSRegistered=\"Yes\""));
  EXPECT_NE(std::string::npos, text.find("TrovanelArc_DBPwdCrypted=\"********\""));  // never the stored value
  EXPECT_EQ(std::string::npos, text.find("0011223344556677"));
  EXPECT_NE(std::string::npos, text.find("PortRemoteHostsList=\"10.0.0.8;10.0.0.9\""));
  EXPECT_NE(std::string::npos, text.find("<right SID=\"S-1-5-32-544\" AccessMask=\"000F000C\" />"));
  struct stat status;
  ASSERT_EQ(0, stat(File().c_str(), &status));
  // The mask 0777 drops the file type bits of st_mode; what remains must give read and write to
  // the owner and nothing to group or others.
  EXPECT_EQ(0600u, status.st_mode & 0777);
  // A standard reader accepts the file.
  EXPECT_EQ(0, RunToEnd({"xmllint", "--noout", File()}));

  // The rights have to be read before the switch, while the first machine's spooler is still the
  // current one.
  std::string rightsBefore = Rights("Sales");
  FreshMachine();
  // With a value already there, the check after the import can tell a kept secret from one
  // overwritten by the asterisks in the file.
  ASSERT_TRUE(RegSetHKLMTrovanelArcDBPwdCrypted("{CRYPTED_VALUE}OWN"));
  CString reason;
  ASSERT_TRUE(ImportServerConfigXml(&m_logger, File().c_str(), &reason)) << reason.GetString();

  EXPECT_EQ("ops@example.com & \"night\" <shift>", RegGetHKLMTrovanelAlertRecipientsList());
  EXPECT_EQ("Service d'impression é", RegGetHKLMTrovanelAlertFrom());
  EXPECT_EQ(0xFFFFFFFFu, RegGetHKLMTrovanelSvcDumpResourcesUsageInterval());
  EXPECT_EQ(0xFFFFFFFFu, RegGetHKLMTrovanelAdmPosLeft());
  EXPECT_EQ(9, RegGetHKLMTrovanelCompressionLevel());
  EXPECT_EQ(12, RegGetHKLMTrovanelLanguage());
  EXPECT_EQ("C:\\PDF", RegGetHKLMTrovanelUSRPDFPath());
  EXPECT_EQ("{CRYPTED_VALUE}OWN", RegGetHKLMTrovanelArcDBPwdCrypted());  // the target keeps its own secret
  EXPECT_EQ(1u, CTrovanelCommon::IsTrovanelSInstalled());
  EXPECT_EQ(0u, CTrovanelCommon::IsTrovanelThinInstalled());

  CPrinterConfig printer;
  ASSERT_TRUE(printer.ReadPrinterConfig("Sales")) << GetLastError();
  EXPECT_EQ("Étage 2", printer.GetLocation());
  EXPECT_EQ("Comment \"quoted\"", printer.GetComment());
  EXPECT_EQ("LocalHP", printer.GetLocalPrinterName());
  EXPECT_TRUE(printer.IsDirectPrinting());
  CPortConfig config;
  // The port is looked up by the name the imported printer reports, so the link between the two is
  // checked along with the port's own values.
  ASSERT_TRUE(config.ReadFromRegistry(printer.GetPortName(), TROVANEL_MONITOR_NAME));
  EXPECT_EQ(4, config.GetPortType());
  EXPECT_EQ("Direct & fast", config.GetDescription());
  EXPECT_EQ("10.0.0.8;10.0.0.9", config.GetRemoteHost());
  EXPECT_EQ(512, config.GetMaxBandwidth());
  EXPECT_EQ("ident-1", config.GetDynamicIdentifier());
  EXPECT_TRUE(config.IsCreateSpoolFile());
  EXPECT_EQ(rightsBefore, Rights("Sales"));
}

// An excluded parameter is named with a slash where the attribute has an underscore:
// trovanelsvc/lpdactivated removes TrovanelSvc_LPDActivated, while its neighbour
// TrovanelSvc_TrovanelSHost stays. The ThinRegistered marker is written although it is listed.
TEST_F(ServerConfigXmlTest, ExclusionsMatchWithoutCaseAndMarkersStay) {
  ASSERT_TRUE(RegSetHKLMTrovanelThinInstalled(TRUE));
  ASSERT_TRUE(RegSetHKLMTrovanelSvcLPDActivated(TRUE));
  ASSERT_TRUE(RegSetHKLMTrovanelSvcTrovanelSHost("s-host"));
  AddProductPrinter("Kept");
  AddProductPrinter("Left");
  CStringArray parameters, printers;
  parameters.Add("trovanelsvc/lpdactivated");
  parameters.Add("Trovanel/ThinRegistered");
  printers.Add("LEFT");
  ASSERT_TRUE(ExportLocalServerConfigXml(nullptr, File().c_str(), parameters, printers));
  std::string text = ReadFileBytes(File());
  EXPECT_EQ(std::string::npos, text.find("TrovanelSvc_LPDActivated"));
  EXPECT_NE(std::string::npos, text.find("TrovanelSvc_TrovanelSHost=\"s-host\""));
  EXPECT_NE(std::string::npos, text.find("TrovanelThinRegistered=\"Yes\""));
  EXPECT_NE(std::string::npos, text.find("PrinterName=\"Kept\""));
  EXPECT_EQ(std::string::npos, text.find("PrinterName=\"Left\""));
}

TEST_F(ServerConfigXmlTest, ARightsListReplacesThePrintersAccessList) {
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the import opens it. The three printers have a list with one complete and one maskless
  // entry, an empty list, and no list.
  std::ofstream(File()) << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<TrovanelServerConfig>"
                           "<parameters Trovanel_AlertFrom=\"  padded\t\r\n \" TrovanelDRegistered=\"yes\"/>"
                           "<printers>"
                           "<printer PrinterName=\"Only\" PrinterDriverName=\"Raw Driver\" PortType=\"1\">"
                           "<rights><right SID=\"S-1-5-32-544\" AccessMask=\"000F000C\"/><right SID=\"S-1-1-0\"/>"
                           "</rights></printer>"
                           "<printer PrinterName=\"Closed\" PrinterDriverName=\"Raw Driver\"><rights/></printer>"
                           "<printer PrinterName=\"Default\" PrinterDriverName=\"Raw Driver\"/>"
                           "</printers></TrovanelServerConfig>";
  ASSERT_TRUE(ImportServerConfigXml(&m_logger, File().c_str()));
  EXPECT_EQ("padded", RegGetHKLMTrovanelAlertFrom());  // values are trimmed on reading
  EXPECT_EQ(1u, CTrovanelCommon::IsTrovanelDInstalled());
  std::string only = Rights("Only");
  EXPECT_TRUE(only.starts_with("S-1-5-32-544!") && only.ends_with("!000F000C;")) << only;
  // Each entry ends in ';', so a count of 1 means that the S-1-1-0 entry without an AccessMask
  // granted nothing.
  EXPECT_EQ(1, std::count(only.begin(), only.end(), ';')) << only;
  EXPECT_EQ("", Rights("Closed"));  // an empty list removes every account
  EXPECT_NE(std::string::npos, Rights("Default").find("S-1-1-0!"));  // no list: the spooler's rights
  EXPECT_TRUE(m_capture.Contains("No rights set for 'Default'."));
}

// One failed printer makes the whole import return FALSE, yet the printers after it are still
// created, so FALSE does not mean that the machine is unchanged.
TEST_F(ServerConfigXmlTest, AFailedPrinterIsReportedAndTheNextOnesStillCome) {
  std::ofstream(File()) << "<TrovanelServerConfig><parameters Trovanel_AlertFrom=\"x\"/><printers>"
                           "<printer PrinterName=\"NoDriver\" PrinterDriverName=\"Missing Driver\"/>"
                           "<printer PrinterName=\"Next\" PrinterDriverName=\"Raw Driver\"/>"
                           "</printers></TrovanelServerConfig>";
  CString reason;
  EXPECT_FALSE(ImportServerConfigXml(&m_logger, File().c_str(), &reason));
  EXPECT_TRUE(reason.Find("Unable to create printer 'NoDriver' (") == 0) << reason.GetString();
  EXPECT_EQ(-1, reason.Find("Next"));
  CPrinterConfig next;
  EXPECT_TRUE(next.ReadPrinterConfig("Next"));
  CStringArray ports;
  ASSERT_TRUE(CPortConfig::EnumMonitorPortNames(ports, TROVANEL_MONITOR_NAME));
  // One port belongs to Next and one to NoDriver: the port is added before the printer's creation
  // fails, and is not taken back.
  EXPECT_EQ(2, ports.GetSize());  // the failed printer's port stays
  EXPECT_FALSE(m_capture.Contains("Printer 'NoDriver' created"));
  EXPECT_NE(std::string::npos, m_capture.Texts().back().Find("imported with errors."));
}

TEST_F(ServerConfigXmlTest, AnotherRootImportsNothing) {
  std::ofstream(File()) << "<OtherConfig><parameters Trovanel_AlertFrom=\"x\"/></OtherConfig>";
  CString reason;
  EXPECT_FALSE(ImportServerConfigXml(&m_logger, File().c_str(), &reason));
  EXPECT_NE(-1, reason.Find("its root element is 'OtherConfig', not 'TrovanelServerConfig'")) << reason.GetString();
  CString from;
  // FALSE means that the setting holds no value, so the root was refused before the parameter
  // below it was stored.
  EXPECT_FALSE(RegGetHKLMTrovanelAlertFrom(from));

  EXPECT_FALSE(ImportServerConfigXml(nullptr, (m_root / "missing.xml").c_str(), &reason));
  // The reason still held the previous error; position 0 shows that the new text replaced it
  // instead of being appended.
  EXPECT_EQ(0, reason.Find("Error while reading configuration file : Unable to open '"));
  std::ofstream(File()) << "<TrovanelServerConfig><parameters>";
  EXPECT_FALSE(ImportServerConfigXml(nullptr, File().c_str(), &reason));
}

// The export's asterisks leave the target's secret alone, but readable text in the same attribute
// is taken as a new secret and encrypted before it is stored.
TEST_F(ServerConfigXmlTest, ASecretWrittenInAFileIsStoredEncrypted) {
  CString error;
  // The key comes before the import, which has to encrypt the value, and is needed again to
  // decrypt it below.
  ASSERT_TRUE(CreateStoredValueKey(error)) << error.GetString();
  std::ofstream(File()) << "<TrovanelServerConfig><parameters TrovanelArc_DBPwdCrypted=\"plain-secret\"/>"
                           "</TrovanelServerConfig>";
  ASSERT_TRUE(ImportServerConfigXml(nullptr, File().c_str()));
  CString stored = RegGetHKLMTrovanelArcDBPwdCrypted();
  EXPECT_TRUE(IsCryptedValue(stored)) << stored.GetString();
  CString plain;
  ASSERT_TRUE(DecryptValue(stored, plain));
  EXPECT_EQ("plain-secret", plain);
}

// 4294967295 is the largest 32-bit value and would come out as -1 if it were formatted as signed.
TEST(ServerConfigXmlNumbersTest, WrittenUnsigned) {
  EXPECT_EQ("4294967295", FormatUInt(4294967295u));
  EXPECT_EQ("0", FormatUInt(0));
}

}  // namespace
