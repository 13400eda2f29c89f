// The settings pages' values without a display: how each reads its section and writes it back.
#include <gtest/gtest.h>

#include "commonlibcpp/base/JSon.h"
#include "console/ui/GlobalOptions2Values.h"
#include "console/ui/GlobalOptionsValues.h"
#include "console/ui/MobileConfigValues.h"
#include "console/ui/MonitorValues.h"
#include "console/ui/OtherParametersValues.h"
#include "console/ui/SvcConfigValues.h"

namespace {

// Every row is split, then joined again from the two parts, so the last column is what one load
// and save makes of the stored text.
TEST(SvcConfigValuesTest, ListenAddressesSplitAndJoinAsTyped) {
  struct Case {
    const char* stored;
    const char* address;
    const char* port;
    const char* saved;
  };
  // Text without a colon is all address: "printhost" gives an empty port and is saved with a colon
  // added, as "printhost:". When both parts are empty the join gives empty text, not ":".
  const Case cases[] = {
      {"0.0.0.0:4558", "0.0.0.0", "4558", "0.0.0.0:4558"},
      {"10.9.8.7:4558", "10.9.8.7", "4558", "10.9.8.7:4558"},  // not offered by the box: kept
      {"printhost", "printhost", "", "printhost:"},
      {":4558", "", "4558", ":4558"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    CString address, port;
    CSvcConfigValues::SplitListenAddress(c.stored, address, port);
    EXPECT_EQ(c.address, address) << c.stored;
    EXPECT_EQ(c.port, port) << c.stored;
    EXPECT_EQ(c.saved, CSvcConfigValues::JoinListenAddress(address, port)) << c.stored;
  }
}

TEST(SvcConfigValuesTest, SavingReplacesOnlyTheMembersTheSectionHolds) {
  CJSon section("{\"TrovanelSvcTVDListenAddr\": \"10.9.8.7:4558\", \"Printers\": [\"Office\", \"Lab\"],"
                " \"TrovanelSvcLPDRedirectPrinter\": \"Gone\", \"TrovanelSvcDebugMode\": false}");
  CSvcConfigValues values;
  values.Load(section);
  EXPECT_EQ("10.9.8.7", values.listenAddress);
  EXPECT_EQ(2, values.printers.GetSize());
  // "Gone" is the stored printer but is not among "Office" and "Lab", so it is offered as an extra
  // entry and the saved choice is not lost.
  ASSERT_EQ(1, values.RedirectPrinterExtras().GetSize());
  EXPECT_EQ("Gone", values.RedirectPrinterExtras()[0]);
  values.listenPort = "4600";
  values.debugMode = TRUE;
  // The section has no member for the log folder, so this value must not show up in the saved
  // text.
  values.logDir = "/var/log/elsewhere";
  values.Save(section);
  // Comparing the whole text also catches a member that was added, dropped or moved, which reading
  // single members would miss.
  EXPECT_EQ("{\"TrovanelSvcTVDListenAddr\":\"10.9.8.7:4600\",\"Printers\":[\"Office\",\"Lab\"],"
            "\"TrovanelSvcLPDRedirectPrinter\":\"Gone\",\"TrovanelSvcDebugMode\":true}",
            section.ToText(TRUE).str());
  // No extra entry is needed when no printer is chosen, nor when the name differs from a listed
  // one only in case: "lab" matches "Lab".
  for (const char* listed : {"", "lab"}) {
    values.redirectPrinter = listed;
    EXPECT_EQ(0, values.RedirectPrinterExtras().GetSize()) << listed;
  }
}

// The arguments depend on the program: the first reader gets /N /T, the second /t, and both get
// the two quoted placeholders. The program's path is quoted only where it contains spaces.
TEST(SvcConfigValuesTest, ReaderCommandLineQuotesAndAddsTheReadersOptions) {
  EXPECT_EQ("\"C:\\Program Files\\Reader\\AcroRd32.exe\" /N /T \"%1\" \"%2\"",
            CSvcConfigValues::ReaderCommandLine("C:\\Program Files\\Reader\\AcroRd32.exe"));
  EXPECT_EQ("C:\\FoxitReader\\Reader.exe /t \"%1\" \"%2\"", CSvcConfigValues::ReaderCommandLine("C:\\FoxitReader\\Reader.exe"));
  // A program that is neither of these readers is returned as it is, with no options or
  // placeholders.
  EXPECT_EQ("/usr/bin/lp", CSvcConfigValues::ReaderCommandLine("/usr/bin/lp"));
}

TEST(GlobalOptionsValuesTest, PrinterNameAndLinkLabelShowTheConsoleTexts) {
  CJSon section("{\"TrovanelUSRDefaultPrinterName\": \"[DefaultSystemPrinter]\", \"Printers\": [\"Office\"],"
                " \"TrovanelUSRSendToLinkTrovanelClientPrinterLabel\": \"\", \"IsRegistered\": false}");
  CGlobalOptionsValues values;
  values.Load(section, 9);
  // The stored marker "[DefaultSystemPrinter]" is turned into the console's text on loading, and
  // an empty link label is replaced by a default one.
  EXPECT_EQ("[Last choosen printer]", values.printerName);
  EXPECT_EQ("Trovanel printing on workstation", values.linkLabel);
  // The console's text is not a name in "Printers", so it has to come from the extras to be
  // selectable at all.
  CStringArray extras = values.PrinterExtras(9);
  ASSERT_EQ(1, extras.GetSize());
  EXPECT_EQ("[Last choosen printer]", extras[0]);
  values.isRegistered = TRUE;
  values.Save(section);
  EXPECT_EQ("[Last choosen printer]", section.GetString("TrovanelUSRDefaultPrinterName"));
  EXPECT_TRUE(section.GetBool("IsRegistered"));
  // A name the server no longer lists stays an entry of its own.
  values.printerName = "Trovanel";
  // The console's text keeps its entry and the unlisted name follows it, which makes two extras
  // beside the listed "Office".
  extras = values.PrinterExtras(9);
  ASSERT_EQ(2, extras.GetSize());
  EXPECT_EQ("Trovanel", extras[1]);
}

TEST(GlobalOptions2ValuesTest, FolderPrintModeAndTimeOutsAsStored) {
  struct FolderCase {
    const char* folder;
    const char* drive;
    const char* path;
  };
  // The drive keeps its colon and the path loses its leading backslash: "C:\Temp\PDF" gives "C:"
  // and "Temp\PDF". A folder without a drive leaves the drive empty.
  for (const FolderCase& c : {FolderCase{"C:\\Temp\\PDF", "C:", "Temp\\PDF"}, FolderCase{"PDF", "", "PDF"},
                              FolderCase{"\\PDF", "", "PDF"}}) {
    CString drive, path;
    CGlobalOptions2Values::SplitStationFolder(c.folder, drive, path);
    EXPECT_EQ(c.drive, drive) << c.folder;
    EXPECT_EQ(c.path, path) << c.folder;
  }
  // Digits are read up to the first other character, so "250ms" is 250 and "ms250", which starts
  // with none, is 0. A number too large stops at 0x7FFFFFFF instead of wrapping round.
  EXPECT_EQ(250u, CGlobalOptions2Values::LeadingNumber("250ms"));
  EXPECT_EQ(0u, CGlobalOptions2Values::LeadingNumber("ms250"));
  EXPECT_EQ(0x7FFFFFFFu, CGlobalOptions2Values::LeadingNumber("99999999999"));

  CJSon section("{\"TrovanelUSRPrintMode\": 7, \"TrovanelUSRStationDrive\": \"\", \"TrovanelUSRStationPDFPath\": \"PDF\","
                " \"TrovanelUSRTempoPrint\": 10}");
  CGlobalOptions2Values values;
  values.Load(section);
  // A stored mode without a button selects none (-1). Button indexes are not the mode numbers:
  // mode 5 is button 3.
  EXPECT_EQ(-1, CGlobalOptions2Values::PrintModeButton(values.printMode));
  EXPECT_EQ(3, CGlobalOptions2Values::PrintModeButton(5));
  // Loading puts a backslash between drive and path even when the drive is empty, so "" and "PDF"
  // show as "\PDF".
  EXPECT_EQ("\\PDF", values.stationFolder);
  values.stationFolder = "C:\\Temp\\PDF";
  values.tempoPrint = "250ms";
  values.Save(section);
  // Saving splits the folder into its two members again and stores the time-out as the number 250,
  // without its unit. Mode 7, which has no button, is written as 0. The four backslashes are one
  // in the value, escaped once for JSON and once for C++.
  EXPECT_EQ("{\"TrovanelUSRPrintMode\":0,\"TrovanelUSRStationDrive\":\"C:\",\"TrovanelUSRStationPDFPath\":\"Temp\\\\PDF\","
            "\"TrovanelUSRTempoPrint\":250}",
            section.ToText(TRUE).str());
}

TEST(GlobalOptions2ValuesTest, CompatibilityLevelEnablesItsControls) {
  struct Case {
    int level;
    BOOL printOptions, destination, bandwidth;
  };
  // The levels do not build on each other: level 3 gains the bandwidth but loses the destination
  // folder that levels 1 and 2 have.
  for (const Case& c : {Case{1, FALSE, TRUE, FALSE}, Case{2, TRUE, TRUE, FALSE}, Case{3, TRUE, FALSE, TRUE}}) {
    EXPECT_EQ(c.printOptions, CGlobalOptions2Values::PrintOptionsEnabled(c.level)) << c.level;
    EXPECT_EQ(c.destination, CGlobalOptions2Values::DestinationFolderEnabled(c.level)) << c.level;
    EXPECT_EQ(c.bandwidth, CGlobalOptions2Values::BandwidthEnabled(c.level)) << c.level;
  }
}

TEST(OtherParametersValuesTest, MissingVersionShowsNotAvailableInTheStoredLanguage) {
  CJSon config("{\"PPOtherParameters\": {\"TrovanelLanguage\": 12}}");
  COtherParametersValues values;
  values.Load(config);
  EXPECT_EQ(12, values.language);
  // There is no "serverVersion" object here, so all three texts fall back to the placeholder, in
  // French for language 12.
  for (const CString& text : {values.serverName, values.version, values.buildDate}) EXPECT_EQ("[Non disponible]", text);
  CJSon english("{\"PPOtherParameters\": {\"TrovanelLanguage\": 65535}, \"serverVersion\": {\"serverName\": \"HOST\","
                " \"version\": \"\", \"buildDate\": \"2026/12/01\"}}");
  // The same object is loaded a second time, so the placeholders of the first load must give way
  // to the new texts. An empty version counts as a missing one.
  values.Load(english);
  EXPECT_EQ("HOST", values.serverName);
  EXPECT_EQ("[Not available]", values.version);
  values.language = 10;
  values.Save(english);
  EXPECT_EQ(10, CJSon(english, "PPOtherParameters").GetInt("TrovanelLanguage"));
  CJSon none("{}");
  // Saving does not create "PPOtherParameters" where the configuration has none.
  values.Save(none);
  EXPECT_EQ("{}", none.ToText(TRUE).str());
}

TEST(MobileConfigValuesTest, ARangeErrorStoresNothing) {
  const char* stored = "{\"TrovanelSvcMobileServerHTTPDListenAddr\": \"10.1.1.1:2880\","
                       " \"TrovanelSvcMobileServerSessionTimeout\": 480,"
                       " \"TrovanelSvcMobileServerUploadMaxFileSizeMB\": 5000}";
  CJSon section(stored);
  CMobileConfigValues values;
  values.Load(section);
  // The stored 5000 is above the limit of 4000 and is shown as "1", not cut down to the nearest
  // allowed value.
  EXPECT_EQ("1", values.uploadMaxMB);
  EXPECT_EQ("10.1.1.1", values.listenAddress);
  struct Case {
    const char* timeout;
    const char* upload;
    const char* message;
    CMobileConfigValues::EField field;
  };
  // The third row has both fields wrong and expects the time-out's error, so that field is checked
  // first. "-5", empty text and a number too long for an integer get the general message; the
  // range message is for integers outside the limits.
  const Case cases[] = {
      {"480", "4001", "Enter an integer between 1 and 4000.", CMobileConfigValues::FieldUploadMax},
      {"480", "0", "Enter an integer between 1 and 4000.", CMobileConfigValues::FieldUploadMax},
      {"1000000", "4001", "Enter an integer between 0 and 999999.", CMobileConfigValues::FieldSessionTimeout},
      {"-5", "10", "Enter a positive integer.", CMobileConfigValues::FieldSessionTimeout},
      {"480", "", "Enter a positive integer.", CMobileConfigValues::FieldUploadMax},
      {"480", "99999999999", "Enter a positive integer.", CMobileConfigValues::FieldUploadMax},
  };
  for (const Case& c : cases) {
    values.sessionTimeout = c.timeout;
    values.uploadMaxMB = c.upload;
    values.trovanelServers = "changed";
    CString message;
    // Set afresh for each row, so a field left over from the row before cannot pass for the one
    // reported now.
    CMobileConfigValues::EField field = CMobileConfigValues::FieldNone;
    EXPECT_FALSE(values.Save(section, message, field)) << c.timeout << " " << c.upload;
    EXPECT_EQ(c.message, message) << c.timeout << " " << c.upload;
    EXPECT_EQ(c.field, field) << c.timeout << " " << c.upload;
    // Nothing may be stored in part: in the row with "-5" the upload limit 10 is valid, yet the
    // section must still hold 5000.
    EXPECT_EQ(CJSon(stored).ToText(TRUE), section.ToText(TRUE));
  }
  // Both values lie on the edge of their range, 0 for the time-out and 4000 for the upload size,
  // and the limits themselves are accepted.
  values.sessionTimeout = "0";
  values.uploadMaxMB = "4000";
  CString message;
  CMobileConfigValues::EField field;
  ASSERT_TRUE(values.Save(section, message, field));
  // The typed texts are stored as JSON numbers. "trovanelServers" still holds "changed" from the
  // loop but is not written, as the section has no such member.
  EXPECT_EQ("{\"TrovanelSvcMobileServerHTTPDListenAddr\":\"10.1.1.1:2880\",\"TrovanelSvcMobileServerSessionTimeout\":0,"
            "\"TrovanelSvcMobileServerUploadMaxFileSizeMB\":4000}",
            section.ToText(TRUE).str());
}

TEST(MonitorValuesTest, LevelLogFolderAndTraceRoundTrip) {
  CJSon section("{\"TrovanelCompressionLevel\": 12, \"TrovanelMonLogDir\": \"/var/log/mon\"}");
  CMonitorValues values;
  values.Load(section);
  EXPECT_EQ(12, values.compressionLevel);
  values.debugMode = TRUE;
  values.Save(section);
  // The debug mode was switched on, but the section has no member for it, so the text comes back
  // unchanged.
  EXPECT_EQ("{\"TrovanelCompressionLevel\":12,\"TrovanelMonLogDir\":\"/var/log/mon\"}", section.ToText(TRUE).str());
}

}  // namespace
