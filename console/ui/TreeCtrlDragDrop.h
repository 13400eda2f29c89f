// A tree control whose items the user moves with the mouse (drop-target highlighting, auto-scroll and
// auto-expansion on a 75 ms timer while a drag runs, Escape cancels), whose labels are edited in place
// under the owner's control, and whose items carry their own text colour and font. Drops and accepted
// label edits are reported to the parent (TreeDDEvent.h); the data changes are the parent's. The top
// level is the tree's hidden root item. User-interface thread only.
//
// The toolkit's items own their data: the base copy of an item carries none, and a subclass whose
// items have records gives each copy its own (CopyItem).
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <wx/font.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <map>

#include "console/ui/TreeDDEvent.h"

// The class library's tree control.
typedef wxTreeCtrl CTreeCtrl;

class CTreeCtrlDragDrop : public CTreeCtrl {
 public:
  struct ItemColorFont {
    COLORREF color = static_cast<COLORREF>(-1);  // -1: the window-text colour
    wxFont font;                                 // not valid: the control's own font
  };

  CTreeCtrlDragDrop(wxWindow* parent, wxWindowID id);
  ~CTreeCtrlDragDrop() override;
  using CTreeCtrl::GetDropTarget;
  using CTreeCtrl::GetItemFont;
  using CTreeCtrl::SetItemFont;

  // ---- hooks, with their default behaviour
  virtual BOOL CanMultiSelect(const wxTreeItemId&) { return TRUE; }
  virtual BOOL CanRenameItem(const wxTreeItemId&, const CString&) { return TRUE; }
  // The item's children, then the item itself; for the top level only its children.
  virtual void DeleteItemTree(const wxTreeItemId& item);
  void DeleteChildren(const wxTreeItemId& item) override;
  virtual void DeleteItem(const wxTreeItemId& item);
  virtual void DeleteAll();
  // The item with its subtree copied below the new parent (after insertAfter; last when not given),
  // the source deleted, the new parent's children sorted on request; the copy.
  virtual wxTreeItemId MoveItem(const wxTreeItemId& item, const wxTreeItemId& newParent,
                                const wxTreeItemId& insertAfter = wxTreeItemId(), BOOL sort = FALSE);
  void SortChildren(const wxTreeItemId&) override {}
  virtual CString GetEditText(const wxTreeItemId& item);
  virtual wxTreeItemId CopyItem(const wxTreeItemId& item, const wxTreeItemId& newParent,
                                const wxTreeItemId& insertAfter = wxTreeItemId());
  virtual wxTreeItemId CopyItemTree(const wxTreeItemId& item, const wxTreeItemId& newParent,
                                    const wxTreeItemId& insertAfter = wxTreeItemId());
  virtual BOOL CanEditLabel(const wxTreeItemId&) { return TRUE; }
  virtual BOOL CanDrag(const wxTreeItemId&) { return TRUE; }
  virtual BOOL SpareHook() { return TRUE; }
  virtual BOOL CanDropInto(const wxTreeItemId&) { return TRUE; }
  // None for the dragged item itself, a refused target or (same-parent option off) its parent.
  virtual wxTreeItemId GetDropTarget(const wxTreeItemId& item);
  virtual void MoveItemTree(const wxTreeItemId& item, const wxTreeItemId& newParent);

  // ---- items
  void SortTree(const wxTreeItemId& item);
  void SetItemColor(const wxTreeItemId& item, COLORREF color);
  void SetItemFont(const wxTreeItemId& item, const wxFont& font) override;
  COLORREF GetItemColor(const wxTreeItemId& item) const;
  BOOL GetItemFont(const wxTreeItemId& item, wxFont& font) const;
  BOOL IsItemBold(const wxTreeItemId& item) const { return IsBold(item); }
  void SetSameParentOption(BOOL on) { m_sameParent = on; }

  // ---- dragging, driven by the mouse (and by the window tests)
  void BeginDrag(const wxTreeItemId& item);
  // The cursor at a client point: the drop target under it, highlighted.
  void DragOver(const wxPoint& point);
  // Button released: NM_TREEDD_DROPPED for an allowed target, then the target expanded.
  void EndDrag();
  void CancelDrag();
  BOOL IsDragging() const { return m_dragging; }
  wxTreeItemId GetCurrentDropTarget() const { return m_target; }

 private:
  void OnBeginDrag(wxTreeEvent& event);
  void OnMouseMove(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnBeginLabelEdit(wxTreeEvent& event);
  void OnEndLabelEdit(wxTreeEvent& event);
  void OnItemDeleted(wxTreeEvent& event);
  void StopDrag();
  void Highlight(const wxTreeItemId& item);
  void AutoScroll();
  void AutoExpand();
  wxTreeItemId StepShown(wxTreeItemId item, int rows) const;
  BOOL IsInSubtree(const wxTreeItemId& item, const wxTreeItemId& top) const;

  std::map<void*, ItemColorFont> m_colorsFonts;
  wxTimer m_scrollTimer;
  BOOL m_dragging = FALSE;
  wxTreeItemId m_dragged;
  wxTreeItemId m_target;
  wxTreeItemId m_highlighted;
  wxTreeItemId m_hover;
  int m_hoverCount = 0;
  BOOL m_editing = FALSE;
  BOOL m_sameParent = FALSE;
};
