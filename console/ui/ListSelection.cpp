/*
 * Reads, replaces and selects rows by the text of column 0; a negative index from the cells means
 * no such row, and the functions then change no cell or selection.
 */
#include "console/ui/ListSelection.h"

CString GetSelectedItemText(const CListCells& cells) {
  int item = cells.GetFirstSelectedItem();
  return item < 0 ? CString() : cells.GetCellText(item, 0);
}

void SetSelectedItemText(CListCells& cells, const CString& text) {
  int item = cells.GetFirstSelectedItem();
  if (item >= 0) cells.SetCellText(item, 0, text);
}

void SetSelectedItemText(CListCtrlEx& list, const CString& text) {
  SetSelectedItemText(list.Cells(), text);
  list.Refresh();
}

void SelectItemByText(CListCells& cells, const CString& text) {
  int item = cells.FindItemText(0, text);
  if (item >= 0) cells.SelectAndFocusItem(item);
}
