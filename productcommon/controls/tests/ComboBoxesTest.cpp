// The language and printer boxes without a display: the language table and its conversions, the
// printer box's order and selection rules, and its comparison with the spooler's printers.
#include <gtest/gtest.h>

#include "platform/tests/ScopedEnv.h"
#include "platform/tests/SpoolerFixture.h"
#include "productcommon/controls/ComboBoxLanguage.h"
#include "productcommon/controls/ComboBoxPrinter.h"
#include "productcommon/controls/ComboBoxPrinters.h"

namespace {

CStringArray Names(std::initializer_list<const char*> names) {
  CStringArray array;
  for (const char* name : names) array.Add(name);
  return array;
}

std::vector<std::string> Entries(const CComboBox& box) {
  std::vector<std::string> entries;
  for (int i = 0; i < box.GetCount(); ++i) entries.push_back(box.GetLBText(i).str());
  return entries;
}

// Stands in for the message table: it gives the text of entry 0 in French for 12, in Spanish for
// 10 and in English otherwise. The literals are split after \xA9 because a hex escape takes in
// every hex digit that follows, and the "fa" of "faut" would count as two more.
CString Message6(WORD language) {
  return language == 12 ? "Langue par d\xC3\xA9" "faut" : language == 10 ? "Idioma predeterminado" : "Default language";
}

}  // namespace

TEST(ComboBoxLanguageTest, FillsTheTableAndSelectsByLanguageId) {
  CComboBoxLanguage box(Message6);
  // The first argument picks the language of the default entry's text, the second the language to
  // select.
  box.Fill(12, 12);
  EXPECT_EQ(Entries(box),
            (std::vector<std::string>{"Langue par d\xC3\xA9" "faut", "Fran\xC3\xA7" "ais", "English", "Spanish"}));
  EXPECT_EQ(box.GetLBText(box.GetCurSel()), "Fran\xC3\xA7" "ais");
  EXPECT_EQ(box.GetSelectedLanguage(), 12);
  // An entry's data is its row in the language table, not its language id.
  for (int i = 0; i < box.GetCount(); ++i) EXPECT_EQ(box.GetItemData(i), static_cast<DWORD_PTR>(i));

  box.Fill(9, 0xFFFF);
  EXPECT_EQ(box.GetCurSel(), 0) << "0xFFFF selects the default entry";
  EXPECT_EQ(box.GetLBText(0), "Default language");
  EXPECT_EQ(box.GetSelectedLanguage(), 0xFFFF);

  box.Fill(9, 16);
  // GetSelectedLanguage answers 0xFFFF both for the default entry and for no selection, so
  // GetCurSel is needed to tell the two apart.
  EXPECT_EQ(box.GetCurSel(), -1) << "a language without row selects nothing";
  EXPECT_EQ(box.GetSelectedLanguage(), 0xFFFF);
  // Row 3 holds language 10, yet without a selection the answer is 0xFFFF.
  EXPECT_EQ(box.GetLanguageAt(3), 0xFFFF) << "nothing selected";
  box.SelectItemByData(3);
  EXPECT_EQ(box.GetSelectedLanguage(), 10);
  EXPECT_EQ(box.GetLanguageAt(2), 9);
  box.SelectItemByData(7);
  EXPECT_EQ(box.GetSelectedLanguage(), 10) << "unknown data keeps the selection";
  // The data 9 is the id of English but lies outside rows 0 to 3; the 0xFFFF below shows that it
  // is looked up as a row.
  int added = box.AddStringWithData(9, "Other");
  box.SetCurSel(added);
  EXPECT_EQ(box.GetSelectedLanguage(), 0xFFFF) << "data of no row";
}

TEST(ComboBoxLanguageTest, TheDefaultTextLanguageComesFromTheLocale) {
  struct Case {
    const char* locale;
    const char* label;
  };
  for (const Case& c : {Case{"es_ES.UTF-8", "Idioma predeterminado"}, Case{"fr_FR.UTF-8", "Langue par d\xC3\xA9" "faut"},
                        Case{"C", "Default language"}}) {
    // LC_ALL overrides the other locale variables, so the machine's own settings cannot change the
    // result. With 0xFFFF as the text language, Fill takes the language from this locale.
    ScopedEnv all("LC_ALL", c.locale);
    CComboBoxLanguage box(Message6);
    box.Fill(0xFFFF, 9);
    EXPECT_EQ(box.GetLBText(0), c.label) << c.locale;
    EXPECT_EQ(box.GetSelectedLanguage(), 9);
  }
}

