/*
 * Checks the text report that shows each setting's machine value, user value and effective value.
 * The test stores a few values in both hives, splits the report into lines and finds each setting
 * by its position. Settings without a stored value show how absence and defaults are printed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commonlibcpp/base/PathUtils.h"
#include "commonlibcpp/base/Registry.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/settings/Settings.h"
#include "productcommon/settings/SettingsReport.h"

namespace {

// Text after the last CR LF is not returned as a line; the check on start reports it instead. That
// check is an EXPECT because gtest's fatal assertions need a function returning void.
std::vector<std::string> Lines(const CString& report) {
  std::vector<std::string> lines;
  const std::string& text = report.str();
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(text.size(), start) << "every line ends with CR LF";
  return lines;
}

}  // namespace

TEST(SettingsReportTest, MachineUserAndEffectiveValues) {
  TempRoot root;
  const char* thin = "Software\\Brevok\\Trovanel\\TrovanelThin";
  CRegistry machine(HKEY_LOCAL_MACHINE, thin), user(HKEY_CURRENT_USER, thin);
  ASSERT_TRUE(machine.Open(TRUE));
  ASSERT_TRUE(user.Open(TRUE));
  ASSERT_TRUE(machine.SetValue("Reader", 89));
  ASSERT_TRUE(user.SetValue("Reader", 2));
  ASSERT_TRUE(machine.SetValue("BandWidth", DWORD(0xFFFFFFFF)));
  ASSERT_TRUE(user.SetValue("PDFPath", ""));

  std::vector<std::string> lines = Lines(GetSettingsReport());
  // 19 settings of five lines each. This must be an ASSERT: the fixed indexes below would run past
  // the end of a shorter report.
  ASSERT_EQ(95u, lines.size());
  const char* names[] = {"TrovanelUSRDebugMode", "TrovanelClientCompatibility", "BandWidth", "PrintOptions",
                         "ClientOptions", "PrintConfig", "GSPath", "TrovanelUSRStartHidden",
                         "TrovanelUSRStartMinized", "PS2PDFConverter", "PDFClientDrive", "PDFDrive", "PDFPath",
                         "CreateDestFolder", "DefaultPrinter", "DefaultPrinterName", "Print", "Preview", "Reader"};
  for (int i = 0; i < 19; ++i) {
    EXPECT_EQ(std::string(names[i]) + ":", lines[i * 5]);
    EXPECT_EQ(0u, lines[i * 5 + 1].find("HKLM\\Software\\Brevok\\Trovanel\\TrovanelThin\\" + std::string(names[i])));
    EXPECT_EQ(0u, lines[i * 5 + 2].find("HKCU\\Software\\Brevok\\Trovanel\\TrovanelThin\\" + std::string(names[i])));
    EXPECT_EQ(0u, lines[i * 5 + 3].find("SessionValue(" + std::string(names[i]) + "): '"));
    EXPECT_EQ("", lines[i * 5 + 4]);
  }
  std::vector<std::string> reader(lines.begin() + 90, lines.end());
  EXPECT_EQ((std::vector<std::string>{"Reader:", "HKLM\\Software\\Brevok\\Trovanel\\TrovanelThin\\Reader: '89'",
                                      "HKCU\\Software\\Brevok\\Trovanel\\TrovanelThin\\Reader: '2'",
                                      "SessionValue(Reader): '2'", ""}),
            reader);
  // Numbers are printed as signed, so the stored 0xFFFFFFFF appears as -1.
  EXPECT_EQ("HKLM\\Software\\Brevok\\Trovanel\\TrovanelThin\\BandWidth: '-1'", lines[11]);
  EXPECT_EQ("HKCU\\Software\\Brevok\\Trovanel\\TrovanelThin\\BandWidth: '[not defined]'", lines[12]);
  EXPECT_EQ("SessionValue(BandWidth): '-1'", lines[13]);
  EXPECT_EQ("HKLM\\Software\\Brevok\\Trovanel\\TrovanelThin\\PDFPath: '[not defined]'", lines[61]);
  // An empty user value still counts as defined: it prints as '' and becomes the effective value.
  EXPECT_EQ("HKCU\\Software\\Brevok\\Trovanel\\TrovanelThin\\PDFPath: ''", lines[62]);
  EXPECT_EQ("SessionValue(PDFPath): ''", lines[63]);
  // Nothing is stored for GSPath, so the session line shows its default.
  EXPECT_EQ("SessionValue(GSPath): '" + std::string(CombinePath(GetModuleDirectory(), "GS")) + "'", lines[33]);
  EXPECT_EQ("SessionValue(Preview): '1'", lines[88]);
}
