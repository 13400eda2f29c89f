/*
 * Adds sorting, column moves and a highlight mode to the extended list. A title click reaches
 * OnHeaderItemClick only while sorting is enabled; it sets the column and direction, and Sort()
 * then reorders the cells and refreshes. A dropped title arrives through the callback given to
 * m_headerCtrl and ends in MoveColumn, which rearranges the cells before the control's columns are
 * rebuilt from them.
 */
#include "console/ui/ListCtrlEx2.h"

CListCtrlEx2::CListCtrlEx2(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : CListCtrlEx(parent, id, pos, size, style),
      m_headerCtrl(this, [](void* owner, int source, int target) {
        static_cast<CListCtrlEx2*>(owner)->MoveColumn(source, target);
      }) {
  if (GetHeaderWindow()) m_headerCtrl.Attach(*this, *GetHeaderWindow());
  Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& event) {
    if (m_sortEnabled) OnHeaderItemClick(event.GetColumn());
  });
  auto focus = [this](wxFocusEvent& event) {
    event.Skip();
    RedrawFocusAndSelection();
  };
  GetRowsWindow()->Bind(wxEVT_SET_FOCUS, focus);
  GetRowsWindow()->Bind(wxEVT_KILL_FOCUS, focus);
}

void CListCtrlEx2::RedrawFocusAndSelection() {
  int focused = Cells().GetFocusedItem();
  if (focused >= 0 && focused < GetItemCount()) RefreshItem(focused);
  for (int item = Cells().GetFirstSelectedItem(); item >= 0 && item < GetItemCount();
       item = Cells().FindNextSelectedItem(item + 1)) {
    RefreshItem(item);
  }
  // Paints the invalidated rows at once instead of at the next paint event.
  Update();
}

BOOL CListCtrlEx2::SetCheckBoxesReadOnly(BOOL readOnly) { return Exchange(m_checksReadOnly, readOnly); }

BOOL CListCtrlEx2::SetColumnTypes(const BYTE* types, int count) {
  m_columnTypes.clear();
  for (int i = 0; i < count; ++i) {
    if (types[i] > CListSort::kMaxType) {
      // One bad type discards those already taken, so no partial set remains; Sort() then uses
      // type 0 for each column.
      m_columnTypes.clear();
      return FALSE;
    }
    m_columnTypes.push_back(types[i]);
  }
  return TRUE;
}

BOOL CListCtrlEx2::SetReferenceDate(LPCTSTR text) {
  double days = 0;
  // Parsed into a local, so a failed parse leaves the stored reference untouched.
  if (!text || !CListSort::ParseDate(text, days)) return FALSE;
  m_reference = days;
  m_referenceValid = TRUE;
  return TRUE;
}

int CListCtrlEx2::SetHighlightMode(int mode) {
  if (mode < 0 || mode > 2) return m_highlightMode;
  int old = Exchange(m_highlightMode, mode);
  Refresh();
  return old;
}

void CListCtrlEx2::Sort() {
  // A column without a type, including the initial -1, is passed on with type 0.
  int type = m_sortColumn >= 0 && static_cast<size_t>(m_sortColumn) < m_columnTypes.size()
                 ? m_columnTypes[static_cast<size_t>(m_sortColumn)]
                 : 0;
  CListSort::Sort(Cells(), m_sortColumn, type, m_sortAscending, m_referenceValid, m_reference);
  Refresh();
}

void CListCtrlEx2::OnHeaderItemClick(int column) {
  if (column == m_sortColumn) {
    m_sortAscending = !m_sortAscending;
  } else {
    m_sortColumn = column;
    m_sortAscending = TRUE;
  }
  Sort();
}

BOOL CListCtrlEx2::MoveColumn(int source, int target) {
  if (!Cells().MoveColumn(source, target)) return FALSE;
  ShowColumns();
  return TRUE;
}

void CListCtrlEx2::ShowColumns() {
  // Removes only the control's columns; the cells keep theirs and supply the new ones.
  // AppendColumn is the toolkit's method, so nothing is inserted into the cells a second time.
  DeleteAllColumns();
  for (int column = 0; column < Cells().GetColumnCount(); ++column) {
    const CListCells::TColumn& shown = Cells().GetColumn(column);
    AppendColumn(wxString::FromUTF8(shown.title.GetString()), static_cast<wxListColumnFormat>(shown.format),
                 shown.width);
  }
  Refresh();
}
