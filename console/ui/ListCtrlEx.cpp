/*
 * Draws a virtual list from m_cells, which holds the rows, the selection and the designed column
 * widths, while the wxListCtrl asks for text, images and colours through the OnGetItem overrides.
 * A change goes into the cells and reaches the screen through Refresh(), which sets the row count
 * and the selection, places the empty text and fits the columns. User input comes back the other
 * way: ClickCell writes a click into the cells and refreshes, and OnSelection copies the control's
 * own selection changes into them.
 */
#include "console/ui/ListCtrlEx.h"

#include <algorithm>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/settings.h>

wxDEFINE_EVENT(wxEVT_LISTCTRLEX_CHECKBOX_CLICKED, wxCommandEvent);

namespace {

constexpr int kBox = 13;
// The header's and the cells' margins around a text, and the rows looked at for an entry's width. A
// title keeps the least margin when the list has no more room (the header draws 5 pixels each side).
constexpr int kTitleMargin = 24;
constexpr int kLeastTitleMargin = 12;
constexpr int kCellMargin = 12;
constexpr int kMeasuredRows = 200;

// Takes the excess from the columns before the last, each in proportion to its width beyond its least
// one; never below that.
void Narrow(std::vector<int>& widths, const std::vector<int>& least, int last, int excess) {
  // A hidden column has width and least width 0, so it adds nothing here and gives up nothing
  // below.
  long long spare = 0;
  for (int i = 0; i < last; ++i) spare += widths[i] - least[i];
  if (spare <= 0) return;
  int left = static_cast<int>(std::min<long long>(excess, spare));
  for (int i = 0; i < last && left > 0; ++i) {
    int beyond = widths[i] - least[i];
    // The share is rounded up, so that the shares together reach the excess; left stops the last
    // ones from taking too much. With widths 100 and 60, least widths 40 and 40 and an excess of
    // 21, spare is 80: the first share is 15.75, taken as 16, the second 5.25, rounded to 6 but
    // cut to the 5 still left. The widths become 84 and 55.
    int share = static_cast<int>((beyond * static_cast<long long>(excess) + spare - 1) / spare);
    share = std::min({share, beyond, left});
    widths[i] -= share;
    left -= share;
  }
}

wxColour Colour(COLORREF color) { return wxColour(GetRValue(color), GetGValue(color), GetBValue(color)); }

// A sunken box with or without the eight strokes of the mark.
wxBitmap CheckBitmap(bool checked, const wxColour& mark) {
  // One pixel of margin on each side of the box.
  wxBitmap bitmap(kBox + 2, kBox + 2);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetPen(*wxGREY_PEN);
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawRectangle(1, 1, kBox, kBox);
  if (checked) {
    dc.SetPen(wxPen(mark));
    const int x0 = 1 + 10, y0 = 1 + 3;
    for (int k = 0; k < 8; ++k) {
      // The strokes run from right to left, each starting at y and reaching down to y + 3. They
      // start at y 4 for k = 0, sink to 8 at k = 4, then rise to 5 at k = 7: the long and the
      // short arm of the mark.
      int y = k <= 4 ? y0 + k : y0 + 8 - k;
      dc.DrawLine(x0 - k, y, x0 - k, y + 3);
    }
  }
  // The bitmap must be released from the device context before it is used elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

}  // namespace

CListCtrlEx::CListCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, style | wxLC_REPORT | wxLC_VIRTUAL), m_images(kBox + 2, kBox + 2) {
  // The order is fixed by CheckImage: 0 unchecked, 1 checked, 2 checked and locked. SetImageList
  // does not take ownership, so the list stays a member of this object.
  m_images.Add(CheckBitmap(false, *wxBLACK));
  m_images.Add(CheckBitmap(true, *wxBLACK));
  m_images.Add(CheckBitmap(true, *wxRED));
  SetImageList(&m_images, wxIMAGE_LIST_SMALL);
  // The generic list makes its rows' window first, then the header.
  m_rows = GetChildren().IsEmpty() ? static_cast<wxWindow*>(this) : GetChildren().GetFirst()->GetData();
  if (GetChildren().GetCount() > 1) m_header = GetChildren().Item(1)->GetData();
  // Created after the child windows were looked up, because this text is a child of the list too
  // and would otherwise be counted among them.
  m_empty = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(m_cells.GetEmptyText().GetString()),
                             wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  m_rows->Bind(wxEVT_LEFT_DOWN, &CListCtrlEx::OnLButtonDown, this);
  Bind(wxEVT_LIST_ITEM_SELECTED, &CListCtrlEx::OnSelection, this);
  Bind(wxEVT_LIST_ITEM_DESELECTED, &CListCtrlEx::OnSelection, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    PlaceEmptyText();
    if (m_rows == this) FitColumns();
    event.Skip();
  });
  // The columns share the rows window's width, which the generic list sets only after its own size
  // event: fitted then, they would take the width the list had before.
  if (m_rows != this) {
    m_rows->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
      FitColumns();
      event.Skip();
    });
  }
  PlaceEmptyText();
}

