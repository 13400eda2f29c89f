/*
 * Tests the path from configuration text to records: ReadTextFile loads a file,
 * CLoggerConfigurationReader parses it, and Describe lists the result. A reader keeps its records
 * between calls of Read, so a later text is merged over an earlier one, and the built-in text has
 * to be read first. Whole results are compared with stored listings, single rules with direct
 * checks.
 */
#include "commonlibcpp/log/LoggerConfigurationReader.h"

#include <gtest/gtest.h>

#include "commonlibcpp/log/LogConfiguration.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempRoot.h"

namespace {

const char kFile[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<!-- the program's own file -->\r\n"
    "<logger:configuration>\r\n"
    "  <appender name=\"defaultappender\" class=\"RollingFileAppender\">\r\n"
    "    <priority value=\"debug\"/>\r\n"
    "    <param name=\"File\" value=\"C:\\\\Logs\\\\a.log\"/>\r\n"
    "    <param name=\"NoValue\"/>\r\n"
    "    <layout class=\"PatternLayout\"><param name=\"ConversionPattern\" value=\"%m%n\"/></layout>\r\n"
    "    <layout class=\"SimpleLayout\"/>\r\n"
    "  </appender>\r\n"
    "  <appender name=\"Udp\" class=\"UDPConsoleAppender\"><priority value=\"bogus\"/></appender>\r\n"
    "  <category name=\"a\"><priority value=\"all\"/><appender-ref ref=\"Udp\"/></category>\r\n"
    "  <category name=\"a.b\" additivity=\"FALSE\"><appender-ref ref=\"udp\"/><appender-ref/></category>\r\n"
    "  <category name=\"ROOT\" additivity=\"no\"><priority value=\"Warn\"/><appender-ref ref=\"Udp\"/></category>\r\n"
    "  <root><appender-ref ref=\"DefaultAppender\"/></root>\r\n"
    "</logger:configuration>\r\n";

TEST(LoggerConfigurationReader, MergesFileOverBuiltInText) {
  CLoggerConfigurationReader reader;
  ASSERT_TRUE(reader.Read(g_defaultLogConfiguration)) << reader.GetLastError().GetString();
  ASSERT_TRUE(reader.Read(kFile)) << reader.GetLastError().GetString();
  CString listing;
  reader.Describe(listing);
  EXPECT_EQ(listing.str(), ReadFileBytes(TROVANEL_TESTDATA_DIR "/log/ConfigurationListing.txt"));

  CAppenderConfiguration* appender = reader.FindAppenderConfiguration("DEFAULTAPPENDER");
  ASSERT_NE(appender, nullptr);
  // The file adds one parameter, not two: NoValue has no value attribute and is left out.
  ASSERT_EQ(appender->appenderParams.GetSize(), 2) << "the built-in parameter stays before the file's";
  // The file holds doubled backslashes, and reading turns each pair into one.
  EXPECT_EQ(appender->appenderParams[1].value, "C:\\Logs\\a.log");
  EXPECT_EQ(reader.FindLoggerConfiguration("a.b")->level, PRIORITY_INFO) << "no level from the parent";
  EXPECT_EQ(reader.FindLoggerConfiguration("nothing"), nullptr);
}

struct ReadCase {
  const char* name;
  const char* xml;
  BOOL ok;
  const char* error;
  int loggers;  // records after the built-in text and this one
};

class ReadText : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadText, AfterBuiltInText) {
  const ReadCase& c = GetParam();
  CLoggerConfigurationReader reader;
  ASSERT_TRUE(reader.Read(g_defaultLogConfiguration));
  EXPECT_EQ(reader.Read(c.xml), c.ok);
  EXPECT_EQ(reader.GetLastError(), c.error);
  EXPECT_EQ(reader.GetLoggers().GetSize(), c.loggers);
}

// The built-in text leaves one logger record. Add keeps it and gains x, giving 2; Replace ends
// with the root, x and y, giving 3. NoRoot has already cleared the records when it fails, giving
// 0, whereas TwoRoots and the unreadable texts leave the one record untouched. Inactive ignores
// even its own replace attribute.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadText,
    testing::Values(
        ReadCase{"Inactive", "<c active=\"FALSE\" replace=\"true\"><category name=\"x\"/></c>", TRUE, "", 1},
        ReadCase{"Replace", "<c replace=\"True\"><root/><category name=\"x\"/><category name=\"y\"/></c>", TRUE, "",
                 3},
        ReadCase{"Add", "<c><root/><category name=\"x\"/></c>", TRUE, "", 2},
        ReadCase{"NoRoot", "<c replace=\"true\"><category name=\"x\"/></c>", FALSE,
                 "unable to find root configuration in XML stream", 0},
        ReadCase{"TwoRoots", "<c><root/><root/><category name=\"x\"/></c>", FALSE,
                 "more than one root configuration defined in XML stream", 1},
        ReadCase{"BadXml", "<c><root></x></c>", FALSE, "Load XML file stream:'<root> ... </x>' is not wel-formed.",
                 1},
        ReadCase{"NoXml", "", FALSE, "Load XML file stream:XML open tag not found", 1}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(LoggerConfigurationReader, UdpConsoleConfiguration) {
  // The list mixes stray blanks, an empty entry, an entry with its own level after a colon, and an
  // ampersand, which has to be escaped for the built text to be read back.
  CString xml = BuildUdpConsoleConfiguration(PRIORITY_WARN, "net.brevok.common, a.b:trace ,, c&d", PRIORITY_DEBUG, TRUE);
  CLoggerConfigurationReader reader;
  ASSERT_TRUE(reader.Read(xml)) << reader.GetLastError().GetString();
  CString listing;
  reader.Describe(listing);
  EXPECT_EQ(listing.str(), ReadFileBytes(TROVANEL_TESTDATA_DIR "/log/UdpConsoleListing.txt"));

  CString plain = BuildUdpConsoleConfiguration(PRIORITY_INFO, "", PRIORITY_INFO, FALSE);
  CLoggerConfigurationReader other;
  ASSERT_TRUE(other.Read(plain));
  ASSERT_EQ(other.GetAppenders().GetSize(), 1);
  EXPECT_EQ(other.GetLoggers()[0].appenderRefs.GetSize(), 1);
}

TEST(LogConfigurationFile, ReadTextFileConvertsFromTheAnsiCodePage) {
  TempRoot root;
  std::string big(70000, 'x');
  // With 65536 bytes per block, C3 is the last byte of the first block and A9 the first of the
  // second. Converting the blocks separately would break the character.
  big.replace(65535, 2, "\xC3\xA9");  // a two-byte character across the first read block
  {
    FILE* file = std::fopen((root / "big.xml").c_str(), "wb");
    std::fwrite(big.data(), 1, big.size(), file);
    std::fclose(file);
  }
  CString text = "old";
  ASSERT_TRUE(ReadTextFile((root / "big.xml").c_str(), text));
  EXPECT_EQ(text.str(), big);
  EXPECT_FALSE(ReadTextFile((root / "missing.xml").c_str(), text));
  // A failed read empties the text, so the content of the previous file cannot be taken for this
  // one's.
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_FALSE(ReadTextFile(root.Path().c_str(), text)) << "a folder cannot be read";

  {
    ScopedEnv codePage("TROVANEL_ANSI_CODEPAGE", "WINDOWS-1252");
    FILE* file = std::fopen((root / "ansi.xml").c_str(), "wb");
    std::fputs("caf\xE9", file);
    std::fclose(file);
    EXPECT_TRUE(ReadTextFile((root / "ansi.xml").c_str(), text));
  }
  // Byte E9 is an accented e in Windows-1252 and becomes the two bytes C3 A9 in UTF-8.
  EXPECT_EQ(text, "caf\xC3\xA9");
}

}  // namespace
