/*
 * Pins the message catalogue: its texts in each language, the level prefixes, the bounded
 * formatters and the language names. The English table drives the main test, which asks for each
 * id in several languages and compares the answers with that table. Languages are given as Windows
 * primary language ids: 9 English, 10 Spanish, 12 French, 16 Italian, 7 German, with 0xFFFF for
 * the default. A text missing in a language falls back to English. The formatters return pointers
 * into buffers that they reuse, so the tests also check which calls may overwrite an earlier
 * result.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <thread>

#include "productcommon/common/TrovanelCommon.h"

namespace {

// Every defined id with its English text, exactly as the catalogue must give it.
const struct {
  UINT id;
  const char* text;
} kEnglish[] = {
    {0, "Trovanel Administrator"},
    {1, "Error"},
    {2, "Confirmation"},
    {3, "Save changes ?"},
    {4, "&OK"},
    {5, "&Cancel"},
    {6, "Default language"},
    {7, "About"},
    {8, "No printing"},
    {9, "Default printing"},
    {10, "Printing choose"},
    {11, "Printing to..."},
    {12, "Save as..."},
    {13, "send an email..."},
    {14, "Unknown printing mode %d"},
    {15, "Crypt PDF with password"},
    {16, "No preview"},
    {17, "Preview"},
    {18, "Unknown preview mode %d"},
    {19, "Unknown reader %d"},
    {20, "Language"},
    {21, "Specific"},
    {22, "&Quit..."},
    {23, "About..."},
    {24, "&Minimize"},
    {25, "Appl&y"},
    {27, "Advanced"},
    {31, "Executing %s (BuildDate:%s)..."},
    {32, "Version %s %s"},
    {34, "Environment variable(s) '%s' not defined"},
    {35, "    User's session for '%s' (SessionID:%u). TrovanelUSR ver:%s"},
    {36, "Unable to create file '%s' (%s)"},
    {37, "Unable to open file '%s' (%s)"},
    {39, "[%u] Unable to print file '%s' on '%s' (%s)."},
    {40, "User's account (Domain\\User): '%s'"},
    {41, "PS file name: '%s'"},
    {42, "Trace mode activated"},
    {43, "Creating file '%s'..."},
    {44, "New job received:%s (archived:%d)"},
    {45, "&Trace mode activated"},
    {47, "Unrecognized reader '%d'"},
    {48, "Deleting file '%s'..."},
    {49, "Trovanel server properties"},
    {50, "Host <Host1[:port]>[,<Backup1[:port]>,...]"},
    {51, "TrovanelS Server label:"},
    {52, "Are you sure you want to remove '%s' from list ?"},
    {53, "Server label"},
    {54, "Associated subnet"},
    {55, "Printer choice"},
    {56, "Trovanel: Choose a default printer"},
    {57, "Don't ask me again"},
    {58, "Don't ask for choosing default printer"},
    {59, "[Last choosen printer]"},
    {60, "&Printers list"},
    {62, "%s error from %s"},
    {63, "An error occured within '%s' module."},
    {64, "User: %s"},
    {65, "Type: %s"},
    {66, "Message: %s"},
    {67, "Please select a child item of '%s'."},
    {68, "Trovanel printing on workstation"},
    {69, "TrovanelD socket"},
    {70, "LPD socket"},
    {71, "HTTPD socket"},
    {72, "[%u] Creating listening socket '%s' on %s:%s..."},
    {73, "[%u] Unable to create socket '%s' on %s:%s (%s)"},
    {74, "[%u] Socket %s:%s created"},
    {75, "[%u] a connection's just arrived on %s"},
    {76, "[%u] Unable to accept connection on %s (%s)"},
    {77, "[%u] Starting new TrovanelD thread - connection: local:%s:%d remote:%s:%d"},
    {78, "[%u] Starting new LPD thread - connection: local:%s:%d remote:%s:%d"},
    {79, "[%u] Server mode error: %s"},
    {80, "[%u] Ending TrovanelD thread - disconnection: local:%s:%d remote:%s:%d"},
    {81, "[%u] Ending LPD thread - disconnection: local:%s:%d remote:%s:%d"},
    {82, "[%u] Statistics: Send [inflate:%u,deflate:%u,ratio:%0.2lf%%]"},
    {83, "[%u] Statistics: Receive [inflate:%u,deflate:%u,ratio:%0.2lf%%]"},
    {84, "[%u] socket readframe error(%s): %s"},
    {85, "[%u] bad header command: %d"},
    {86, "[%u] Connection closed by remote host"},
    {87, "[%u] User:'%s' sending back printer list: '%s'"},
    {88, "[%u] New printing - UserName:'%s' FileName:'%s' Printer:'%s'  FileSize:%u bytes"},
    {89, "[%u] Starting printing thread..."},
    {90, "[%u] Printing thread ended."},
    {91, "[%u] Starting TrovanelD Identifier thread..."},
    {92, "[%u] TrovanelD Identifier thread ended."},
    {93, "[%u] Starting archive thread..."},
    {94, "[%u] Archive thread ended."},
    {95, "[%u] Starting TrovanelMon checker thread..."},
    {96, "[%u] TrovanelMon checker thread ended."},
    {97, "[%u] unable to create file '%s' (%s)"},
    {98, "[%u] file writing %d bytes"},
    {99, "[%u] closing file %s"},
    {100, "[%u] stacking file '%s' printer:'%s'"},
    {101, "[%u] Starting printing for '%s' on '%s' (%u copy(ies))..."},
    {102, "[%u] Unable to initialize DDE (%s)."},
    {103, "[%u] Unable to connect to DDE server (%s)."},
    {104, "[%u] printing terminated for '%s' on '%s'."},
    {105, "[%u] unable to open configuration file:'%s' (%s)"},
    {106, "Unable to authenticate '%s' user"},
    {107, "User '%s' authenticated successfully."},
    {108, "Unable to allocate a new session for '%s' user"},
    {109, " (previous session reused)"},
    {110, "Error while registering user '%s' (%s)"},
    {111, " Last login:"},
    {112, "Error while getting user's printers (%s)"},
    {113, "At least 1 mandatory parameter not provided (e.g: : sessionId, ..."},
    {114, "Invalid session id:'%s'"},
    {115, "Username '%s' doesn't match session"},
    {116, "Error while unregistering deviceId:'%s' for user '%s' (%s)"},
    {117, "Session closed successfully"},
    {118, "Error while getting user's files (%s)"},
    {119, "%u files got for '%s' (%s)"},
    {120, "Error while deleting user's file '%u' (%s)"},
    {121, "file '%u' successfully deleted for '%s' (%s)"},
    {122, "Error while opening zip file (%s)"},
    {123, "Error while unzipping file '%s' (%s)"},
    {124, "Invalid printer id:%s"},
    {125, "1 file printed : %s"},
    {126, "file content not provided"},
    {127, "Unable to rename file to its orignal name (%s)"},
    {128, "%u file(s) converted and printed : %s"},
    {129, "File '%s' can't be converted in PDF (%s)"},
    {130, "File '%s' %sprinted successfully on '%s' (%0.3lf seconds)"},
    {131, "converted and "},
    {132, "%s, a new document '%s' is ready for printing"},
    {133, "[%u] Starting main thread..."},
    {134, "[%u] Main thread is ending..."},
    {135, "[%u] Main thread ended."},
};

// Ids that have a Spanish text of their own. For an id outside this set, Spanish must give the
// English text, so a new Spanish translation needs its id added here.
const std::set<UINT> kSpanishIds = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 16, 17, 18, 19, 20,
                                    21, 22, 23, 24, 25, 27, 31, 34, 35, 36, 37, 40, 41, 42, 43, 45, 47, 48};

// Returns the message by value, so the result outlives the local string that GetMessageText fills.
CString Text(WORD language, int level, UINT id) {
  CString text;
  return CTrovanelCommon::GetMessageText(text, language, level, id);
}

// The printf conversions of a text, in order.
std::string Conversions(const CString& text) {
  // "%%" counts as a conversion too, because "%" is among the final letters. Id 82, for example,
  // gives "%u%u%u%0.2lf%%".
  static const std::regex conversion("%[-+ #0]*[0-9]*(\\.[0-9]+)?(l|ll|h)?[diouxXfeEgGcsp%]");
  // The regex iterators point into this copy, so it has to live as long as the loop.
  std::string all, subject(text.GetString());
  for (auto it = std::sregex_iterator(subject.begin(), subject.end(), conversion); it != std::sregex_iterator(); ++it) {
    all += it->str();
  }
  return all;
}

// Walks the English table once and checks four things per row: the exact English text, the
// fallback to it, whether each translation differs from it, and whether the conversions agree.
// Afterwards it probes the ids that have no row.
TEST(CatalogueTest, EveryIdInEveryLanguage) {
  std::set<UINT> defined;
  for (const auto& row : kEnglish) {
    defined.insert(row.id);
    EXPECT_EQ(row.text, Text(9, 0, row.id)) << row.id;
    // The default language and a language without texts both give English.
    EXPECT_EQ(row.text, Text(0xFFFF, 0, row.id)) << row.id;
    EXPECT_EQ(row.text, Text(7, 0, row.id)) << row.id;  // German is not in the catalogue
    CString french = Text(12, 0, row.id), spanish = Text(10, 0, row.id), italian = Text(16, 0, row.id);
    // Both sides are booleans, so the check works in two directions: the French text must equal
    // the English one for ids 2, 4, 32 and 66 and must differ for the rest. A forgotten
    // translation fails just as a surplus one does.
    EXPECT_EQ(row.id == 32 || row.id == 66 || row.id == 2 || row.id == 4, french == row.text) << row.id << " " << french;
    // Id 1 has a Spanish text, but it is spelled like the English one ("Error"), hence the
    // exception.
    EXPECT_EQ(kSpanishIds.count(row.id) == 0 || row.id == 1, spanish == row.text) << row.id << " " << spanish;
    // Italian has texts of its own for ids 6 and 20 only.
    EXPECT_EQ(row.id != 6 && row.id != 20, italian == row.text) << row.id;
    for (const CString& translated : {french, spanish, italian}) {
      // The formatters take their arguments by position, so a translation that drops, adds or
      // swaps a conversion would read the wrong argument.
      EXPECT_EQ(Conversions(row.text), Conversions(translated)) << row.id << ": " << translated;
    }
  }
  // The set holds distinct ids, so a row entered twice would make the count fall short.
  EXPECT_EQ(128u, defined.size());
  // Covers the gaps in the table (26, 28, 29, 30, 33, 38, 46 and 61) and the ids just past its
  // end, 136 to 140. Their text names the id and carries no level prefix, although levels 3 and 1
  // are asked for.
  for (UINT id = 0; id <= 140; ++id) {
    if (defined.count(id)) continue;
    EXPECT_EQ(FormatString("[Msg ID (%u) not defined]", id), Text(9, 3, id)) << id;
    EXPECT_EQ(FormatString("[ID Msg (%u) non défini]", id), Text(12, 1, id)) << id;
  }
}

// The test above only shows that translations differ from English; here the exact wording of a
// sample is fixed. The last two cases are fallbacks: id 62 has no Spanish text and id 7 no Italian
// one.
TEST(CatalogueTest, QuotedTranslations) {
  const struct {
    WORD language;
    UINT id;
    const char* text;
  } cases[] = {
      {12, 0, "Trovanel Administration"}, {10, 0, "Trovanel Administración"}, {12, 1, "Erreur"}, {10, 1, "Error"},
      {12, 3, "Enregistrer les changements ?"}, {10, 3, "¿Guardar cambios?"}, {12, 5, "&Annuler"},
      {10, 5, "&Cancelar"}, {12, 6, "Langue par défaut"}, {10, 6, "Idioma predeterminado"},
      {16, 6, "Lingua per difetto"}, {12, 20, "Langue"}, {10, 20, "Idioma"}, {16, 20, "Lingua"},
      {12, 62, "Erreur %s en provenance de %s"}, {12, 63, "Erreur dans le module '%s'."},
      {12, 64, "Utilisateur: %s"}, {12, 65, "Type : %s"}, {12, 66, "Message: %s"}, {12, 69, "Socket TrovanelD"},
      {12, 70, "Socket LPD"}, {12, 71, "Socket HTTPD"},
      {12, 130, "Fichier '%s' %simprimé avec succès sur '%s' (%0.3lf secondes)"}, {12, 131, "converti et "},
      {12, 132, "%s, un nouveau document '%s' est prêt pour impression"},
      {10, 62, "%s error from %s"}, {16, 7, "About"}};
  for (const auto& c : cases) EXPECT_EQ(c.text, Text(c.language, 0, c.id)) << c.language << "/" << c.id;
}

TEST(CatalogueTest, LevelPrefixes) {
  // The named prefixes are padded to ten characters so that the messages after them line up. Level
  // 0 has none, and a level outside 0 to 4, negative ones included, gets the undefined marker.
  const struct {
    WORD language;
    int level;
    const char* prefix;
  } cases[] = {{9, 0, ""},           {9, 1, "[Info]    "},  {12, 2, "[Warning] "}, {12, 3, "[Erreur]  "},
               {9, 3, "[Error]   "}, {10, 3, "[Error]   "}, {9, 4, "[Debug]   "}, {9, 5, "[!Undefined msg level!] "},
               {12, -1, "[!Undefined msg level!] "}};
  for (const auto& c : cases) EXPECT_STREQ(c.prefix, CTrovanelCommon::GetMessageLevelPrefix(c.language, c.level));
  EXPECT_EQ("[Erreur]  Erreur", Text(12, 3, 1));
  EXPECT_EQ("[Error]   Error", Text(9, 3, 1));
  EXPECT_EQ("[Error]   Error", Text(10, 3, 1));
  // The prefix follows the language of the text actually found, not the one asked for, so a line
  // does not mix two languages.
  EXPECT_EQ("[Error]   Version %s %s", Text(12, 3, 32));  // English text, English prefix
  EXPECT_EQ("[!Undefined msg level!] Langue", Text(12, 5, 20));
}

TEST(CatalogueTest, FormattersFillAndCutAtTheirBound) {
  EXPECT_STREQ("Executing prog (BuildDate:date)...", CTrovanelCommon::FormatMessageNoLevel(9, 31, "prog", "date"));
  EXPECT_STREQ("[Info]    Unknown printing mode 7", CTrovanelCommon::FormatMessageWithLevel(9, 1, 14, 7));
  // Both pointers are held across the next call on purpose: if the two formatters shared a buffer,
  // the first text would be lost before it is compared.
  LPCTSTR noLevel = CTrovanelCommon::FormatMessageNoLevel(9, 37, "n", "x");
  LPCTSTR withLevel = CTrovanelCommon::FormatMessageWithLevel(12, 3, 36, "a", "b");
  EXPECT_STREQ("Unable to open file 'n' (x)", noLevel);  // each formatter keeps its own buffer
  EXPECT_STREQ("[Erreur]  Impossible de créer le fichier 'a' (b)", withLevel);
  // The fixed part of message 43 is 19 characters, so 1980 gives exactly 1999 and still fits,
  // while 1981 is the first length to lose a character. With the ten-character debug prefix all
  // four lengths are cut.
  for (size_t argument : {1980u, 1981u, 1982u, 4000u}) {
    std::string arg(argument, 'x');
    std::string full = "Creating file '" + arg + "'...";
    // When the text is shorter than the bound, substr returns all of it, so one expression serves
    // both the cut and the uncut case.
    EXPECT_EQ(full.substr(0, 1999), CTrovanelCommon::FormatMessageNoLevel(9, 43, arg.c_str())) << argument;
    std::string prefixed = "[Debug]   " + full;
    EXPECT_EQ(prefixed.substr(0, 1999), CTrovanelCommon::FormatMessageWithLevel(9, 4, 43, arg.c_str())) << argument;
  }
  std::string accents(3000, 'x');
  // Two "x" bytes make way for one two-byte character, so the argument keeps its 3000 bytes but
  // has 2999 characters. With the 15 characters before it, the accent lands at position 1915,
  // ahead of the cut.
  accents.replace(1900, 2, "é");  // a character of two bytes before the bound counts once
  std::string cut = CTrovanelCommon::FormatMessageNoLevel(9, 43, accents.c_str());
  // The bound counts characters, not bytes: 1999 characters, one of them two bytes long, make 2000
  // bytes.
  EXPECT_EQ(1999u + 1, cut.size());
}

TEST(CatalogueTest, ResultsBelongToTheirThread) {
  LPCTSTR mine = CTrovanelCommon::FormatMessageNoLevel(9, 31, "main", "d");
  // The other thread runs the same formatter and is joined before the comparison, so a buffer
  // shared between threads would now hold "other".
  std::thread([] { CTrovanelCommon::FormatMessageNoLevel(9, 31, "other", "d"); }).join();
  EXPECT_STREQ("Executing main (BuildDate:d)...", mine);
}

TEST(CatalogueTest, LanguageNames) {
  CString name;
  EXPECT_EQ("Default language", CTrovanelCommon::GetLanguageName(name, 0xFFFF));
  EXPECT_EQ("Français", CTrovanelCommon::GetLanguageName(name, 12));
  EXPECT_EQ("English", CTrovanelCommon::GetLanguageName(name, 9));
  EXPECT_EQ("Spanish", CTrovanelCommon::GetLanguageName(name, 10));
  // Italian has two texts in the catalogue but no language name, so the answer shows the number
  // instead.
  EXPECT_EQ("[Lang not defined (16)]", CTrovanelCommon::GetLanguageName(name, 16));
}

}  // namespace