int CListCtrlEx::InsertColumn(int index, const CString& title, int format, int width) {
  // The cells keep their own record of the column, since FitColumns reads the title and the
  // designed width from there.
  m_cells.InsertColumn(index, title, format, width);
  return static_cast<int>(wxListCtrl::InsertColumn(index, wxString::FromUTF8(title.GetString()), format, width));
}

void CListCtrlEx::ShowCells(const CListCells& cells) {
  if (GetColumnCount() == 0) {
    for (int column = 0; column < cells.GetColumnCount(); ++column) {
      const CListCells::TColumn& info = cells.GetColumn(column);
      // The base method is called directly: the class's own InsertColumn would also add the column
      // to m_cells, which receives its columns with the copy below.
      wxListCtrl::InsertColumn(column, wxString::FromUTF8(info.title.GetString()), info.format, info.width);
    }
  }
  m_cells = cells;
  Refresh();
}

void CListCtrlEx::SetColumnTitle(int column, const CString& title) {
  if (column < 0 || column >= GetColumnCount()) return;
  // The cells' title too: the columns are fitted to it.
  m_cells.SetColumnTitle(column, title);
  wxListItem item;
  item.SetMask(wxLIST_MASK_TEXT);
  item.SetText(wxString::FromUTF8(title.GetString()));
  SetColumn(column, item);
  FitColumns();
}

int CListCtrlEx::CheckImage(int state, BOOL locked) {
  // State 1 is checked, -1 has no box, and other values show as unchecked. The lock matters only
  // for a checked box: state 0 with a lock still gives image 0.
  if (state == -1) return -1;
  if (state != 1) return 0;
  return locked ? 2 : 1;
}

