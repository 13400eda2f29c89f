/*
 * Copies driver mappings between an array and the list's cells and keeps the column titles in the
 * chosen language. Changes go into Cells() first and show only after Refresh(), which is why the
 * public methods that change rows end with it. ReadIntoArray empties the target and rebuilds it
 * from the rows in list order. InitColumns must have run before Relocalize has anything to
 * retitle.
 */
#include "console/ui/ListCtrlDriverMappings.h"

#include "console/config/ConsoleMessages.h"
#include "console/ui/ControlTexts.h"

namespace {

struct TColumn {
  int message;
  int width;
};
const TColumn kColumns[] = {{275, 250}, {276, 250}};

// A requested position, not a row number: later writes must use the row that InsertItem returns.
constexpr int kAppend = 10000;

}  // namespace

void CListCtrlDriverMappings::InitColumns(WORD language) {
  for (int column = 0; column < 2; ++column) {
    InsertColumn(column, CConsoleMessages::GetConsoleMessageText(language, 0, kColumns[column].message),
                 wxLIST_FORMAT_LEFT, kColumns[column].width);
  }
}

void CListCtrlDriverMappings::FillFromArray(const CTrovanelCommon::CDriverMappings& mappings) {
  for (INT_PTR i = 0; i < mappings.GetSize(); ++i) AppendRow(mappings[i].Source, mappings[i].Substitute);
  // AppendRow touches only the cells, so one refresh after the loop shows all the new rows at
  // once. Rows already present stay, and the mappings follow them.
  Refresh();
}

void CListCtrlDriverMappings::ReadIntoArray(CTrovanelCommon::CDriverMappings& mappings) const {
  mappings.RemoveAll();
  for (int row = 0; row < Cells().GetItemCount(); ++row) {
    CTrovanelCommon::CDriverMapping mapping;
    GetEntry(row, mapping.Source, mapping.Substitute);
    mappings.Add(mapping);
  }
}

void CListCtrlDriverMappings::AddEntry(const CString& workstationDriver, const CString& serverDriver) {
  AppendRow(workstationDriver, serverDriver);
  Refresh();
}

void CListCtrlDriverMappings::AppendRow(const CString& workstationDriver, const CString& serverDriver) {
  int row = Cells().InsertItem(kAppend, workstationDriver);
  Cells().SetCellText(row, 1, serverDriver);
}

BOOL CListCtrlDriverMappings::GetEntry(int row, CString& workstationDriver, CString& serverDriver) const {
  if (row < 0 || row >= Cells().GetItemCount()) return FALSE;
  workstationDriver = Cells().GetCellText(row, 0);
  serverDriver = Cells().GetCellText(row, 1);
  return TRUE;
}

BOOL CListCtrlDriverMappings::SetEntry(int row, const CString& workstationDriver, const CString& serverDriver) {
  // The list is shown again only when both cells took their text.
  if (!Cells().SetCellText(row, 0, workstationDriver) || !Cells().SetCellText(row, 1, serverDriver)) return FALSE;
  Refresh();
  return TRUE;
}

void CListCtrlDriverMappings::Relocalize(WORD language) {
  for (int column = 0; column < 2 && column < GetColumnCount(); ++column) {
    wxListItem item;
    // With the text alone in the mask, the column's width and alignment stay as they are.
    item.SetMask(wxLIST_MASK_TEXT);
    item.SetText(WxText(CConsoleMessages::GetConsoleMessageText(language, 0, kColumns[column].message)));
    SetColumn(column, item);
  }
}
