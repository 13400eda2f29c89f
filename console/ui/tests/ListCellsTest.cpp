// The rows of the extended lists and the sort of the sortable ones, without a display.
#include <gtest/gtest.h>

#include "console/ui/ListCells.h"
#include "console/ui/ListSort.h"

namespace {

// Three rows for the tests below: "beta" has image 7 and user data 22, "Alpha" has user data 11,
// and "gamma" keeps the defaults and has no Size text.
CListCells ThreeRows() {
  CListCells cells;
  cells.InsertColumn(0, "Name");
  cells.InsertColumn(1, "Size");
  cells.InsertItem(0, "beta", 7, 22);
  cells.InsertItem(1, "Alpha", 0, 11);
  cells.InsertItem(2, "gamma");
  cells.SetCellText(0, 1, "20 KB");
  cells.SetCellText(1, 1, "3");
  return cells;
}

std::vector<CString> Column(const CListCells& cells, int column) {
  std::vector<CString> texts;
  for (int i = 0; i < cells.GetItemCount(); ++i) texts.push_back(cells.GetCellText(i, column));
  return texts;
}

TEST(ListCellsTest, RecordsAndNeutralResults) {
  CListCells cells = ThreeRows();
  EXPECT_EQ(11u, cells.GetItemUserData(1));
  EXPECT_EQ(7, cells.GetCell(0, 0)->image);
  EXPECT_EQ(LISTCELL_WINDOW_TEXT, cells.GetCell(0, 0)->textColor);
  // The default colour leaves the background as it was, so GetCell still reports LISTCELL_WINDOW.
  EXPECT_TRUE(cells.SetCellColors(0, 1, RGB(255, 0, 0), LISTCELL_DEFAULT_COLOR));
  EXPECT_EQ(RGB(255, 0, 0), cells.GetCell(0, 1)->textColor);
  EXPECT_EQ(LISTCELL_WINDOW, cells.GetCell(0, 1)->backColor);
  // The number is read from the start of the text, so "20 KB" gives 20.
  EXPECT_EQ(20, cells.GetCellInt(0, 1));
  // SetCellInt returns the value it replaces, here 20; the empty cell of row 2 below counts as 0.
  EXPECT_EQ(20, cells.SetCellInt(0, 1, -5));
  EXPECT_EQ("-5", cells.GetCellText(0, 1));
  EXPECT_EQ(0, cells.SetCellInt(2, 1, 9));

  // A column added after the items: their records stop before it.
  cells.InsertColumn(2, "Late");
  EXPECT_FALSE(cells.SetCellCheck(0, 2, 1));
  EXPECT_EQ(-1, cells.GetCellCheck(0, 2));
  // The two indexes just outside rows 0 to 2: setters give FALSE and getters give neutral values.
  for (int item : {-1, 3}) {
    EXPECT_FALSE(cells.SetItemUserData(item, 1));
    EXPECT_EQ(0u, cells.GetItemUserData(item));
    EXPECT_FALSE(cells.EnableItem(item, FALSE));
    EXPECT_FALSE(cells.IsItemSelected(item));
    EXPECT_EQ("", cells.GetCellText(item, 0));
  }
  EXPECT_EQ(-1, cells.InsertItem(-1, "refused"));
  EXPECT_EQ("No item to display", CListCells().GetEmptyText());
  // A null text clears the message and does not bring back the default one.
  cells.SetEmptyText(nullptr);
  EXPECT_EQ("", cells.GetEmptyText());
}

TEST(ListCellsTest, CheckBoxClicksAndSelection) {
  CListCells cells = ThreeRows();
  cells.SetCellChecked(0, 1, TRUE);
  // State 0 is a box without a mark, whereas -1 means the cell has no box.
  cells.SetCellCheck(1, 1, 0);
  cells.SetCellChecked(2, 1, TRUE);
  cells.SetCellLocked(2, 1, 1);
  EXPECT_TRUE(cells.ClickCheckBox(0, 1));
  EXPECT_EQ(0, cells.GetCellCheck(0, 1));
  EXPECT_TRUE(cells.ClickCheckBox(1, 1));
  EXPECT_TRUE(cells.IsCellChecked(1, 1));
  EXPECT_FALSE(cells.ClickCheckBox(2, 1));  // locked: the row is selected, the box stays
  EXPECT_TRUE(cells.IsCellChecked(2, 1));
  EXPECT_TRUE(cells.IsItemSelected(2));
  EXPECT_EQ(2, cells.GetFocusedItem());
  EXPECT_FALSE(cells.ClickCheckBox(0, 0));  // no box in that cell

  EXPECT_TRUE(cells.SelectOnlyItem(1));
  EXPECT_EQ(1, cells.GetFirstSelectedItem());
  // The search starts at the given row, includes it and does not wrap: row 1 is not found from 2,
  // but row 2 is found from 2 below.
  EXPECT_EQ(-1, cells.FindNextSelectedItem(2));
  // -1 stands for the last row, here row 2.
  EXPECT_TRUE(cells.SelectOnlyItem(-1));
  EXPECT_EQ(2, cells.FindNextSelectedItem(2));
  cells.DeselectAllItems();
  EXPECT_EQ(-1, cells.GetFirstSelectedItem());
  EXPECT_FALSE(CListCells().SelectOnlyItem(0));

  // The selected rows lie on both sides of "Alpha", so the first deletion must not shift the
  // second onto the wrong row.
  cells.SelectItem(0, TRUE);
  cells.SelectItem(2, TRUE);
  EXPECT_EQ(2, cells.DeleteSelectedItems());
  EXPECT_EQ(std::vector<CString>{"Alpha"}, Column(cells, 0));
}

TEST(ListCellsTest, FindMoveItemsAndColumns) {
  CListCells cells = ThreeRows();
  EXPECT_EQ(1, cells.FindItemTextNoCase(0, "ALPHA"));
  EXPECT_EQ(-1, cells.FindItemText(0, "ALPHA"));
  EXPECT_EQ(-1, CListCells().FindItemText(0, "x"));

  // The target is the row's final index: "beta" ends at 2, after "gamma".
  EXPECT_TRUE(cells.MoveItem(0, 2));
  EXPECT_EQ((std::vector<CString>{"Alpha", "gamma", "beta"}), Column(cells, 0));
  EXPECT_EQ(22u, cells.GetItemUserData(2));
  EXPECT_EQ("", cells.GetCellText(2, 1));  // other columns' texts are not carried

  cells = ThreeRows();
  cells.InsertColumn(2, "Kind");
  // For columns the target is a gap counted before the move. Gaps 0 and 1 both touch column 0, so
  // nothing moves; gap 3 is the end, where "Name" becomes column 2.
  EXPECT_FALSE(cells.MoveColumn(0, 0));
  EXPECT_FALSE(cells.MoveColumn(0, 1));
  EXPECT_TRUE(cells.MoveColumn(0, 3));
  EXPECT_EQ("Name", cells.GetColumn(2).title);
  EXPECT_EQ((std::vector<CString>{"20 KB", "3", ""}), Column(cells, 0));
  EXPECT_EQ((std::vector<CString>{"beta", "Alpha", "gamma"}), Column(cells, 2));
  EXPECT_TRUE(cells.MoveColumn(2, 0));
  EXPECT_EQ("Name", cells.GetColumn(0).title);
}

struct TCompare {
  const char* first;
  const char* second;
  int type;
  BOOL ascending;
  int expected;
};

TEST(ListSortTest, ComparisonByType) {
  // Type 0 compares without case and type 1 with case. Type 2 compares leading numbers, with "x"
  // read as 0. Type 5 compares decimals: "1.5e1" is 15, above 14. Equal values of types 3 and 5
  // give 1 ascending, not 0, and a text that is no date or time gives 0.
  const TCompare cases[] = {
      {"abc", "ABD", 0, TRUE, -1},       {"abc", "ABD", 0, FALSE, 1},     {"abc", "ABC", 0, TRUE, 0},
      {"abc", "ABC", 1, TRUE, 1},        {"same", "same", 1, FALSE, 0},   {"10 KB", "9", 2, TRUE, 1},
      {"10", "9", 2, FALSE, -1},         {"x", "0", 2, TRUE, 0},          {"1.5e1", "14", 5, TRUE, 1},
      {"2.0", "2", 5, TRUE, 1},          {"2.0", "2", 5, FALSE, -1},      {"a", "b", 4, TRUE, 0},
      {"2024-05-07 08:00", "07/05/2024 09:30", 3, TRUE, -1},              {"2024-05-07", "2024-05-07", 3, TRUE, 1},
      {"not a date", "2024-05-07", 3, TRUE, 0},                           {"25:00", "01:00", 3, TRUE, 0},
  };
  for (const TCompare& c : cases) {
    // The sort code holds the type in the high byte and the ascending flag in bit 0: type 3
    // ascending is 3 * 256 + 1 = 769.
    EXPECT_EQ(c.expected, CListSort::CompareTexts(c.first, c.second, c.type * 256 + (c.ascending ? 1 : 0), FALSE, 0))
        << c.first << " / " << c.second << " type " << c.type;
  }
  // 0x700 is type 7 descending, for which the texts count as equal.
  EXPECT_EQ(0, CListSort::CompareTexts("a", "b", 0x700, FALSE, 0));

  // Type 6 with reference 08:00: 07:00 counts as the next day, after 09:00.
  double reference = 0;
  ASSERT_TRUE(CListSort::ParseDate("08:00", reference));
  EXPECT_EQ(-1, CListSort::CompareTexts("09:00", "07:00", 6 * 256 + 1, TRUE, reference));
  // Type 3 ignores the reference, so 09:00 stays after 07:00.
  EXPECT_EQ(1, CListSort::CompareTexts("09:00", "07:00", 3 * 256 + 1, TRUE, reference));
}

TEST(ListSortTest, SortReordersRowsWithTheirRecords) {
  CListCells cells = ThreeRows();
  CListSort::Sort(cells, 0, 0, TRUE, FALSE, 0);
  EXPECT_EQ((std::vector<CString>{"Alpha", "beta", "gamma"}), Column(cells, 0));
  // User data 11 was inserted with "Alpha" and must follow it to row 0.
  EXPECT_EQ(11u, cells.GetItemUserData(0));
  CListSort::Sort(cells, 0, 0, FALSE, FALSE, 0);
  EXPECT_EQ((std::vector<CString>{"gamma", "beta", "Alpha"}), Column(cells, 0));
  // Type 2 sorts by number: the empty text counts as 0, then come 3 and 20. Sorted as text, "20
  // KB" would come before "3".
  CListSort::Sort(cells, 1, 2, TRUE, FALSE, 0);
  EXPECT_EQ((std::vector<CString>{"", "3", "20 KB"}), Column(cells, 1));
}

}  // namespace
