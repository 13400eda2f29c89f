// The console's extended list: a report-view virtual wxListCtrl that shows the rows of its CListCells
// (cell colours, bold cells, check boxes as images: unchecked, checked, checked and locked in red), the
// empty-list text centred under the header, and toggles a cell's check box on a click on its image.
// After a toggle the parent gets wxEVT_LISTCTRLEX_CHECKBOX_CLICKED with the item (GetInt) and the
// column (GetExtraLong). Derived lists change Cells() and then call Refresh() to show it; the columns
// are then fitted to their titles and entries.
#pragma once

#include "console/ui/ListCells.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

wxDECLARE_EVENT(wxEVT_LISTCTRLEX_CHECKBOX_CLICKED, wxCommandEvent);

class CListCtrlEx : public wxListCtrl {
 public:
  CListCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0);

  CListCells& Cells() { return m_cells; }
  const CListCells& Cells() const { return m_cells; }
  // The rows (and, for a list without columns yet, the columns) of cells kept elsewhere, shown.
  void ShowCells(const CListCells& cells);
  // A shown column's title replaced (a relabelled page's lists) and the columns fitted to it; nothing
  // for a column the list lacks.
  void SetColumnTitle(int column, const CString& title);
  int InsertColumn(int index, const CString& title, int format = wxLIST_FORMAT_LEFT, int width = 80);
  // The rows and the selection of the cells shown again.
  void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
  void SetEmptyText(LPCTSTR text);
  // The window that shows the rows and takes their clicks.
  wxWindow* GetRowsWindow() const { return m_rows; }
  // The window of the column titles (none without one).
  wxWindow* GetHeaderWindow() const { return m_header; }

  // The image of a check state (-1 none) and lock.
  static int CheckImage(int state, BOOL locked);

  // The cell's rectangle in client coordinates: the item's bounds cut to the column's span (column 0
  // ends where column 1 starts). FALSE for an item or column the list lacks.
  BOOL GetCellRect(int item, int column, wxRect& rect) const;
  // Where the toolkit draws a cell's check box image (at the cell's left edge), with its margin.
  static wxRect GetCheckBoxRect(const wxRect& cell);
  // The colours of a cell from its record: gray text for a disabled item; FALSE without a record.
  BOOL GetCellColors(int item, int column, wxColour& text, wxColour& back) const;
  // One cell shown again after its record changed (the toolkit repaints the whole row).
  void RedrawCell(int item, int column);

 protected:
  // The click of the rows window; the sortable list overrides it for its read-only check boxes.
  virtual void OnLButtonDown(wxMouseEvent& event) { ClickCell(event, TRUE); }
  // A click outside every row is swallowed; with toggle, a click on a check box's image toggles it.
  void ClickCell(wxMouseEvent& event, BOOL toggle);

  wxString OnGetItemText(long item, long column) const override;
  int OnGetItemColumnImage(long item, long column) const override;
  wxItemAttr* OnGetItemColumnAttr(long item, long column) const override;
  // The generic list asks for one attribute a row: the first cell's.
  wxItemAttr* OnGetItemAttr(long item) const override { return OnGetItemColumnAttr(item, 0); }

 private:
  void OnSelection(wxListEvent& event);
  // Each shown column at least as wide as its title and, where the list has room, its widest entry;
  // the last column takes the rest and ends at the list's right edge, the others giving up room down
  // to their titles where the list is narrower than all of them (a column of width 0 stays hidden).
  void FitColumns();
  int EntryWidth(int column) const;
  int CellAt(int item, const wxPoint& point) const;
  void PlaceEmptyText();

  CListCells m_cells;
  wxImageList m_images;
  mutable wxItemAttr m_attr;
  wxWindow* m_rows = nullptr;
  wxWindow* m_header = nullptr;
  wxStaticText* m_empty = nullptr;
  BOOL m_showing = FALSE;  // Refresh puts the cells' selection into the control
};
