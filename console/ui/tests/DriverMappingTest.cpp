// The driver mappings text and the mapping dialog's OK rule (no display).
#include <gtest/gtest.h>

#include "console/ui/DriverMappingDlg.h"
#include "console/ui/DriverMappingsText.h"

namespace {

// The brackets make empty names visible: "[|]" is one mapping with two empty names, while an empty
// result means no mapping at all.
std::string Pairs(const CTrovanelCommon::CDriverMappings& mappings) {
  std::string text;
  for (const auto& mapping : mappings) text += "[" + mapping.Source.str() + "|" + mapping.Substitute.str() + "]";
  return text;
}

TEST(DriverMappingTest, TextGivesOneMappingPerPieceEvenEmptyOnes) {
  // '^' separates mappings and '!' separates the two names. "a^!d^" has three pieces: a source
  // alone, a substitute alone and an empty one after the last '^'. In "a!b!c" the third part is
  // dropped.
  struct Case {
    const char* text;
    const char* pairs;
  } cases[] = {
      {"", "[|]"},
      {"HP LaserJet!Generic PCL", "[HP LaserJet|Generic PCL]"},
      {"a!b^c!d", "[a|b][c|d]"},
      {"a^!d^", "[a|][|d][|]"},
      {"a!b!c", "[a|b]"},
  };
  for (const Case& c : cases) {
    CTrovanelCommon::CDriverMappings mappings;
    CDriverMappingsText::Parse(c.text, mappings);
    EXPECT_EQ(c.pairs, Pairs(mappings)) << c.text;
  }
  // Build puts '^' between mappings and none after the last, which would parse as an extra empty
  // mapping.
  CTrovanelCommon::CDriverMappings mappings;
  CDriverMappingsText::Parse("x!y^HP Color!*", mappings);
  EXPECT_EQ("x!y^HP Color!*", CDriverMappingsText::Build(mappings));
}

TEST(DriverMappingTest, OkNeedsTwoNamesWithoutSeparators) {
  struct Case {
    const char* workstation;
    const char* server;
    BOOL ok;
  } cases[] = {
      {"", "", FALSE},      {"HP", "", FALSE},          {"", "Generic", FALSE}, {"HP", "Generic", TRUE},
      {" HP ", " ", TRUE},  {"HP!1", "Generic", FALSE}, {"HP", "Gen^x", FALSE},
  };
  for (const Case& c : cases) {
    CDriverMappingDlg dialog;
    dialog.SetWorkstationDriver(c.workstation);
    dialog.SetServerDriver(c.server);
    // The names are set first, since OK's initial state is worked out from them here.
    dialog.OnInitDialog();
    EXPECT_EQ(c.ok, dialog.IsOkEnabled()) << c.workstation << "/" << c.server;
  }
  // Typed, then erased again.
  CDriverMappingDlg dialog;
  dialog.SetWorkstationDriver("HP");
  dialog.SetServerDriver("Generic");
  // UpdateOkButton works out the state again from the current names and returns it.
  EXPECT_TRUE(dialog.UpdateOkButton());
  dialog.SetServerDriver("");
  EXPECT_FALSE(dialog.UpdateOkButton());
  dialog.SetLanguage(9);
  EXPECT_EQ("Printer driver mapping", dialog.GetCaption());
}

}  // namespace