void CListCtrlEx::Refresh(bool eraseBackground, const wxRect* rect) {
  // Setting item states raises selection events. Without this flag OnSelection would copy the
  // half-updated control back into the cells and lose the selection of rows not yet reached.
  m_showing = TRUE;
  SetItemCount(m_cells.GetItemCount());
  for (int i = 0; i < m_cells.GetItemCount(); ++i) {
    long state = (m_cells.IsItemSelected(i) ? wxLIST_STATE_SELECTED : 0) |
                 (m_cells.GetFocusedItem() == i ? wxLIST_STATE_FOCUSED : 0);
    // Both states are in the mask, so a row that lost its selection or focus in the cells loses it
    // in the control as well.
    SetItemState(i, state, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  }
  m_showing = FALSE;
  PlaceEmptyText();
  FitColumns();
  // The qualified call reaches the toolkit's repaint; an unqualified one would enter this override
  // again.
  wxListCtrl::Refresh(eraseBackground, rect);
}

int CListCtrlEx::EntryWidth(int column) const {
  int widest = 0;
  for (int i = 0; i < m_cells.GetItemCount() && i < kMeasuredRows; ++i) {
    int width = GetTextExtent(wxString::FromUTF8(m_cells.GetCellText(i, column).GetString())).x + kCellMargin;
    // The same 19 pixels that GetCheckBoxRect reserves. A text 40 pixels wide needs 52, or 71 with
    // a check box.
    if (m_cells.GetCellCheck(i, column) >= 0) width += kBox + 6;
    widest = std::max(widest, width);
  }
  return widest;
}

// Widths are first wished for, then limited, then narrowed. Take a room of 300, titles of 50 and
// 60 pixels, entries needing 220 and 180, and designed widths of 150 and 100. The wishes add up to
// 400, so the first column falls back to 150 and the last takes the remaining 150. In a room of
// 200 the last must keep 72, so the first is narrowed by 22 to 128.
void CListCtrlEx::FitColumns() {
  int count = std::min(GetColumnCount(), m_cells.GetColumnCount());
  std::vector<int> titles(static_cast<size_t>(count)), least(static_cast<size_t>(count)),
      widths(static_cast<size_t>(count));
  int last = -1, fitted = 0;
  for (int i = 0; i < count; ++i) {
    // Skipped columns keep the zeros the vectors started with, which Narrow relies on.
    if (m_cells.GetColumn(i).width == 0) continue;
    int text = GetTextExtent(wxString::FromUTF8(m_cells.GetColumn(i).title.GetString())).x;
    titles[i] = text + kTitleMargin;
    least[i] = text + kLeastTitleMargin;
    widths[i] = std::max(titles[i], EntryWidth(i));
    fitted += widths[i];
    last = i;
  }
  // Without a shown column there is no last one to index below.
  if (last < 0) return;
  int room = m_rows->GetClientSize().x;
  int used = 0;
  for (int i = 0; i < count; ++i) {
    if (m_cells.GetColumn(i).width == 0) continue;
    // Without room for every entry, a column keeps its designed width, never less than its title.
    if (fitted > room) widths[i] = std::max(titles[i], std::min(widths[i], m_cells.GetColumn(i).width));
    if (i != last) used += widths[i];
  }
  // Still too wide: the columns before the last give up room down to their titles' least width, so
  // that the last one ends at the list's right edge.
  if (used > room - least[last]) {
    Narrow(widths, least, last, used - (room - least[last]));
    used = 0;
    // Summed again because Narrow stops at the least widths and may have taken less than asked.
    // The last column then still keeps its own least width, even if the columns exceed the room.
    for (int i = 0; i < last; ++i) used += widths[i];
  }
  widths[last] = std::max(least[last], room - used);
  for (int i = 0; i < count; ++i) {
    if (m_cells.GetColumn(i).width != 0 && GetColumnWidth(i) != widths[i]) SetColumnWidth(i, widths[i]);
  }
}

void CListCtrlEx::SetEmptyText(LPCTSTR text) {
  m_cells.SetEmptyText(text);
  m_empty->SetLabel(wxString::FromUTF8(m_cells.GetEmptyText().GetString()));
  PlaceEmptyText();
}

// Centred, 10 pixels under the header; shown only while the list has no item.
void CListCtrlEx::PlaceEmptyText() {
  if (!m_empty) return;
  wxSize client = GetClientSize();
  // The difference between the two client heights is the header's height: with 200 and 176 it is
  // 24, and the text starts at 34.
  int top = client.GetHeight() - m_rows->GetClientSize().GetHeight() + 10;
  m_empty->SetSize(0, top, client.GetWidth(), m_empty->GetBestSize().GetHeight());
  m_empty->Show(m_cells.GetItemCount() == 0);
}

wxString CListCtrlEx::OnGetItemText(long item, long column) const {
  return wxString::FromUTF8(m_cells.GetCellText(static_cast<int>(item), static_cast<int>(column)).GetString());
}

int CListCtrlEx::OnGetItemColumnImage(long item, long column) const {
  const TListCellInfo* cell = m_cells.GetCell(static_cast<int>(item), static_cast<int>(column));
  if (!cell) return -1;
  int check = CheckImage(cell->check, cell->checkLocked);
  // A check box takes precedence over the cell's own image. Own images follow the three check box
  // images, so image 0 is entry 3 of the image list.
  return check != -1 ? check : (cell->image >= 0 ? cell->image + 3 : -1);
}

wxItemAttr* CListCtrlEx::OnGetItemColumnAttr(long item, long column) const {
  wxColour text, back;
  if (!GetCellColors(static_cast<int>(item), static_cast<int>(column), text, back)) return nullptr;
  // The list only borrows the returned pointer, so one mutable member serves every cell and is
  // overwritten by the next call.
  m_attr.SetTextColour(text);
  m_attr.SetBackgroundColour(back);
  wxFont font = GetFont();
  // The record needs no null test here, as GetCellColors has just returned TRUE for the same cell.
  if (m_cells.GetCell(static_cast<int>(item), static_cast<int>(column))->bold) font.MakeBold();
  m_attr.SetFont(font);
  return &m_attr;
}

BOOL CListCtrlEx::GetCellColors(int item, int column, wxColour& text, wxColour& back) const {
  const TListCellInfo* cell = m_cells.GetCell(item, column);
  if (!cell) return FALSE;
  text = m_cells.IsItemEnabled(item) ? Colour(cell->textColor) : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
  back = Colour(cell->backColor);
  return TRUE;
}

BOOL CListCtrlEx::GetCellRect(int item, int column, wxRect& rect) const {
  if (column < 0 || column >= GetColumnCount() || item < 0 || item >= GetItemCount()) return FALSE;
  wxRect bounds;
  if (!GetItemRect(item, bounds, wxLIST_RECT_BOUNDS)) return FALSE;
  int left = bounds.x;
  // The left edge is the sum of the widths before it: with columns of 100 and 80, column 1 starts
  // 100 pixels from the row's left.
  for (int c = 0; c < column; ++c) left += GetColumnWidth(c);
  rect = wxRect(left, bounds.y, GetColumnWidth(column), bounds.height);
  return TRUE;
}

wxRect CListCtrlEx::GetCheckBoxRect(const wxRect& cell) {
  return wxRect(cell.x, cell.y, std::min(kBox + 6, cell.width), cell.height);
}

void CListCtrlEx::RedrawCell(int item, int column) {
  if (m_cells.GetCell(item, column)) RefreshItem(item);
}

int CListCtrlEx::CellAt(int item, const wxPoint& point) const {
  wxRect cell;
  // GetCellRect returns FALSE past the last column, which ends the loop.
  for (int column = 0; GetCellRect(item, column, cell); ++column) {
    if (cell.Contains(point)) return column;
  }
  return -1;
}

void CListCtrlEx::ClickCell(wxMouseEvent& event, BOOL toggle) {
  int flags = 0;
  long item = HitTest(event.GetPosition(), flags);
  if (item == wxNOT_FOUND) return;
  // The event's point is relative to the rows window, while GetCellRect answers in the list's
  // coordinates. Going through the screen adds the offset between the two windows.
  wxPoint point = ScreenToClient(m_rows->ClientToScreen(event.GetPosition()));
  int column = CellAt(static_cast<int>(item), point);
  wxRect cell;
  BOOL onBox = toggle && column != -1 && GetCellRect(static_cast<int>(item), column, cell) &&
               GetCheckBoxRect(cell).Contains(point);
  // The selection is set in the cells before Refresh, which would otherwise put the old one back
  // into the control.
  m_cells.SelectOnlyItem(static_cast<int>(item));
  m_cells.SelectAndFocusItem(static_cast<int>(item));
  BOOL toggled = onBox && m_cells.ClickCheckBox(static_cast<int>(item), column);
  Refresh();
  // A click beside the last column still selects its row, but ends here without reaching the
  // toolkit's own handling.
  if (column == -1) return;
  if (toggled) {
    // Sent after Refresh, so the parent's handler finds the control and the cells in agreement.
    wxCommandEvent clicked(wxEVT_LISTCTRLEX_CHECKBOX_CLICKED, GetId());
    clicked.SetEventObject(this);
    clicked.SetInt(static_cast<int>(item));
    clicked.SetExtraLong(column);
    if (GetParent()) GetParent()->GetEventHandler()->ProcessEvent(clicked);
  }
  // Lets the rows window go on with its normal handling of the click.
  event.Skip();
}

// The control's own selection changes (keyboard, default clicks) kept in the cells.
void CListCtrlEx::OnSelection(wxListEvent& event) {
  event.Skip();
  if (m_showing) return;
  // One event stands for one row, yet the whole selection is read again, so the cells match the
  // control whatever changed.
  for (int i = 0; i < m_cells.GetItemCount(); ++i) {
    m_cells.SelectItem(i, GetItemState(i, wxLIST_STATE_SELECTED) != 0);
  }
}
