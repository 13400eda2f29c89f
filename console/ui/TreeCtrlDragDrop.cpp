/*
 * A tree control that runs dragging and label editing itself but leaves the resulting change to
 * its parent. A drag starts in BeginDrag, which captures the mouse and starts a timer; mouse moves
 * and timer ticks then keep m_target current until EndDrag checks it and sends a CTreeDDEvent.
 * StopDrag is the common way out and resets the shared drag state. Label edits likewise end in an
 * event carrying the new text. Moving an item means copying its subtree and deleting the original,
 * so colours and fonts are kept in a map by item id, from which copies are made.
 */
#include "console/ui/TreeCtrlDragDrop.h"

#include <wx/textctrl.h>
#include <wx/wupdlock.h>

wxDEFINE_EVENT(wxEVT_TREEDD_DROPPED, CTreeDDEvent);
wxDEFINE_EVENT(wxEVT_TREEDD_LABELEDITED, CTreeDDEvent);

namespace {

constexpr int kScrollTimerMs = 75;
constexpr int kScrollStepPixels = 10;
constexpr int kExpandTicks = 11;

// A COLORREF holds red in its lowest byte: 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF.
wxColour ToColour(COLORREF color) {
  return wxColour(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

}  // namespace

CTreeCtrlDragDrop::CTreeCtrlDragDrop(wxWindow* parent, wxWindowID id)
    : CTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT | wxTR_EDIT_LABELS | wxTR_SINGLE),
      m_scrollTimer(this) {
  // The root is hidden and stands for the top level. DeleteItemTree spares it, so items can still
  // be added after DeleteAll.
  AddRoot("");
  Bind(wxEVT_TREE_BEGIN_DRAG, &CTreeCtrlDragDrop::OnBeginDrag, this);
  Bind(wxEVT_MOTION, &CTreeCtrlDragDrop::OnMouseMove, this);
  Bind(wxEVT_LEFT_UP, &CTreeCtrlDragDrop::OnLeftUp, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CTreeCtrlDragDrop::OnCaptureLost, this);
  Bind(wxEVT_TIMER, &CTreeCtrlDragDrop::OnTimer, this);
  Bind(wxEVT_KEY_DOWN, &CTreeCtrlDragDrop::OnKeyDown, this);
  Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CTreeCtrlDragDrop::OnBeginLabelEdit, this);
  Bind(wxEVT_TREE_END_LABEL_EDIT, &CTreeCtrlDragDrop::OnEndLabelEdit, this);
  Bind(wxEVT_TREE_DELETE_ITEM, &CTreeCtrlDragDrop::OnItemDeleted, this);
}

// The items go while this control still takes its own notifications.
CTreeCtrlDragDrop::~CTreeCtrlDragDrop() { DeleteAllItems(); }

// ---- deleting, copying and moving

void CTreeCtrlDragDrop::DeleteItemTree(const wxTreeItemId& item) {
  if (!item.IsOk()) return;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk();) {
    // The sibling is fetched first because the child's id is no longer valid once the child is
    // deleted.
    wxTreeItemId next = GetNextSibling(child);
    DeleteItemTree(child);
    child = next;
  }
  if (item != GetRootItem()) DeleteItem(item);
}

void CTreeCtrlDragDrop::DeleteChildren(const wxTreeItemId& item) {
  wxWindowUpdateLocker lock(this);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk();) {
    wxTreeItemId next = GetNextSibling(child);
    DeleteItemTree(child);
    child = next;
  }
}

void CTreeCtrlDragDrop::DeleteItem(const wxTreeItemId& item) { Delete(item); }

void CTreeCtrlDragDrop::DeleteAll() {
  wxWindowUpdateLocker lock(this);
  DeleteItemTree(GetRootItem());
}

// Copies a single item without its children: text, normal and selected image, bold state, colour
// and font. Without a valid insertAfter the copy goes to the end of newParent.
wxTreeItemId CTreeCtrlDragDrop::CopyItem(const wxTreeItemId& item, const wxTreeItemId& newParent,
                                         const wxTreeItemId& insertAfter) {
  wxTreeItemId copy = insertAfter.IsOk()
                          ? InsertItem(newParent, insertAfter, GetItemText(item), GetItemImage(item),
                                       GetItemImage(item, wxTreeItemIcon_Selected))
                          : AppendItem(newParent, GetItemText(item), GetItemImage(item),
                                       GetItemImage(item, wxTreeItemIcon_Selected));
  SetItemBold(copy, IsBold(item));
  SetItemColor(copy, GetItemColor(item));
  wxFont font;
  if (GetItemFont(item, font)) SetItemFont(copy, font);
  return copy;
}

