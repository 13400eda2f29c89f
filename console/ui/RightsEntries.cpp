/*
 * Edits a list of texts held in the first column of a CListCells, which carries both entries and
 * selection; the methods keep no state. Adding and replacing do not test the text with
 * IsValidEntry, so a caller has to do that first.
 */
#include "console/ui/RightsEntries.h"

namespace {

// Passed to InsertItem as the row to place a text at the end.
constexpr int kAppend = 10000;
constexpr char kSeparator = '!';

}  // namespace

void CRightsEntries::FillFromArray(CListCells& cells, const CStringArray& entries) {
  for (const CString& text : entries) AddEntry(cells, text);
}

void CRightsEntries::ReadIntoArray(const CListCells& cells, CStringArray& entries) {
  entries.RemoveAll();
  for (int row = 0; row < cells.GetItemCount(); ++row) entries.Add(cells.GetCellText(row, 0));
}

void CRightsEntries::AddEntry(CListCells& cells, const CString& text) { cells.InsertItem(kAppend, text); }

BOOL CRightsEntries::AddEntryUnique(CListCells& cells, const CString& text) {
  if (cells.FindItemTextNoCase(0, text) >= 0) return FALSE;
  AddEntry(cells, text);
  return TRUE;
}

CString CRightsEntries::GetSelectedEntry(const CListCells& cells) {
  int row = cells.GetFirstSelectedItem();
  return row >= 0 ? cells.GetCellText(row, 0) : CString();
}

void CRightsEntries::SetSelectedEntry(CListCells& cells, const CString& text) {
  int row = cells.GetFirstSelectedItem();
  if (row >= 0) cells.SetCellText(row, 0, text);
}

void CRightsEntries::DeleteSelectedEntry(CListCells& cells) {
  int row = cells.GetFirstSelectedItem();
  if (row >= 0) cells.DeleteItem(row);
}

BOOL CRightsEntries::HasOneSelected(const CListCells& cells) {
  int first = cells.GetFirstSelectedItem();
  // The search goes on behind the first selected row: with row 2 selected it starts at 3, and a
  // further hit means more than one.
  return first >= 0 && cells.FindNextSelectedItem(first + 1) < 0;
}

BOOL CRightsEntries::IsValidEntry(const CString& text) { return !text.IsEmpty() && text.Find(kSeparator) < 0; }
