/*
 * Checks static helpers of CTrovanelCommon that turn formats, numbers, wildcards and registry
 * entries into names and texts. The name and text cases are plain calls with literal arguments.
 * The cases that read or write registry keys construct a TempRoot first, and the machine store
 * they use lies below that root. The driver mapping cases save a table, load it again and also
 * look at a store that cannot be opened.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/Registry.h"
#include "platform/WinError.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/SettingDefaults.h"

namespace {

TEST(PrinterNamesTest, ExpandsTheVariablesInTableOrder) {
  // The last row shows that each variable is replaced in one pass, one after another. The printer
  // name brings in "%PRINTER_NAME% %USER_NAME%": the first stays, as its pass is over, while the
  // second becomes "jo" in a later pass. Moving the user name ahead of the printer name would
  // change that result. The third row shows that variable names are case-sensitive.
  const struct {
    const char* format;
    const char* printer;
    const char* expected;
  } cases[] = {
      {"Trovanel-%PRINTER_NAME% (on %TROVANELS_SERVER%) in session %SESSION_NUM%", "HP",
       "Trovanel-HP (on SRV1) in session 3"},
      {"%REMOTE_NAME%/%USER_NAME%/%PRINTER_NAME%%PRINTER_NAME%", "HP", "SRV1/jo/HPHP"},
      {"%printer_name%", "HP", "%printer_name%"},
      {"%PRINTER_NAME%", "P %PRINTER_NAME% %USER_NAME%", "P %PRINTER_NAME% jo"},  // later rows apply again
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, CTrovanelCommon::ExpandPrinterNameVariables(c.format, c.printer, "SRV1", "3", "jo"))
        << c.format;
  }
  // The default format for FALSE gives the same text as the first row above, while the one for
  // TRUE is the bare printer name variable.
  EXPECT_EQ("Trovanel-HP (on SRV1) in session 3",
            CTrovanelCommon::ExpandPrinterNameVariables(GetDefaultAutoCreatedPrinterNameFormat(FALSE), "HP", "SRV1",
                                                        "3", "jo"));
  EXPECT_EQ("%PRINTER_NAME%", GetDefaultAutoCreatedPrinterNameFormat(TRUE));
}

TEST(PrinterNamesTest, ModeAndReaderTexts) {
  // The first argument selects the language: 9 gives English texts and 12 French ones. A number
  // without a text is not an error but is put into an "Unknown ..." message, negative numbers
  // included.
  EXPECT_EQ("Printing to...", CTrovanelCommon::GetPrintModeText(9, 5));
  EXPECT_EQ("Enregistrer sous...", CTrovanelCommon::GetPrintModeText(12, 3));
  EXPECT_EQ("Unknown printing mode 6", CTrovanelCommon::GetPrintModeText(9, 6));
  EXPECT_EQ("Preview", CTrovanelCommon::GetPreviewModeText(9, 1));
  EXPECT_EQ("Unknown preview mode -1", CTrovanelCommon::GetPreviewModeText(9, -1));
  EXPECT_EQ("PDF Auto.", CTrovanelCommon::GetReaderName(9, 89));
  EXPECT_EQ("<Specific>", CTrovanelCommon::GetReaderName(9, 99));
  EXPECT_EQ("Unknown reader 3", CTrovanelCommon::GetReaderName(9, 3));

  CString path, error;
  // Reader 99 has a display name but no path. The call returns FALSE and still fills both outputs,
  // so path then holds a bracketed note and not a file name.
  EXPECT_FALSE(CTrovanelCommon::GetReaderPath(9, 99, path, error));
  EXPECT_EQ("Unrecognized reader '99'", error);
  EXPECT_EQ("[Reader not defined 99]", path);
}

TEST(PrinterNamesTest, ReaderOfPdfFilesFromClassesRoot) {
  TempRoot root;
  CString path, error;
  // No .pdf class has been written yet, and the call still returns TRUE. The return value alone
  // therefore does not tell that a reader was found.
  EXPECT_TRUE(CTrovanelCommon::GetReaderPath(9, 89, path, error)) << "the lookup reports its own failure";
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CLASSES_ROOT, ".pdf", &key));
  // The size counts the terminating null: seven characters of "PdfFile" plus one. This default
  // value names the class whose Shell\Open\Command key is read next.
  RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>("PdfFile"), 8);
  RegCloseKey(key);
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CLASSES_ROOT, "PdfFile\\Shell\\Open\\Command", &key));
  const char command[] = "/usr/bin/reader \"%1\"";
  RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(command), sizeof(command));
  RegCloseKey(key);
  EXPECT_TRUE(CTrovanelCommon::GetReaderPath(9, 89, path, error));
  // The quoted "%1" argument is cut off, leaving the program's path alone.
  EXPECT_EQ("/usr/bin/reader", path);
}

TEST(PrinterNamesTest, ValidNamesAndWildcards) {
  EXPECT_EQ("HP LaserJet #2 (floor-1) ~{x}", CTrovanelCommon::MakeValidName("HP LaserJet #2 (floor-1) ~{x}"));
  // Replacement works per character, not per byte: the degree sign and the accented e take two
  // bytes each in UTF-8 but give one underscore each.
  EXPECT_EQ("a_b_c_e__", CTrovanelCommon::MakeValidName("a°b,cée!*"));
  EXPECT_FALSE(CTrovanelCommon::IsValidNameChar('!'));
  EXPECT_TRUE(CTrovanelCommon::IsValidNameChar(' '));
  // A star counts as a wildcard at the start or end of a pattern; in the middle it is an ordinary
  // character, so "H*P" matches itself but not "HxP". "**" matches even empty text, and a pattern
  // longer than the text, such as "*LaserJet Pro" against "Jet", fails cleanly.
  const struct {
    const char* pattern;
    const char* text;
    BOOL ignoreCase;
    BOOL match;
  } cases[] = {
      {"*Laser*", "HP LaserJet", FALSE, TRUE}, {"*jet", "HP LaserJet", FALSE, FALSE},
      {"*jet", "HP LaserJet", TRUE, TRUE},     {"HP*", "HP LaserJet", FALSE, TRUE},
      {"hp*", "HP LaserJet", FALSE, FALSE},    {"*", "anything", FALSE, TRUE},
      {"**", "", FALSE, TRUE},                 {"H*P", "H*P", FALSE, TRUE},
      {"H*P", "HxP", FALSE, FALSE},            {"*LaserJet Pro", "Jet", FALSE, FALSE},
      {"HP LaserJet*", "HP", FALSE, FALSE},    {"", "", FALSE, TRUE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.match, CTrovanelCommon::MatchWildcard(c.pattern, c.text, c.ignoreCase)) << c.pattern << " " << c.text;
  }
  CStringArray patterns;
  patterns.Add("Canon*");
  patterns.Add("*Laser*");
  // One matching pattern is enough: "Canon*" fails here and "*Laser*" decides.
  EXPECT_TRUE(CTrovanelCommon::MatchAnyWildcard(patterns, "HP LaserJet", FALSE));
  EXPECT_FALSE(CTrovanelCommon::MatchAnyWildcard(patterns, "Epson", FALSE));
}

TEST(PrinterNamesTest, DriverMappingsRoundTripAndLoadAtMost200) {
  TempRoot root;
  CString error;
  CTrovanelCommon::CDriverMappings none;
  EXPECT_TRUE(none.Load(error)) << "a missing key holds no mappings";
  EXPECT_EQ(0, none.GetSize());

  CTrovanelCommon::CDriverMappings saved;
  // 250 entries go past the 200 that a load returns. The index in each text shows which ones were
  // kept: 000 to 199, in their saved order.
  for (int i = 0; i < 250; ++i) {
    CTrovanelCommon::CDriverMapping mapping;
    mapping.Source.Format("Client driver %03d", i);
    mapping.Substitute.Format("Server driver %03d", i);
    saved.Add(mapping);
  }
  ASSERT_TRUE(saved.Save(error)) << error;
  CTrovanelCommon::CDriverMappings loaded;
  ASSERT_TRUE(loaded.Load(error)) << error;
  ASSERT_EQ(200, loaded.GetSize());
  EXPECT_EQ("Client driver 000", loaded[0].Source);
  EXPECT_EQ("Server driver 199", loaded[199].Substitute);

  saved.SetSize(1);
  ASSERT_TRUE(saved.Save(error));
  // The array is emptied first so that the count below comes from this load alone.
  loaded.RemoveAll();
  ASSERT_TRUE(loaded.Load(error));
  EXPECT_EQ(1, loaded.GetSize()) << "a save replaces every value";
}

TEST(PrinterNamesTest, UserSidOfALocalAccount) {
  CString sid;
  ASSERT_TRUE(CTrovanelCommon::GetUserSid("", "root", sid));
  // The root account is given the well-known SID of the local system account.
  EXPECT_EQ("S-1-5-18", sid);
  EXPECT_FALSE(CTrovanelCommon::GetUserSid("NODOMAIN", "no-such-user-x", sid));
}

}  // namespace

namespace {

// A machine hive the store refuses (its folder belongs to another account): the reader reports the
// failure instead of reading it as no mappings.
TEST(PrinterNamesTest, ARefusedStoreIsAnErrorNotAnEmptyTable) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the folder away needs root";
  TempRoot root;
  std::string folder = root / "var/lib/trovanel/registry";
  std::filesystem::create_directories(folder);
  ASSERT_EQ(0, chown(folder.c_str(), 65534, 65534));
  CTrovanelCommon::CDriverMappings mappings;
  CString error;
  EXPECT_FALSE(mappings.Load(error));
  // Find returning 0 means that the message starts with this text. What follows the bracket is
  // left open.
  EXPECT_EQ(0, error.Find("Unable to open reg key 'Software\\Brevok\\Trovanel\\TrovanelSvc\\TrovanelDriverMapping' ("))
      << error;
  // The installed check cannot report an error, so a refused store reads as 0 there.
  EXPECT_EQ(0u, CTrovanelCommon::IsTrovanelSInstalled());
}

}  // namespace
