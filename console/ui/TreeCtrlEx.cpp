/*
 * Walks the toolkit's tree recursively, sibling by sibling, to expand, copy and search branches.
 * Both searches run through one template and differ only in the predicate they pass to it. No
 * state is kept between calls: results come from the items as they stand at that moment.
 */
#include "console/ui/TreeCtrlEx.h"

#include <wx/wupdlock.h>

#include "platform/CodePage.h"

CTreeCtrlEx::CTreeCtrlEx(wxWindow* parent, wxWindowID id) : CTreeCtrl(parent, id) {}

void CTreeCtrlEx::ExpandBranch(const wxTreeItemId& item, BOOL expand, BOOL allLevels) {
  wxWindowUpdateLocker lock(this);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie)) {
    // Descendants are handled before their parent. Without allLevels only the direct children
    // change, and the item itself keeps its state.
    if (allLevels) ExpandBranch(child, expand, TRUE);
    if (ItemHasChildren(child)) expand ? Expand(child) : Collapse(child);
  }
  // A hidden root has no row of its own to open or close, and the toolkit asserts when asked to.
  if (allLevels && ItemHasChildren(item) && !(HasFlag(wxTR_HIDE_ROOT) && item == GetRootItem())) {
    expand ? Expand(item) : Collapse(item);
  }
}

wxTreeItemId CTreeCtrlEx::CopyBranch(const wxTreeItemId& item, const wxTreeItemId& newParent, CTreeCtrl* target) {
  CTreeCtrl& tree = target ? *target : *this;
  // Images are copied as index numbers, so another target tree needs an image list in the same
  // order.
  wxTreeItemId copy = tree.AppendItem(newParent, GetItemText(item), GetItemImage(item),
                                      GetItemImage(item, wxTreeItemIcon_Selected));
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie)) {
    CopyBranch(child, copy, &tree);
  }
  return copy;
}

void CTreeCtrlEx::DeleteChildItems(const wxTreeItemId& item) {
  wxWindowUpdateLocker lock(this);
  CTreeCtrl::DeleteChildren(item);
}

// Depth first, each child before its own children: with A (holding A1) and B below start, the
// order is A, A1, B. The start item itself is not tested.
template <class Match>
wxTreeItemId CTreeCtrlEx::FindItem(const wxTreeItemId& start, BOOL subtree, const Match& match) const {
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(start, cookie); child.IsOk(); child = GetNextChild(start, cookie)) {
    if (match(child)) return child;
    if (subtree) {
      wxTreeItemId found = FindItem(child, TRUE, match);
      if (found.IsOk()) return found;
    }
  }
  return wxTreeItemId();
}

wxTreeItemId CTreeCtrlEx::FindItemByData(const wxTreeItemId& start, const wxTreeItemData* data, BOOL subtree) const {
  return FindItem(start, subtree, [this, data](const wxTreeItemId& item) { return GetItemData(item) == data; });
}

wxTreeItemId CTreeCtrlEx::FindItemByText(const wxTreeItemId& start, const char* ansiText, BOOL subtree) const {
  // A null text searches for an empty one. The conversion is done once, before the walk.
  wxString text = wxString::FromUTF8(AnsiToText(ansiText ? ansiText : "").GetString());
  return FindItem(start, subtree, [this, &text](const wxTreeItemId& item) { return GetItemText(item) == text; });
}
