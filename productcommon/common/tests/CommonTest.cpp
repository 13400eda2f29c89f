/*
 * Covers the small parsers and name tables around ports and printers. Most of it concerns the
 * printers list, a text in which "!" ends a field and "*" separates printers; it is built from
 * TPrinter records and parsed back into an array. A second form of a printer, JSON, is written and
 * read by CPrinterConfig. The lookup tests fix what comes back for codes that have no name.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/common/TrovanelCommon.h"

TEST(TrovanelCommonTest, SplitHostPort) {
  struct Case {
    const char* text;
    const char* host;
    // The default port applies only when there is no colon: "h:" gives an empty port, not 4558.
    // Whatever follows a second colon is dropped, so "a:1:2" gives port 1.
    const char* port;
  } cases[] = {{"printsrv", "printsrv", "4558"}, {"printsrv:9100", "printsrv", "9100"},
               {"a:1:2", "a", "1"}, {"", "", "4558"}, {"h:", "h", ""}};
  for (const Case& c : cases) {
    // Both outputs start with junk, so a case that leaves one unwritten fails.
    CString host = "x", port = "y";
    CTrovanelCommon::SplitHostPort(c.text, "4558", host, port);
    EXPECT_EQ(c.host, host) << c.text;
    EXPECT_EQ(c.port, port) << c.text;
  }
}

TEST(PortConfigTest, PortTypeNames) {
  EXPECT_EQ("TrovanelNull", CPortConfig::GetPortTypeName(0));
  EXPECT_EQ("QorLPD", CPortConfig::GetPortTypeName(21));
  EXPECT_EQ("TrovanelThinMappingDirect", CPortConfig::GetPortTypeName(10));
  EXPECT_EQ("[Unknown port type]", CPortConfig::GetPortTypeName(5));
  EXPECT_EQ("[Unknown port type]", CPortConfig::GetPortTypeName(999));
}

TEST(PrinterConfigTest, ParsePrintersList) {
  CPrinterArray printers;
  // This entry must be gone afterwards: parsing replaces the array's content instead of adding to
  // it.
  printers.Add(TPrinter());
  // The fields are name, comment, location, driver, direct flag, share, default flag, status,
  // jobs, port and network USB flag. An item without a name is skipped, and one that ends early,
  // like P2, keeps empty or zero values for the rest.
  CPrinterConfig::ParsePrintersList(printers, "P1!c!loc!drv!1!share!1!7!-2!LPT1:!1*!skipped*P2!only");
  ASSERT_EQ(2, printers.GetSize());
  const TPrinter& first = printers[0];
  EXPECT_EQ("P1", first.PrinterName);
  EXPECT_EQ("c", first.Comment);
  EXPECT_EQ("loc", first.Location);
  EXPECT_EQ("drv", first.DriverName);
  EXPECT_TRUE(first.IsDirectPrinting);
  EXPECT_EQ("share", first.ShareName);
  EXPECT_TRUE(first.IsDefault);
  EXPECT_EQ(7u, first.Status);
  // The negative count wraps to the unsigned value 4294967294.
  EXPECT_EQ(static_cast<DWORD>(-2), first.Jobs);
  EXPECT_EQ("LPT1:", first.PortName);
  EXPECT_TRUE(first.IsDirectNetUSB);
  const TPrinter& second = printers[1];
  EXPECT_EQ("P2", second.PrinterName);
  EXPECT_EQ("only", second.Comment);
  EXPECT_EQ("", second.PortName);
  EXPECT_FALSE(second.IsDefault);
  EXPECT_EQ(0u, second.Jobs);
  CPrinterConfig::ParsePrintersList(printers, "");
  EXPECT_EQ(0, printers.GetSize());
}

TEST(PrinterConfigTest, JsonFormRoundTrips) {
  CPrinterConfig printer;
  // Set takes jobs before status, while the list text has status before jobs; both are numbers, so
  // swapping them would compile.
  printer.Set("HP 4", "floor 2", "B12", "HP PCL", "share", "TVN001:", 3, 1024, 999, "HP local", TRUE, FALSE, "10.0.0.9");
  CJSon json;
  printer.ToJson(json);
  char* text = JSonPrintUnformatted(json.GetNode());
  EXPECT_STREQ("{\"PrinterName\":\"HP 4\",\"Comment\":\"floor 2\",\"Location\":\"B12\",\"DriverName\":\"HP PCL\","
               "\"PortName\":\"TVN001:\",\"Jobs\":3,\"Status\":1024,\"PortType\":999,\"PortTypeStr\":\"[Unknown port "
               "type]\",\"LocalPrinterName\":\"HP local\",\"IsDirectPrinting\":true,\"IsDirectNetUSB\":false,"
               "\"RemoteHost\":\"10.0.0.9\"}",
               text);
  // The printed text is allocated for the caller, who has to free it.
  free(text);
  CPrinterConfig back;
  back.FromJson(json);
  EXPECT_EQ("HP 4", back.GetPrinterName());
  // The JSON form has no share name, so "share" does not survive the trip.
  EXPECT_EQ("", back.GetShareName());
  EXPECT_EQ(1024u, back.GetStatus());
  EXPECT_TRUE(back.IsDirectPrinting());
  EXPECT_EQ("10.0.0.9", back.GetRemoteHost());
  CPrinterConfig empty;
  // Missing keys read as 0 or an empty string.
  empty.FromJson(CJSon("{}"));
  EXPECT_EQ(0, empty.GetPortType());
  EXPECT_EQ("", empty.GetPrinterName());
}

TEST(TrovanelCommonTest, VCCommandNames) {
  EXPECT_STREQ(CTrovanelCommon::GetVCCommandName(9), "GetVersion");
  EXPECT_STREQ(CTrovanelCommon::GetVCCommandName(134), "WinPrinterWrite");
  EXPECT_STREQ(CTrovanelCommon::GetVCCommandName(53), "RegGetValue");
  EXPECT_STREQ(CTrovanelCommon::GetVCCommandName(0), "NACK");
  // 0xFFFF has an empty name of its own, unlike unassigned codes, which get the placeholder.
  EXPECT_STREQ(CTrovanelCommon::GetVCCommandName(0xFFFF), "");
  for (WORD code : {140, 141, 144, 300, 301, 2}) {
    EXPECT_STREQ(CTrovanelCommon::GetVCCommandName(code), "[Unknown VC command]") << code;
  }
}

TEST(PrinterConfigTest, PrintersListText) {
  TPrinter p;
  p.PrinterName = "P";
  p.Comment = "C";
  p.DriverName = "D";
  p.IsDirectPrinting = TRUE;
  p.ShareName = "S";
  p.IsDefault = TRUE;
  p.Jobs = 2;
  p.PortName = "USB001";
  // The last field is closed by "!" as well; the "*" stands only between printers, not after the
  // last one.
  EXPECT_EQ("P!C!!D!1!S!1!0!2!USB001!0!", TPrinter::ToText(p));
  CPrinterArray two;
  two.Add(p);
  two.Add(p);
  EXPECT_EQ("P!C!!D!1!S!1!0!2!USB001!0!*P!C!!D!1!S!1!0!2!USB001!0!", CPrinterConfig::BuildPrintersList(two));
  EXPECT_EQ("", CPrinterConfig::BuildPrintersList(CPrinterArray()));

  CPrinterArray parsed;
  // In the last item "yes" and "2" both read as false, since a flag needs "1", and the status "x"
  // reads as 0. The closing "*" adds no printer.
  CPrinterConfig::ParsePrintersList(parsed, "P!C!!D!1!S!1!0!2!USB001!0!*!x!*Q!c!l!d!yes!s!2!x!3!!1*");
  ASSERT_EQ(2, parsed.GetSize());
  EXPECT_EQ("USB001", parsed[0].PortName);
  EXPECT_EQ(2u, parsed[0].Jobs);
  EXPECT_FALSE(parsed[1].IsDirectPrinting);
  EXPECT_FALSE(parsed[1].IsDefault);
  EXPECT_EQ(0u, parsed[1].Status);
  EXPECT_TRUE(parsed[1].IsDirectNetUSB);
}

TEST(PrinterConfigTest, NamesCannotAddFieldsOrPrinters) {
  TPrinter p;
  p.PrinterName = "Evil!1!*Injected!x!x!x!1!x!1!0!0!LPT1:!1";
  p.Comment = "a*b";
  p.PortName = "FILE!:";
  CString text = TPrinter::ToText(p);
  // Separators inside a value become "_", which cannot be undone: the parsed port is "FILE_:", not
  // the name it started from.
  EXPECT_EQ("Evil_1__Injected_x_x_x_1_x_1_0_0_LPT1:_1!a_b!!!0!!0!0!0!FILE_:!0!", text);
  CPrinterArray parsed;
  CPrinterConfig::ParsePrintersList(parsed, text);
  ASSERT_EQ(1, parsed.GetSize());
  EXPECT_EQ("FILE_:", parsed[0].PortName);

  // An item with more than eleven fields was not made by this format: it is skipped.
  CPrinterConfig::ParsePrintersList(parsed, "A!!!!0!!0!0!0!LPT1:!0!extra!*B!!!!0!!0!0!0!LPT2:!0!");
  ASSERT_EQ(1, parsed.GetSize());
  EXPECT_EQ("B", parsed[0].PrinterName);
}

TEST(PrinterConfigTest, StatusTextsInTableOrder) {
  EXPECT_EQ("", CPrinterConfig::GetStatusText(0));
  // Offline is bit 0x80 and paused bit 0x01, so the texts follow the table's order, not that of
  // the bits.
  EXPECT_EQ("The printer is offline,The printer is paused", CPrinterConfig::GetStatusText(0x81));
  EXPECT_EQ("", CPrinterConfig::GetStatusText(0x2000000));
  // With all 32 bits set, only the 25 that have a text contribute; the others leave no empty entry
  // between the commas.
  EXPECT_EQ("The printer is busy,The printer door is open,The printer is in an error state,The printer is "
            "initializing,The printer is in an active input/output state,The printer is in a manual feed state,The "
            "printer is out of toner,The printer is not available for printing,The printer is offline,The printer has "
            "run out of memory,The printer's output bin is full,The printer cannot print the current page,Paper is "
            "jammed in the printer,The printer is out of paper,The printer has a paper problem,The printer is "
            "paused,The printer is being deleted,The printer is in power save mode,The printer is printing,The "
            "printer is processing a print job,The printer status is unknown,The printer is low on toner,The printer "
            "has an error that requires the user to do something,The printer is waiting,The printer is warming up",
            CPrinterConfig::GetStatusText(0xFFFFFFFF));
}