TEST(ComboBoxPrinterTest, FillOrdersSelectsAndKeepsTheSelectionWhileSorting) {
  CComboBoxPrinter box;
  // The extra name goes in first, then the printers in turn: HP LaserJet is selected at index 1,
  // before Zeta, and brother then pushes it to index 2. The selection has to move along with its
  // entry.
  box.Fill("hp laserjet", Names({"Zeta", "HP LaserJet", "brother"}), Names({"<default>"}));
  EXPECT_EQ(Entries(box), (std::vector<std::string>{"<default>", "brother", "HP LaserJet", "Zeta"}));
  EXPECT_EQ(box.GetSelectedPrinter(), "HP LaserJet") << "without regard to case, kept while later ones sort before it";

  box.Fill("absent", Names({"Zeta", "alpha"}), CStringArray());
  EXPECT_EQ(box.GetSelectedPrinter(), "alpha") << "entry 0";
  box.Fill("absent", CStringArray(), CStringArray());
  EXPECT_EQ(box.GetCurSel(), -1);
  EXPECT_EQ(box.GetSelectedPrinter(), "");

  CComboBoxPrinter unsorted;
  unsorted.SetSorted(FALSE);
  // Unsorted entries keep their order of insertion, extra names first. Both "P" at index 1 and "p"
  // at index 3 match the wanted name, and the later match replaces the earlier one.
  unsorted.Fill("P", Names({"b", "p", "a"}), Names({"x", "P"}));
  EXPECT_EQ(Entries(unsorted), (std::vector<std::string>{"x", "P", "b", "p", "a"}));
  EXPECT_EQ(unsorted.GetCurSel(), 3) << "the last equal entry stays selected";
  CStringArray names;
  EXPECT_TRUE(unsorted.GetPrinterNames(names));
  // The two extra names are counted with the three printers.
  ASSERT_EQ(names.GetSize(), 5);
  EXPECT_EQ(names[0], "x");
  unsorted.SetSelection(0);
  EXPECT_EQ(unsorted.GetSelectedPrinter(), "x");
}

TEST(ComboBoxPrintersTest, EntryTextsAndDeleteAll) {
  CComboBoxPrinters box;
  EXPECT_EQ(box.AddPrinter({"Office", "", ""}), 0);
  EXPECT_EQ(box.AddPrinter({"Lab", "host1", ""}), 1);
  EXPECT_EQ(box.AddPrinter({"Hall", "", "second floor"}), 2);
  EXPECT_EQ(box.AddPrinter({"Desk", "host2", "colour"}), 3);
  EXPECT_EQ(Entries(box), (std::vector<std::string>{"Office", "Lab@host1", "Hall (second floor)", "Desk@host2 (colour)"}));
  EXPECT_EQ(box.GetSelectedText(), "");
  box.SetCurSel(3);
  EXPECT_EQ(box.GetSelectedText(), "Desk@host2 (colour)");
  // DeleteString returns the number of entries left. The selected entry moves from index 3 to 2,
  // and the selection has to move with it.
  EXPECT_EQ(box.DeleteString(0), 3);
  EXPECT_EQ(box.GetSelectedText(), "Desk@host2 (colour)") << "the selection follows its entry";
  box.DeleteAll();
  EXPECT_EQ(box.GetCount(), 0);
  EXPECT_EQ(box.GetSelectedText(), "");
}

class ComboBoxPrinterSpoolerTest : public SpoolerFixture {};

TEST_F(ComboBoxPrinterSpoolerTest, LocalPrintersAndTheirChanges) {
  CComboBoxPrinter box;
  EXPECT_FALSE(box.HasPrinterListChanged(TRUE)) << "both empty";
  AddLocalPort(m_root.Path() + "/out.prn");
  AddTestPrinter("Office", m_root.Path() + "/out.prn");
  AddTestPrinter("lab", m_root.Path() + "/out.prn");
  EXPECT_TRUE(box.HasPrinterListChanged(TRUE));
  box.FillWithLocalPrinters("LAB", CStringArray(), TRUE);
  // The order ignores case: by byte value "Office" would come before "lab".
  EXPECT_EQ(Entries(box), (std::vector<std::string>{"lab", "Office"}));
  EXPECT_EQ(box.GetSelectedPrinter(), "lab");
  EXPECT_FALSE(box.HasPrinterListChanged(TRUE));
  // The box now holds three entries against the spooler's two, since the comparison counts the
  // extra name too.
  box.FillWithLocalPrinters("", Names({"<none>"}), TRUE);
  EXPECT_TRUE(box.HasPrinterListChanged(TRUE)) << "an extra name that is no printer";
}
