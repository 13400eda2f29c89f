#include <gtest/gtest.h>

#include <string>

#include "console/config/ConsoleMessages.h"

namespace {

struct TLookup {
  WORD language;
  int level;
  int index;
  const char* expected;
};

TEST(ConsoleMessagesTest, LanguagesLevelsAndFallbacks) {
  const TLookup cases[] = {
      // Rows the table lacks, past its end, negative: no prefix, French form only for exactly 12.
      {9, 0, 46, "[Msg ID (46) not defined]"},
      {12, 3, 46, "[ID Msg (46) non défini]"},
      {10, 0, 46, "[Msg ID (46) not defined]"},
      {9, 0, 141, "[Msg ID (141) not defined]"},
      {9, 0, 468, "[Msg ID (468) not defined]"},
      {9, 0, 634, "[Msg ID (634) not defined]"},
      {9, 2, -1, "[Msg ID (4294967295) not defined]"},
      // The prefix follows the language of the text chosen.
      {12, 3, 1, "[Erreur]  Erreur"},
      {10, 3, 1, "[Error]   Error"},
      {0xFFFF, 3, 1, "[Error]   Error"},
      {12, 3, 32, "[Error]   Version %s %s"},
      {16, 0, 6, "Lingua per difetto"},
      {16, 0, 20, "Lingua"},
      {16, 0, 7, "About"},
      {0x040C, 0, 1, "Error"},
      {10, 0, 136, "Default compression level"},
      {12, 0, 26, "illimitée"},
      {10, 0, 3, "¿Guardar cambios?"},
      // Every level.
      {9, 1, 0, "[Info]    Trovanel Administrator"},
      {9, 2, 0, "[Warning] Trovanel Administrator"},
      {9, 4, 0, "[Debug]   Trovanel Administrator"},
      {9, 5, 0, "[!Undefined msg level!] Trovanel Administrator"},
      {9, -1, 0, "[!Undefined msg level!] Trovanel Administrator"},
      // Texts come back unchanged: line breaks, placeholders, escaped quotes and backslashes, blanks.
      {9, 0, 628, "File '%s' %sprinted successfully on '%s' (%0.3lf seconds)"},
      {9, 0, 40, "User's account (Domain\\User): '%s'"},
      {9, 0, 269, "Ask for \"Choose a default printer\""},
      {9, 0, 607, " (previous session reused)"},
      {9, 0, 633, "[%u] Main thread ended."},
  };
  for (const TLookup& c : cases) {
    EXPECT_EQ(c.expected, CConsoleMessages::GetConsoleMessageText(c.language, c.level, c.index))
        << c.language << "/" << c.level << "/" << c.index;
  }
  CString breaks = CConsoleMessages::GetConsoleMessageText(9, 0, 202);
  EXPECT_EQ(0, breaks.Find("Some specific environment variables can be used such as:\r\n - %MyDocuments%"));
  EXPECT_NE(-1, breaks.Find("directory\r\n - %MyDesktop%: User's desktop"));
}

TEST(ConsoleMessagesTest, EveryIndexOfTheRangeAnswers) {
  int defined = 0;
  for (int index = 0; index <= 633; ++index) {
    CString text = CConsoleMessages::GetConsoleMessageText(9, 0, index);
    ASSERT_FALSE(text.IsEmpty()) << index;
    if (text.Find("not defined]") == -1) ++defined;
  }
  EXPECT_EQ(596, defined);
}

TEST(ConsoleMessagesTest, FormatUsesTheRowAsFormat) {
  EXPECT_EQ("Unable to connect to 'h' (refused)", CConsoleMessages::Format(9, 380, "h", "refused"));
  EXPECT_EQ("Impossible de se connecter à 'h' (refused)", CConsoleMessages::Format(12, 380, "h", "refused"));
  // Cut to 1,999 characters; a character of several bytes counts once and stays whole.
  std::string host(2100, 'h');
  CString cut = CConsoleMessages::Format(9, 380, host.c_str(), "refused");
  EXPECT_EQ(1999, cut.GetLength());
  EXPECT_EQ(0, cut.Find("Unable to connect to 'hhh"));
  std::string accents;
  for (int i = 0; i < 2100; ++i) accents += "é";
  CString wide = CConsoleMessages::Format(9, 380, accents.c_str(), "refused");
  EXPECT_EQ(22 + 1977 * 2, wide.GetLength());
}

}  // namespace
