/*
 * Converts between the bandwidth table's text and list rows, in both directions. CPortsBandwidth
 * does the parsing and formatting, while GetRow and SetRow map one entry to the four cells and
 * must agree on the column order. The static methods work on bare cells and refresh nothing, so a
 * caller that changes a shown list has to call Refresh() itself.
 */
#include "console/ui/ListCtrlPortsBandwidth.h"

#include <cstdlib>

namespace {

const TListColumn kColumns[] = {
    {309, 180, wxLIST_FORMAT_LEFT},
    {310, 105, wxLIST_FORMAT_LEFT},
    {311, 105, wxLIST_FORMAT_LEFT},
    {312, 50, wxLIST_FORMAT_RIGHT},
};

}  // namespace

const CListColumns& CListCtrlPortsBandwidth::Columns() {
  static const CListColumns s_columns(kColumns, static_cast<int>(std::size(kColumns)));
  return s_columns;
}

void CListCtrlPortsBandwidth::SetupAndFill(LPCTSTR text, WORD language) {
  EnableHeaderDrag(TRUE);
  Columns().InsertInto(*this, language);
  FillCells(Cells(), text);
  Refresh();
}

void CListCtrlPortsBandwidth::FillCells(CListCells& cells, LPCTSTR text) {
  CPortsBandwidth table;
  table.Parse(text);
  // Rows are added after those already in the cells; nothing is cleared first.
  for (INT_PTR i = 0; i < table.GetSize(); ++i) AppendRow(cells, table[i]);
}

CString CListCtrlPortsBandwidth::FormatCells(const CListCells& cells) {
  CPortsBandwidth table;
  for (int i = 0; i < cells.GetItemCount(); ++i) table.Add(GetRow(cells, i));
  CString text;
  table.Format(text);
  return text;
}

int CListCtrlPortsBandwidth::AppendRow(CListCells& cells, const CPortBandwidth& entry) {
  int item = cells.InsertItem(cells.GetItemCount(), entry.Name);
  // Writes the name again along with the rest, so new and edited rows share one method.
  SetRow(cells, item, entry);
  return item;
}

CPortBandwidth CListCtrlPortsBandwidth::GetRow(const CListCells& cells, int item) {
  CPortBandwidth entry;
  entry.Name = cells.GetCellText(item, 0);
  entry.AddressText = cells.GetCellText(item, 1);
  entry.MaskText = cells.GetCellText(item, 2);
  // Reading stops at the first character that is no digit: "12x" gives 12, and an empty or wordy
  // cell gives 0.
  entry.Bandwidth = static_cast<DWORD>(std::strtoul(cells.GetCellText(item, 3).GetString(), nullptr, 10));
  return entry;
}

void CListCtrlPortsBandwidth::SetRow(CListCells& cells, int item, const CPortBandwidth& entry) {
  cells.SetCellText(item, 0, entry.Name);
  cells.SetCellText(item, 1, entry.AddressText);
  cells.SetCellText(item, 2, entry.MaskText);
  cells.SetCellText(item, 3, FormatString("%u", entry.Bandwidth));
}