// insertAfter places only the top item; descendants are appended in their existing order.
// newParent must not be the item or lie below it, or the loop would reach the fresh copy and copy
// it into itself without end. EndDrag refuses such targets before it sends its event.
wxTreeItemId CTreeCtrlDragDrop::CopyItemTree(const wxTreeItemId& item, const wxTreeItemId& newParent,
                                             const wxTreeItemId& insertAfter) {
  wxTreeItemId copy = CopyItem(item, newParent, insertAfter);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie)) {
    CopyItemTree(child, copy);
  }
  return copy;
}

// The item's id and those of its descendants are invalid afterwards, so callers go on with the
// returned id. Sorting reorders all children of newParent and so overrides the place given by
// insertAfter.
wxTreeItemId CTreeCtrlDragDrop::MoveItem(const wxTreeItemId& item, const wxTreeItemId& newParent,
                                         const wxTreeItemId& insertAfter, BOOL sort) {
  wxWindowUpdateLocker lock(this);
  wxTreeItemId copy = CopyItemTree(item, newParent, insertAfter);
  DeleteItemTree(item);
  if (sort) SortChildren(newParent);
  return copy;
}

void CTreeCtrlDragDrop::MoveItemTree(const wxTreeItemId& item, const wxTreeItemId& newParent) {
  wxTreeItemId copy = CopyItemTree(item, newParent);
  DeleteItemTree(item);
  SelectItem(copy);
}

CString CTreeCtrlDragDrop::GetEditText(const wxTreeItemId& item) { return GetItemText(item).utf8_str().data(); }

// Returns the item when the drag may end on it, otherwise an invalid id. Unless m_sameParent is
// set, the present parent is refused too, since a drop there would change nothing. Targets below
// the dragged item are not caught here but in EndDrag.
wxTreeItemId CTreeCtrlDragDrop::GetDropTarget(const wxTreeItemId& item) {
  if (item == m_dragged || !CanDropInto(item)) return wxTreeItemId();
  if (!m_sameParent && m_dragged.IsOk() && item == GetItemParent(m_dragged)) return wxTreeItemId();
  return item;
}

// ---- items

void CTreeCtrlDragDrop::SortTree(const wxTreeItemId& item) {
  SortChildren(item);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie)) {
    SortTree(child);
  }
}

void CTreeCtrlDragDrop::SetItemColor(const wxTreeItemId& item, COLORREF color) {
  // The value -1 stands for "no colour of its own" and reaches the toolkit as an invalid wxColour,
  // which restores the default.
  m_colorsFonts[item.GetID()].color = color;
  SetItemTextColour(item, color == static_cast<COLORREF>(-1) ? wxColour() : ToColour(color));
}

void CTreeCtrlDragDrop::SetItemFont(const wxTreeItemId& item, const wxFont& font) {
  m_colorsFonts[item.GetID()].font = font;
  CTreeCtrl::SetItemFont(item, font);
}

COLORREF CTreeCtrlDragDrop::GetItemColor(const wxTreeItemId& item) const {
  auto entry = m_colorsFonts.find(item.GetID());
  return entry == m_colorsFonts.end() ? static_cast<COLORREF>(-1) : entry->second.color;
}

BOOL CTreeCtrlDragDrop::GetItemFont(const wxTreeItemId& item, wxFont& font) const {
  auto entry = m_colorsFonts.find(item.GetID());
  // An entry may exist for its colour alone, so the font must be tested as well.
  if (entry == m_colorsFonts.end() || !entry->second.font.IsOk()) return FALSE;
  font = entry->second.font;
  return TRUE;
}

void CTreeCtrlDragDrop::OnItemDeleted(wxTreeEvent& event) {
  // An entry left behind could lend its colour and font to a later item that gets the same id.
  // Dropping the dragged item also ends the drag, as its id would dangle.
  m_colorsFonts.erase(event.GetItem().GetID());
  if (event.GetItem() == m_dragged) CancelDrag();
  event.Skip();
}

// ---- dragging

void CTreeCtrlDragDrop::OnBeginDrag(wxTreeEvent& event) {
  // The toolkit's own drag is not allowed: this control runs the drag itself.
  BeginDrag(event.GetItem());
}

void CTreeCtrlDragDrop::BeginDrag(const wxTreeItemId& item) {
  m_dragged = item;
  m_target = wxTreeItemId();
  m_hover = wxTreeItemId();
  m_hoverCount = 0;
  SelectItem(item);
  // A refused item is still selected, but m_dragging stays FALSE, so later mouse moves and ticks
  // do nothing.
  if (!CanDrag(item)) return;
  m_dragging = TRUE;
  if (!HasCapture()) CaptureMouse();
  // The timer is needed because a mouse held still sends no move events, yet scrolling and
  // expanding must go on.
  m_scrollTimer.Start(kScrollTimerMs);
}

