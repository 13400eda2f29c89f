/*
 * Carries a column drag from the header's mouse events to a callback that receives a source column
 * and a drop position. The handlers add the list's scroll position to x before they call the drag
 * rules, and DrawMarker subtracts it again to paint. The rules share m_armed, m_dragging, m_source
 * and m_target, and expect press, move and release in that order. Dragging is off until
 * EnableDrag, and Attach must supply the list and header before a handler runs.
 */
#include "console/ui/HeaderCtrlEx2.h"

#include <wx/dcclient.h>
#include <wx/listctrl.h>

namespace {

constexpr int kDividerPixels = 3;

}  // namespace

BOOL CHeaderCtrlEx2::EnableDrag(BOOL enable) {
  BOOL old = m_dragEnabled;
  m_dragEnabled = enable;
  return old;
}

void CHeaderCtrlEx2::SetMoveColumnCallback(void* owner, MoveColumnCallback callback) {
  m_owner = owner;
  m_callback = callback;
}

// Nothing here unbinds the handlers, so this object must live as long as the header can send mouse
// events.
void CHeaderCtrlEx2::Attach(wxListCtrl& list, wxWindow& header) {
  m_list = &list;
  m_header = &header;
  header.Bind(wxEVT_LEFT_DOWN, &CHeaderCtrlEx2::OnLeftDown, this);
  header.Bind(wxEVT_MOTION, &CHeaderCtrlEx2::OnMotion, this);
  header.Bind(wxEVT_LEFT_UP, &CHeaderCtrlEx2::OnLeftUp, this);
}

int CHeaderCtrlEx2::TargetAt(int x, const std::vector<int>& widths) {
  if (x <= 0) return 0;
  int right = 0;
  for (size_t column = 0; column < widths.size(); ++column) {
    right += widths[column];
    if (x < right) return static_cast<int>(column);
  }
  return static_cast<int>(widths.size());
}

// With widths 100 and 50, x 96 gives column 0, 97 to 103 give -1 and 104 gives column 1. The first
// column has no divider on its left, so x 0 still counts as its title.
int CHeaderCtrlEx2::TitleAt(int x, const std::vector<int>& widths) {
  int left = 0;
  for (size_t column = 0; column < widths.size(); ++column) {
    int right = left + widths[column];
    if (x < right - kDividerPixels) return x > left + kDividerPixels || column == 0 ? static_cast<int>(column) : -1;
    if (x < right + kDividerPixels) return -1;
    left = right;
  }
  return -1;
}

BOOL CHeaderCtrlEx2::DragButtonDown(int x, const std::vector<int>& widths) {
  if (!m_dragEnabled) return TRUE;
  int title = TitleAt(x, widths);
  if (title >= 0) {
    m_source = title;
    m_armed = TRUE;
  }
  return TRUE;
}

BOOL CHeaderCtrlEx2::DragMove(int x, BOOL leftDown, const std::vector<int>& widths, int height, BOOL& markerChanged) {
  markerChanged = FALSE;
  if (!m_dragEnabled) return TRUE;
  // A release that went unseen ends the drag here without a callback; this also clears the arming
  // left by a plain click, which DragButtonUp does not reset.
  if (!leftDown) {
    m_armed = m_dragging = FALSE;
    return TRUE;
  }
  if (m_armed) {
    m_armed = FALSE;
    m_dragging = TRUE;
    m_target = m_source;
    m_widths = widths;
    return FALSE;
  }
  if (!m_dragging) return TRUE;
  int target = TargetAt(x, m_widths);
  if (target == m_target) return FALSE;
  m_target = target;
  int x0 = 0;
  for (int column = 0; column < target; ++column) x0 += m_widths[static_cast<size_t>(column)];
  // With height 20 and the edge at 100 this spans 94 to 105 across and 9 to 20 down; DrawMarker
  // gets the edge back as 94 + 1 + 5.
  m_marker = wxRect(wxPoint(x0 - height / 4 - 1, height - height / 2 - 1), wxPoint(x0 + height / 4, height));
  markerChanged = TRUE;
  return FALSE;
}

BOOL CHeaderCtrlEx2::DragButtonUp() {
  if (!m_dragging) return FALSE;
  m_dragging = FALSE;
  m_widths.clear();
  // Source 1 with target 1 or 2 would leave the order as it is.
  if (m_target != m_source && m_target != m_source + 1 && m_callback) m_callback(m_owner, m_source, m_target);
  return TRUE;
}

std::vector<int> CHeaderCtrlEx2::ListWidths() const {
  std::vector<int> widths;
  for (int column = 0; column < m_list->GetColumnCount(); ++column) widths.push_back(m_list->GetColumnWidth(column));
  return widths;
}

void CHeaderCtrlEx2::OnLeftDown(wxMouseEvent& event) {
  DragButtonDown(event.GetX() + m_list->GetScrollPos(wxHORIZONTAL), ListWidths());
  event.Skip();
}

void CHeaderCtrlEx2::OnMotion(wxMouseEvent& event) {
  BOOL wasDragging = m_dragging;
  const wxRect previous = m_marker;
  BOOL markerChanged = FALSE;
  int height = m_header->GetClientSize().GetHeight();
  BOOL defaultHandling = DragMove(event.GetX() + m_list->GetScrollPos(wxHORIZONTAL), event.LeftIsDown(),
                                  ListWidths(), height, markerChanged);
  if (m_dragging && !wasDragging) m_header->CaptureMouse();
  if (markerChanged) DrawMarker(previous);
  if (defaultHandling) event.Skip();
}

// The former marker erased, the triangle drawn at the target's left edge.
void CHeaderCtrlEx2::DrawMarker(const wxRect& previous) {
  int scroll = m_list->GetScrollPos(wxHORIZONTAL);
  if (!previous.IsEmpty()) {
    wxRect erased = previous;
    erased.Offset(-scroll, 0);
    m_header->RefreshRect(erased, true);
    // Repaints at once, so the erasing cannot wipe the new triangle drawn below.
    m_header->Update();
  }
  int height = m_header->GetClientSize().GetHeight();
  int x0 = m_marker.GetLeft() + 1 + height / 4 - scroll;
  wxPoint triangle[] = {{x0, height}, {x0 - height / 4, height / 2}, {x0 + height / 4, height / 2}};
  wxClientDC dc(m_header);
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(*wxBLACK_BRUSH);
  dc.DrawPolygon(3, triangle);
}

void CHeaderCtrlEx2::OnLeftUp(wxMouseEvent& event) {
  // This comes before DragButtonUp, which clears m_dragging and may run the callback.
  if (m_dragging) {
    if (m_header->HasCapture()) m_header->ReleaseMouse();
    m_header->Refresh();
  }
  DragButtonUp();
  event.Skip();
}
