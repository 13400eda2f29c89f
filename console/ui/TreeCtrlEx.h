// A tree control with item helpers: expanding or collapsing an item with all its descendants or only
// its children (window updates locked), copying an item with its children (texts and images; the
// toolkit's items own their data, so copies carry none), removing an item's children, and finding the
// first item with a data value or a text (an 8-bit text in the ANSI code page), below one item or in
// its whole subtree. The console shows none.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include "console/ui/TreeCtrlDragDrop.h"

class CTreeCtrlEx : public CTreeCtrl {
 public:
  CTreeCtrlEx(wxWindow* parent, wxWindowID id);

  // Expand (TRUE) or collapse the item and, with allLevels, everything below it; else its children.
  void ExpandBranch(const wxTreeItemId& item, BOOL expand, BOOL allLevels);
  // The item and its children copied below the parent of the target tree (this one when null).
  wxTreeItemId CopyBranch(const wxTreeItemId& item, const wxTreeItemId& newParent, CTreeCtrl* target = nullptr);
  void DeleteChildItems(const wxTreeItemId& item);
  wxTreeItemId FindItemByData(const wxTreeItemId& start, const wxTreeItemData* data, BOOL subtree) const;
  wxTreeItemId FindItemByText(const wxTreeItemId& start, const char* ansiText, BOOL subtree) const;
  BOOL IsItemExpanded(const wxTreeItemId& item) const { return IsExpanded(item); }

 private:
  template <class Match>
  wxTreeItemId FindItem(const wxTreeItemId& start, BOOL subtree, const Match& match) const;
};