void CTreeCtrlDragDrop::OnMouseMove(wxMouseEvent& event) {
  if (m_dragging) DragOver(event.GetPosition());
  event.Skip();
}

void CTreeCtrlDragDrop::DragOver(const wxPoint& point) {
  int flags = 0;
  wxTreeItemId item = HitTest(point, flags);
  // Over an item's icon or label that item is the candidate. Anywhere else the drop means the top
  // level, offered only when the dragged item is not there already. The hidden root has no row, so
  // it is never highlighted.
  if (item.IsOk() && (flags & wxTREE_HITTEST_ONITEM)) {
    m_target = GetDropTarget(item);
  } else if (GetItemParent(m_dragged) != GetRootItem() && CanDropInto(GetRootItem())) {
    m_target = GetRootItem();
  } else {
    m_target = wxTreeItemId();
  }
  Highlight(m_target.IsOk() && m_target != GetRootItem() ? m_target : wxTreeItemId());
  SetCursor(wxCursor(m_target.IsOk() ? wxCURSOR_SIZING : wxCURSOR_NO_ENTRY));
}

void CTreeCtrlDragDrop::OnLeftUp(wxMouseEvent& event) {
  event.Skip();
  if (m_dragging) EndDrag();
}

void CTreeCtrlDragDrop::EndDrag() {
  wxTreeItemId dragged = m_dragged;
  wxTreeItemId target = m_target;
  // The ids are copied first because StopDrag clears them. Stopping before the event gives the
  // mouse back before a handler runs, and a handler that deletes the dragged item no longer finds
  // a drag to cancel.
  StopDrag();
  if (!target.IsOk() || target == dragged) return;
  // Dragging a group onto an entry inside it ends here: climbing from the target reaches the
  // group.
  if (target != GetRootItem() && IsInSubtree(target, dragged)) return;
  CTreeDDEvent dropped(wxEVT_TREEDD_DROPPED, GetId(), NM_TREEDD_DROPPED);
  dropped.SetEventObject(this);
  dropped.m_item = dragged;
  dropped.m_target = target;
  GetEventHandler()->ProcessEvent(dropped);
  // Runs after the handler, so a target that has just received its first child opens too. The
  // handler must therefore leave the target item in place.
  if (target != GetRootItem() && ItemHasChildren(target)) Expand(target);
}

void CTreeCtrlDragDrop::CancelDrag() {
  if (m_dragging) StopDrag();
}

void CTreeCtrlDragDrop::StopDrag() {
  m_dragging = FALSE;
  // The capture may be gone already, as after a capture loss, and the toolkit does not allow a
  // release without one.
  if (HasCapture()) ReleaseMouse();
  m_scrollTimer.Stop();
  Highlight(wxTreeItemId());
  SetCursor(wxNullCursor);
  m_dragged = wxTreeItemId();
  m_target = wxTreeItemId();
}

void CTreeCtrlDragDrop::OnCaptureLost(wxMouseCaptureLostEvent&) { CancelDrag(); }

void CTreeCtrlDragDrop::Highlight(const wxTreeItemId& item) {
  if (m_highlighted.IsOk() && m_highlighted != item) SetItemDropHighlight(m_highlighted, false);
  if (item.IsOk()) SetItemDropHighlight(item, true);
  m_highlighted = item;
}

void CTreeCtrlDragDrop::OnTimer(wxTimerEvent& event) {
  if (!m_dragging || event.GetTimer().GetId() != m_scrollTimer.GetId()) {
    event.Skip();
    return;
  }
  AutoScroll();
  AutoExpand();
}

// A cursor 10 pixels or more above or below the window scrolls one line per full 10 pixels.
void CTreeCtrlDragDrop::AutoScroll() {
  wxPoint cursor = ScreenToClient(wxGetMousePosition());
  int height = GetClientSize().GetHeight();
  int below = cursor.y - height;
  int above = -cursor.y;
  wxTreeItemId first = GetFirstVisibleItem();
  // Between these limits DragOver alone decides the target.
  if (!first.IsOk() || (below < kScrollStepPixels && above < kScrollStepPixels)) return;
  wxRect row;
  GetBoundingRect(first, row);
  int visible = row.GetHeight() > 0 ? height / row.GetHeight() : 1;
  wxTreeItemId candidate;
  if (below >= kScrollStepPixels) {
    // With a height of 200, rows of 20 and the cursor at y 235, ten rows are visible. The
    // candidate is the ninth row after the first, and 35 / 10 scrolls three rows past it. That
    // edge row also becomes the drop target while the cursor is outside.
    candidate = StepShown(first, visible - 1);
    wxTreeItemId shown = StepShown(candidate, below / kScrollStepPixels);
    if (shown.IsOk()) ScrollTo(shown);
  } else {
    candidate = first;
    wxTreeItemId shown = StepShown(first, -(above / kScrollStepPixels));
    if (shown.IsOk()) ScrollTo(shown);
  }
  if (!candidate.IsOk()) return;
  m_target = GetDropTarget(candidate);
  Highlight(m_target);
}

