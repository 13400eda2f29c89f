// The unknown direct-print identifiers list: its text form, its upkeep in the setting, the texts that
// cannot be entries and the bound.
#include <gtest/gtest.h>

#include "platform/tests/TempRoot.h"
#include "productcommon/settings/Settings.h"
#include "productcommon/common/HalqordEntries.h"

namespace {

TEST(HalqordEntries, ParseKeepsWholeEntriesAndFormatJoinsThem) {
  struct Case {
    const char* text;
    const char* formatted;
  };
  // An entry needs both an identifier and an address. In the second text "X" has no address and
  // "!y" no identifier, so both are dropped, and a third field such as "extra" is cut off. Empty
  // entries between or after question marks vanish as well.
  for (const Case& c : {Case{"A!h1:4558?B!h2", "A!h1:4558?B!h2"}, Case{"X?!y?Z!w!extra", "Z!w"},
                        Case{"", ""}, Case{"??A!?!b?C!d??", "C!d"}}) {
    CHalqordEntries entries;
    entries.Parse(c.text);
    EXPECT_EQ(CString(c.formatted), entries.Format()) << c.text;
  }
}

TEST(HalqordEntries, UnknownIdentifiersAreAddedUpdatedAndKeptOnce) {
  TempRoot root;
  struct Step {
    const char* identifier;
    const char* address;
    const char* stored;
  };
  // The steps build on one another. A known identifier gets its new address at its old place, and
  // repeating the same pair changes nothing. "a" becomes an entry of its own beside "A", so
  // identifiers here are told apart by case.
  for (const Step& s : {Step{"A", "h1:4558", "A!h1:4558"}, Step{"B", "h2", "A!h1:4558?B!h2"},
                        Step{"A", "h3:4558", "A!h3:4558?B!h2"}, Step{"A", "h3:4558", "A!h3:4558?B!h2"},
                        Step{"a", "h4", "A!h3:4558?B!h2?a!h4"}}) {
    EXPECT_TRUE(AddUnknownHalqordIdent(s.identifier, s.address));
    EXPECT_EQ(CString(s.stored), RegGetHKLMTrovanelSvcHalqordUnknownIdent()) << s.identifier << " " << s.address;
  }
}

TEST(HalqordEntries, SeparatorsAndControlCharactersAreNoIdentifierText) {
  // '!' and '?' are refused because they separate the fields and entries of the stored list.
  for (const char* text : {"", "A!B", "A?B", "A\nB", "A\rB", "A\tB", "A\x7f"}) EXPECT_FALSE(IsHalqordText(text)) << text;
  for (const char* text : {"ID-01", "10.0.0.1:4558", "host.example.com"}) EXPECT_TRUE(IsHalqordText(text)) << text;
}

TEST(HalqordEntries, AFullListDropsItsOldestEntriesWhole) {
  TempRoot root;
  // Two entries more than the limit are added, so ID000 and ID001 fall out and ID002 becomes the
  // first.
  for (INT_PTR i = 0; i < kMaxUnknownHalqordEntries + 2; ++i) {
    AddUnknownHalqordIdent(FormatString("ID%03d", static_cast<int>(i)), "host:4558");
  }
  CHalqordEntries entries;
  entries.Parse(RegGetHKLMTrovanelSvcHalqordUnknownIdent());
  ASSERT_EQ(kMaxUnknownHalqordEntries, entries.GetSize());
  EXPECT_EQ(CString("ID002"), entries[0].Identifier);
  EXPECT_EQ(FormatString("ID%03d", static_cast<int>(kMaxUnknownHalqordEntries + 1)), entries[entries.GetSize() - 1].Identifier);
  EXPECT_EQ(CString("host:4558"), entries[0].Address);
}

}  // namespace
