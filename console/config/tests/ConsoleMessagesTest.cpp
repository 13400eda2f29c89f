/*
 * Tests the console's message lookup and the table behind it. The first tests go through
 * CConsoleMessages and check prefixes, language fallback, gaps in the numbering and the length
 * limit of formatted texts. The table tests expand the same rows into kRows, where a null pointer
 * marks a language without a text, and check coverage, placeholders, fixed wordings and mnemonics
 * directly. The last test compares two console texts with those the service holds, once per
 * language.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <string>
#include <vector>

#include "console/config/ConsoleMessages.h"
#include "console/config/ConsoleMessagesTable.h"
#include "platform/tests/TempRoot.h"
#include "productcommon/common/TrovanelCommon.h"
#include "productcommon/settings/Settings.h"

namespace {

// One lookup and its exact result. The languages are Windows primary language numbers: 9 English,
// 10 Spanish, 12 French, 16 Italian. index is signed so that a case can pass -1.
struct TLookup {
  WORD language;
  int level;
  int index;
  const char* expected;
};

TEST(ConsoleMessagesTest, LanguagesLevelsAndFallbacks) {
  // Fallback goes row by row. Row 32 has no French text, so language 12 gets the English text and
  // with it the "[Error]" prefix; row 7 has no Italian one, so 16 gets "About". 0x040C, the full
  // identifier of French in France, is not 12 and also ends in English. The index -1 is printed as
  // unsigned, 4294967295, and takes no prefix in spite of level 2.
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
  // The streamed language, level and index name the failing case, as the loop goes on after a
  // failed EXPECT.
  for (const TLookup& c : cases) {
    EXPECT_EQ(c.expected, CConsoleMessages::GetConsoleMessageText(c.language, c.level, c.index))
        << c.language << "/" << c.level << "/" << c.index;
  }
  CString breaks = CConsoleMessages::GetConsoleMessageText(9, 0, 202);
  // Position 0 ties the text to its start, so a prefix at level 0 would fail here too; the next
  // check accepts its part anywhere.
  EXPECT_EQ(0, breaks.Find("Some specific environment variables can be used such as:\r\n - %MyDocuments%"));
  EXPECT_NE(-1, breaks.Find("directory\r\n - %MyDesktop%: User's desktop"));
}

// The range holds 634 indexes and 596 have a row, so the other 38 must answer with the "not
// defined" text and never with an empty one. Language 9 matters: the search below looks for the
// English wording.
TEST(ConsoleMessagesTest, EveryIndexOfTheRangeAnswers) {
  int defined = 0;
  for (int index = 0; index <= 633; ++index) {
    CString text = CConsoleMessages::GetConsoleMessageText(9, 0, index);
    ASSERT_FALSE(text.IsEmpty()) << index;
    if (text.Find("not defined]") == -1) ++defined;
  }
  // Has to agree with the row count in EachLanguageCoversItsRows; adding or removing a row changes
  // both.
  EXPECT_EQ(596, defined);
}

TEST(ConsoleMessagesTest, FormatUsesTheRowAsFormat) {
  EXPECT_EQ("Unable to connect to 'h' (refused)", CConsoleMessages::Format(9, 380, "h", "refused"));
  EXPECT_EQ("Impossible de se connecter à 'h' (refused)", CConsoleMessages::Format(12, 380, "h", "refused"));
  // Cut to 1,999 characters; a character of several bytes counts once and stays whole.
  std::string host(2100, 'h');
  CString cut = CConsoleMessages::Format(9, 380, host.c_str(), "refused");
  // The 22 characters before the host and its 2100 exceed the limit, so the cut falls inside the
  // host and the rest of the format is lost.
  EXPECT_EQ(1999, cut.GetLength());
  EXPECT_EQ(0, cut.Find("Unable to connect to 'hhh"));
  std::string accents;
  for (int i = 0; i < 2100; ++i) accents += "é";
  CString wide = CConsoleMessages::Format(9, 380, accents.c_str(), "refused");
  // GetLength counts bytes. Of the 1999 characters kept, 22 are the one-byte "Unable to connect to
  // '" and 1977 are "é" with two bytes each: 22 + 3954 = 3976.
  EXPECT_EQ(22 + 1977 * 2, wide.GetLength());
}

// The table as it is compiled, to see which rows carry which language.
struct TRow {
  int index;
  const char* english;
  const char* french;
  const char* spanish;
  const char* italian;
};

// The rows are calls of CONSOLE_MESSAGE, so the macro must be defined where CONSOLE_MESSAGE_ROWS
// is expanded; here each call becomes one initializer of TRow.
#define CONSOLE_MESSAGE(index, english, french, spanish, italian) {index, english, french, spanish, italian},
const TRow kRows[] = {CONSOLE_MESSAGE_ROWS};
#undef CONSOLE_MESSAGE

// Searches by the row's own index, since gaps in the numbering make it differ from the position in
// kRows. Null when there is no such row.
const TRow* FindRow(int index) {
  for (const TRow& row : kRows) {
    if (row.index == index) return &row;
  }
  return nullptr;
}

// The indexes expected to have a Spanish text, as ranges with both ends included: {16, 27} covers
// 16 and 27, {31, 31} only 31. Kept apart from the table, so that a Spanish text added or lost
// there makes the coverage test fail until this list agrees.
BOOL IsSpanishRow(int index) {
  const int ranges[][2] = {{0, 14},    {16, 27},   {31, 31},   {33, 37},   {40, 43},   {45, 45},   {47, 48},
                           {69, 69},   {71, 71},   {73, 74},   {89, 90},   {96, 96},   {107, 111}, {116, 116},
                           {124, 126}, {142, 142}, {147, 149}, {185, 194}, {289, 299}, {387, 393}, {395, 406},
                           {408, 451}, {455, 467}, {469, 518}, {522, 529}, {533, 551}};
  for (const auto& range : ranges) {
    if (index >= range[0] && index <= range[1]) return TRUE;
  }
  return FALSE;
}

// The printf conversions of a text in their order ("%%" included), the other "%" signs left out.
std::vector<std::string> Placeholders(const std::string& text) {
  // Flags, width, precision, length and conversion letter, in that order: "%0.3lf" matches as flag
  // 0, no width, ".3", "l" and "f". "%MyDocuments" does not match, as M is no conversion letter.
  static const std::regex conversion("%[-+ #0]*[0-9]*(\\.[0-9]+)?(hh|h|ll|l|L)?[diouxXeEfgGcsp%]");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), conversion); it != std::sregex_iterator(); ++it) {
    found.push_back(it->str());
  }
  return found;
}

// "&&" is a literal ampersand, any other "&" marks the mnemonic.
int Mnemonics(const std::string& text, std::string* letters = nullptr) {
  int count = 0;
  // Stops one short of the end because a mnemonic needs a character after its '&'; a trailing '&'
  // is not counted. The sum i + 1 also keeps an empty text from wrapping the unsigned size.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      // Steps over the second '&' of the pair, so that it is not taken for the start of a
      // mnemonic: "A&&&B" counts 1, for B.
      ++i;
      continue;
    }
    ++count;
    // tolower needs a value in the range of unsigned char, and the bytes of accented letters can
    // be negative as char. Lower case makes "&A" and "&a" the same key.
    if (letters) *letters += static_cast<char>(tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return count;
}

int Count(const std::string& text, char c) { return static_cast<int>(std::count(text.begin(), text.end(), c)); }

// Each comparison works both ways: a missing translation fails, and so does one where none is
// expected.
TEST(ConsoleMessagesTableTest, EachLanguageCoversItsRows) {
  EXPECT_EQ(596u, sizeof(kRows) / sizeof(kRows[0]));
  for (const TRow& row : kRows) {
    EXPECT_EQ(row.index != 32, row.french != nullptr) << row.index;
    EXPECT_EQ(IsSpanishRow(row.index), row.spanish != nullptr) << row.index;
    EXPECT_EQ(row.index == 6 || row.index == 20, row.italian != nullptr) << row.index;
  }
  // The loop above sees only rows that exist; this one catches an index of the Spanish ranges that
  // has no row at all.
  for (int index = 0; index <= 633; ++index) {
    if (IsSpanishRow(index)) {
      EXPECT_NE(nullptr, FindRow(index)) << index;
    }
  }
}

// One set of arguments serves every language, so the conversions must agree in kind and in order:
// "%s %u" against "%u %s" fails, though the counts are equal.
TEST(ConsoleMessagesTableTest, TranslationsKeepTheEnglishShape) {
  for (const TRow& row : kRows) {
    const std::string english = row.english;
    for (const char* translated : {row.french, row.spanish, row.italian}) {
      if (!translated) continue;
      const std::string text = translated;
      EXPECT_FALSE(text.empty()) << row.index;
      EXPECT_EQ(Placeholders(english), Placeholders(text)) << row.index << ": " << text;
      EXPECT_EQ(Count(english, '\r'), Count(text, '\r')) << row.index << ": " << text;
      EXPECT_EQ(Count(english, '\n'), Count(text, '\n')) << row.index << ": " << text;
      EXPECT_EQ(Mnemonics(english), Mnemonics(text)) << row.index << ": " << text;
    }
  }
}

TEST(ConsoleMessagesTableTest, RowsOtherPartsRelyOnKeepTheirWording) {
  // index, French, Spanish, Italian (null: the English text).
  const struct {
    int index;
    const char* french;
    const char* spanish;
    const char* italian;
  } quoted[] = {
      {0, "Trovanel Administration", "Trovanel Administración", nullptr},
      {1, "Erreur", "Error", nullptr},
      {2, "Confirmation", "Confirmación", nullptr},
      {3, "Enregistrer les changements ?", "¿Guardar cambios?", nullptr},
      {5, "&Annuler", "&Cancelar", nullptr},
      {6, "Langue par défaut", "Idioma predeterminado", "Lingua per difetto"},
      {20, "Langue", "Idioma", "Lingua"},
      {21, "Spécifique", "Especifico", nullptr},
      {22, "&Quitter...", "&Salir...", nullptr},
      {25, "Appli&quer", "Apli&car", nullptr},
      {26, "illimitée", "ilimitado", nullptr},
      {136, "Niveau de compression par défaut", nullptr, nullptr},
      {137, "Aucune compression", nullptr, nullptr},
      {138, "Meilleure vitesse de compression", nullptr, nullptr},
      {139, "Niveau de compression", nullptr, nullptr},
      {140, "Niveau de compression maximum", nullptr, nullptr},
      {288, "[Non disponible]", nullptr, nullptr},
  };
  auto same = [](const char* expected, const char* actual) {
    // A null expectation demands a null pointer in the table. With a text expected, a null pointer
    // gives false before the comparison could read it.
    return expected ? actual && std::string(expected) == actual : actual == nullptr;
  };
  for (const auto& q : quoted) {
    const TRow* row = FindRow(q.index);
    // ASSERT leaves the test here, as the lines below read through row.
    ASSERT_NE(nullptr, row) << q.index;
    EXPECT_TRUE(same(q.french, row->french)) << q.index;
    EXPECT_TRUE(same(q.spanish, row->spanish)) << q.index;
    EXPECT_TRUE(same(q.italian, row->italian)) << q.index;
  }
}

// The letters of all six labels are gathered in one string, "&Annuler" adding "a", and none may
// occur twice.
TEST(ConsoleMessagesTableTest, MnemonicsOfTheRightsDialogDifferInFrench) {
  // OK, Cancel and the four lists' labels of the printer rights dialog.
  std::string letters;
  for (int index : {4, 5, 158, 163, 170, 175}) {
    const char* french = FindRow(index)->french;
    ASSERT_NE(nullptr, french) << index;
    Mnemonics(french, &letters);
  }
  std::string sorted = letters;
  std::sort(sorted.begin(), sorted.end());
  // Sorting puts equal letters side by side, so adjacent_find reaches the end only when all
  // differ. The unsorted string is printed on failure because it keeps the order of the labels.
  EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end())) << letters;
}

// The sheet shows these two rows as the defaults of fields it sends back; the service stores a field that
// equals a default as "not set" (row 59 in the service's language, row 68 in any), so the console's texts
// must be among the service's.
TEST(ConsoleMessagesTableTest, DefaultsSentBackAreTheServicesTexts) {
  TempRoot root;
  auto has = [](const CStringArray& texts, const CString& text) {
    for (int i = 0; i < texts.GetSize(); ++i) {
      if (texts[i] == text) return true;
    }
    return false;
  };
  // Rows 59 and 68 have neither a Spanish nor an Italian text, so for 10 and 16 the console
  // answers in English and the service's lists must hold that English text.
  for (WORD language : {9, 12, 10, 16}) {
    // Stored before the service's texts are fetched, so that both sides answer for the same
    // language.
    ASSERT_TRUE(RegSetHKLMTrovanelLanguage(language));
    TConsoleTexts service = CTrovanelCommon::GetConsoleTexts();
    EXPECT_TRUE(has(service.lastChosenPrinter, CConsoleMessages::GetConsoleMessageText(language, 0, 59))) << language;
    EXPECT_TRUE(has(service.sendToLabel, CConsoleMessages::GetConsoleMessageText(language, 0, 68))) << language;
  }
}

}  // namespace