// An item that stays highlighted for eleven ticks is expanded once.
void CTreeCtrlDragDrop::AutoExpand() {
  if (m_highlighted != m_hover) {
    m_hover = m_highlighted;
    m_hoverCount = 0;
  }
  if (!m_hover.IsOk()) return;
  // Testing for equality makes the expansion happen once per stay, after about 11 * 75 = 825 ms;
  // an item the user collapses again stays closed until the highlight changes.
  if (++m_hoverCount == kExpandTicks && ItemHasChildren(m_hover)) Expand(m_hover);
}

// The item rows shown rows further down (negative: up) among the expanded items; the last one reached
// when the tree ends first.
wxTreeItemId CTreeCtrlDragDrop::StepShown(wxTreeItemId item, int rows) const {
  for (; rows > 0 && item.IsOk(); --rows) {
    wxTreeItemId next;
    if (ItemHasChildren(item) && IsExpanded(item)) {
      wxTreeItemIdValue cookie;
      next = GetFirstChild(item, cookie);
    }
    // With no open children the next row is the following sibling, or that of the nearest ancestor
    // that has one. With A open over A1 and A2 and followed by B, three rows down from A lead to
    // A1, A2 and B.
    for (wxTreeItemId up = item; !next.IsOk() && up.IsOk() && up != GetRootItem(); up = GetItemParent(up)) {
      next = GetNextSibling(up);
    }
    if (!next.IsOk()) return item;
    item = next;
  }
  for (; rows < 0 && item.IsOk(); ++rows) {
    wxTreeItemId previous = GetPrevSibling(item);
    if (!previous.IsOk()) {
      wxTreeItemId parent = GetItemParent(item);
      if (!parent.IsOk() || parent == GetRootItem()) return item;
      item = parent;
      // The parent is the row above a first child; continue still counts that step. Otherwise the
      // row above is the last open descendant of the previous sibling, so one row up from B gives
      // A2.
      continue;
    }
    while (ItemHasChildren(previous) && IsExpanded(previous)) previous = GetLastChild(previous);
    item = previous;
  }
  return item;
}

BOOL CTreeCtrlDragDrop::IsInSubtree(const wxTreeItemId& item, const wxTreeItemId& top) const {
  // The item itself counts as part of its subtree.
  for (wxTreeItemId up = item; up.IsOk(); up = GetItemParent(up)) {
    if (up == top) return TRUE;
  }
  return FALSE;
}

// ---- keys and label editing

void CTreeCtrlDragDrop::OnKeyDown(wxKeyEvent& event) {
  if (m_dragging && event.GetKeyCode() == WXK_ESCAPE) {
    CancelDrag();
    return;
  }
  if (event.GetKeyCode() == WXK_F2 && GetSelection().IsOk()) {
    EditLabel(GetSelection());
    return;
  }
  event.Skip();
}

void CTreeCtrlDragDrop::OnBeginLabelEdit(wxTreeEvent& event) {
  wxTreeItemId item = event.GetItem();
  if (!CanEditLabel(item)) {
    event.Veto();
    return;
  }
  m_editing = TRUE;
  CString text = GetEditText(item);
  // The edit control exists once this notification has returned.
  CallAfter([this, text] {
    // The text is captured by value because this runs later, and the edit may have closed by then.
    // ChangeValue sets it without sending a text event.
    if (wxTextCtrl* edit = GetEditControl()) {
      edit->ChangeValue(wxString::FromUTF8(text.GetString()));
      edit->SelectAll();
    }
  });
}

void CTreeCtrlDragDrop::OnEndLabelEdit(wxTreeEvent& event) {
  // The control never takes the new text itself: the parent sets the item's text.
  event.Veto();
  // Only an edit accepted in OnBeginLabelEdit is reported, and clearing the flag at once keeps a
  // repeated end notification from sending a second event.
  if (!m_editing) return;
  m_editing = FALSE;
  if (event.IsEditCancelled()) return;
  CString text = event.GetLabel().utf8_str().data();
  if (!CanRenameItem(event.GetItem(), text)) return;
  CTreeDDEvent edited(wxEVT_TREEDD_LABELEDITED, GetId(), NM_TREEDD_LABELEDITED);
  edited.SetEventObject(this);
  edited.m_item = event.GetItem();
  edited.m_label = text;
  GetEventHandler()->ProcessEvent(edited);
}
