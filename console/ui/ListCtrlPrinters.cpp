/*
 * Sets up the columns of a printer list and fills its rows from either a JSON array or an array of
 * records. The static functions work on the cells alone; the members hand them the list's own
 * cells or window. Both fills write by fixed column number, so they depend on the order of the
 * column table.
 */
#include "console/ui/ListCtrlPrinters.h"

#include "console/ui/ListSelection.h"

#include <wx/wupdlock.h>

namespace {

const TListColumn kColumns[] = {
    {107, 180, wxLIST_FORMAT_LEFT}, {89, 170, wxLIST_FORMAT_LEFT},  {108, 130, wxLIST_FORMAT_LEFT},
    {109, 120, wxLIST_FORMAT_LEFT}, {110, 120, wxLIST_FORMAT_LEFT}, {111, 200, wxLIST_FORMAT_LEFT},
};

}  // namespace

const CListColumns& CListCtrlPrinters::Columns() {
  static const CListColumns s_columns(kColumns, static_cast<int>(std::size(kColumns)));
  return s_columns;
}

void CListCtrlPrinters::InitColumns(WORD language, BOOL withPortColumn) {
  // The last argument is the column to hide: 1 is the port column, -1 is none.
  Columns().InsertInto(*this, language, withPortColumn ? -1 : 1);
}

void CListCtrlPrinters::InitCells(CListCells& cells, WORD language, BOOL withPortColumn) {
  Columns().InsertInto(cells, language, withPortColumn ? -1 : 1);
}

void CListCtrlPrinters::FillCells(CListCells& cells, const CJSon& printers, const CString& selectName) {
  cells.DeleteAllItems();
  for (int i = 0; i < printers.GetCount(); ++i) {
    CJSon object;
    object.ReferTo(printers, i);
    CPrinterConfig printer;
    printer.FromJson(object);
    // 10000 stands for the end of the list; the texts go to the row returned, not to that number.
    int row = cells.InsertItem(10000, object.GetString("name"));
    cells.SetCellText(row, 1, printer.GetPortName() + " [" + object.GetString("portTypeStr") + "]");
    cells.SetCellText(row, 2, printer.GetLocalPrinterName());
    cells.SetCellText(row, 3, printer.GetComment());
    cells.SetCellText(row, 4, printer.GetLocation());
    cells.SetCellText(row, 5, printer.GetDriverName());
  }
  SelectItemByText(cells, selectName);
}

void CListCtrlPrinters::FillFromJson(const CJSon& printers, const CString& selectName) {
  wxWindowUpdateLocker lock(this);
  FillCells(Cells(), printers, selectName);
  Refresh();
  if (Cells().GetFirstSelectedItem() >= 0) EnsureVisible(Cells().GetFirstSelectedItem());
}

// Adds to the rows already there, so a second call with the same records doubles them. Columns 1
// and 2 are left unset.
void CListCtrlPrinters::AppendCells(CListCells& cells, const CPrinterArray& printers) {
  for (INT_PTR i = 0; i < printers.GetSize(); ++i) {
    const TPrinter& printer = printers[i];
    int row = cells.InsertItem(10000, printer.PrinterName);
    cells.SetCellText(row, 3, printer.Comment);
    cells.SetCellText(row, 4, printer.Location);
    cells.SetCellText(row, 5, printer.DriverName);
  }
}

void CListCtrlPrinters::FillFromList(const CPrinterArray& printers) {
  AppendCells(Cells(), printers);
  Refresh();
}
