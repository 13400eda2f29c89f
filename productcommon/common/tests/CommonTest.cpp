#include <gtest/gtest.h>

#include <cstdlib>

#include "productcommon/common/PortConfig.h"
#include "productcommon/common/PrinterConfig.h"
#include "productcommon/common/TrovanelCommon.h"

TEST(TrovanelCommonTest, SplitHostPort) {
  struct Case {
    const char* text;
    const char* host;
    const char* port;
  } cases[] = {{"printsrv", "printsrv", "4558"}, {"printsrv:9100", "printsrv", "9100"},
               {"a:1:2", "a", "1"}, {"", "", "4558"}, {"h:", "h", ""}};
  for (const Case& c : cases) {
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
  printers.Add(TPrinter());
  CPrinterConfig::ParsePrintersList(printers, "P1!c!loc!drv!1!share!1!7!-2!LPT1:!1*!skipped*P2!only");
  ASSERT_EQ(2, printers.GetSize());
  const TPrinter& first = printers[0];
  EXPECT_EQ("P1", first.PrinterName);
  EXPECT_EQ("c", first.Comment);
  EXPECT_EQ("loc", first.Location);
  EXPECT_EQ("drv", first.DriverName);
  EXPECT_TRUE(first.Flag1);
  EXPECT_EQ("share", first.ShareName);
  EXPECT_TRUE(first.IsDefault);
  EXPECT_EQ(7u, first.Status);
  EXPECT_EQ(static_cast<DWORD>(-2), first.Jobs);
  EXPECT_EQ("LPT1:", first.PortName);
  EXPECT_TRUE(first.Flag2);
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
  printer.Set("HP 4", "floor 2", "B12", "HP PCL", "share", "TVN001:", 3, 1024, 999, "HP local", TRUE, FALSE, "10.0.0.9");
  CJSon json;
  printer.ToJson(json);
  char* text = JSonPrintUnformatted(json.GetNode());
  EXPECT_STREQ("{\"PrinterName\":\"HP 4\",\"Comment\":\"floor 2\",\"Location\":\"B12\",\"DriverName\":\"HP PCL\","
               "\"PortName\":\"TVN001:\",\"Jobs\":3,\"Status\":1024,\"PortType\":999,\"PortTypeStr\":\"[Unknown port "
               "type]\",\"LocalPrinterName\":\"HP local\",\"IsDirectPrinting\":true,\"IsDirectNetUSB\":false,"
               "\"RemoteHost\":\"10.0.0.9\"}",
               text);
  free(text);
  CPrinterConfig back;
  back.FromJson(json);
  EXPECT_EQ("HP 4", back.GetPrinterName());
  EXPECT_EQ("", back.GetShareName());
  EXPECT_EQ(1024u, back.GetStatus());
  EXPECT_TRUE(back.IsDirectPrinting());
  EXPECT_EQ("10.0.0.9", back.GetRemoteHost());
  CPrinterConfig empty;
  empty.FromJson(CJSon("{}"));
  EXPECT_EQ(0, empty.GetPortType());
  EXPECT_EQ("", empty.GetPrinterName());
}

TEST(TrovanelCommonTest, VCCommandNames) {
  EXPECT_STREQ(CTrovanelCommon::GetVCCommandName(9), "GetVersion");
  EXPECT_STREQ(CTrovanelCommon::GetVCCommandName(134), "WinPrinterWrite");
  EXPECT_STREQ(CTrovanelCommon::GetVCCommandName(53), "RegGetValue");
  EXPECT_STREQ(CTrovanelCommon::GetVCCommandName(0), "NACK");
  EXPECT_STREQ(CTrovanelCommon::GetVCCommandName(0xFFFF), "");
  for (WORD code : {140, 141, 144, 300, 301, 2}) {
    EXPECT_STREQ(CTrovanelCommon::GetVCCommandName(code), "[Unknown VC command]") << code;
  }
}

TEST(PrinterConfigTest, PrintersListTextRoundTrips) {
  TPrinter printer;
  printer.PrinterName = "P";
  printer.Comment = "C";
  printer.DriverName = "D";
  printer.Flag1 = TRUE;
  printer.ShareName = "S";
  printer.IsDefault = TRUE;
  printer.Jobs = 2;
  printer.PortName = "USB001";
  EXPECT_EQ(printer.ToText(), "P!C!!D!1!S!1!0!2!USB001!0!");
  CPrinterArray two;
  two.Add(printer);
  two.Add(printer);
  CString text = CPrinterConfig::BuildPrintersList(two);
  EXPECT_EQ(text, "P!C!!D!1!S!1!0!2!USB001!0!*P!C!!D!1!S!1!0!2!USB001!0!");
  CPrinterArray parsed;
  CPrinterConfig::ParsePrintersList(parsed, text);
  ASSERT_EQ(parsed.GetSize(), 2);
  EXPECT_EQ(parsed[1].ToText(), printer.ToText());
  EXPECT_EQ(CPrinterConfig::BuildPrintersList(CPrinterArray()), "");
}
