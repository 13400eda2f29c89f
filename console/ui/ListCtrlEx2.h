// The console's sortable list: a CListCtrlEx that sorts on a click on a column title (one sort type a
// column, see CListSort; the same title again flips the direction), moves a column to a new place
// (MoveColumn, the drop of its CHeaderCtrlEx2), and keeps the highlight mode of its rows (0 label, 1 row from the
// label, 2 row to the client's edge).
#pragma once

#include "console/ui/HeaderCtrlEx2.h"
#include "console/ui/ListCtrlEx.h"
#include "console/ui/ListSort.h"

class CListCtrlEx2 : public CListCtrlEx {
 public:
  CListCtrlEx2(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = 0);

  BOOL EnableSort(BOOL enable) { return Exchange(m_sortEnabled, enable); }
  BOOL EnableHeaderDrag(BOOL enable) { return m_headerCtrl.EnableDrag(enable); }
  BOOL SetCheckBoxesReadOnly(BOOL readOnly);
  int SetSortColumn(int column) { return Exchange(m_sortColumn, column); }
  BOOL SetSortAscending(BOOL ascending) { return Exchange(m_sortAscending, ascending); }
  // FALSE, with no types left, when a type is above 6.
  BOOL SetColumnTypes(const BYTE* types, int count);
  // FALSE and the old reference kept when the text is no date-time.
  BOOL SetReferenceDate(LPCTSTR text);
  // Modes above 2 are refused (the current mode is returned).
  int SetHighlightMode(int mode);
  int GetHighlightMode() const { return m_highlightMode; }
  int GetSortColumn() const { return m_sortColumn; }
  BOOL IsSortAscending() const { return m_sortAscending; }

  void Sort();
  // A title click: the same column flips the direction, another sorts ascending.
  void OnHeaderItemClick(int column);
  BOOL MoveColumn(int source, int target);
  // The focused and the selected rows shown again when the focus comes or goes.
  void RedrawFocusAndSelection();

 protected:
  void OnLButtonDown(wxMouseEvent& event) override { ClickCell(event, !m_checksReadOnly); }

 private:
  template <class T>
  static T Exchange(T& member, T value) {
    T old = member;
    member = value;
    return old;
  }
  void ShowColumns();

  int m_highlightMode = 0;
  BOOL m_sortEnabled = FALSE;
  std::vector<BYTE> m_columnTypes;
  BOOL m_referenceValid = FALSE;
  double m_reference = 0;
  int m_sortColumn = -1;
  BOOL m_sortAscending = TRUE;
  CHeaderCtrlEx2 m_headerCtrl;
  BOOL m_checksReadOnly = FALSE;  // clicks leave the check boxes as they are
};
