// The servers tree of the servers window: sites, groups and servers, each item with its own record
// (TServerTreeItem), shown by its title in the kind's image and colour. Sites cannot be dragged and
// servers receive no drop; the children of an item sort sites first, then groups, then servers, each
// kind by label without regard to case. The tree owns the records: a record goes with its item.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "console/config/ServerTreeItem.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

#include <wx/imaglist.h>

#include "console/ui/TreeCtrlDragDrop.h"

#define IDC_SERVERS_TREE 1268

class CTreeCtrlServers : public CTreeCtrlDragDrop {
 public:
  CTreeCtrlServers(wxWindow* parent, wxWindowID id = IDC_SERVERS_TREE);

  // The language of message 359 ("discovered"); attaches the image list.
  void SetLanguage(WORD language);
  wxTreeItemId InsertSite(const CString& label, const wxTreeItemId& parent);
  wxTreeItemId InsertGroup(const CString& label, const wxTreeItemId& parent);
  wxTreeItemId InsertServer(const CString& label, const CString& host, const wxTreeItemId& parent,
                            BOOL discovered);
  void UpdateServer(const wxTreeItemId& item, const CString& label, const CString& host);
  // TRUE when a server below start (the whole tree when not given) has the host text1 or text2,
  // compared without regard to case.
  BOOL FindServer(const CString& text1, const CString& text2, wxTreeItemId start = wxTreeItemId()) const;
  void ExpandAll(const wxTreeItemId& item);
  // The item's record; null for the top level or an item without one.
  TServerTreeItem* GetRecord(const wxTreeItemId& item) const;
  // The record's label given to the item: its title rebuilt.
  void SetLabel(const wxTreeItemId& item, const CString& label);

  // The nodes of a stored tree inserted below parent (not sorted), and the tree's items as nodes.
  void InsertNodes(const TServerTreeNode& node, const wxTreeItemId& parent);
  void GetNodes(const wxTreeItemId& item, TServerTreeNode& node) const;

  CString GetItemTitle(const TServerTreeItem* record) const;
  static int CompareItems(const TServerTreeItem& first, const TServerTreeItem& second);

  // ---- hooks of the drag-and-drop tree
  void SortChildren(const wxTreeItemId& item) override;
  CString GetEditText(const wxTreeItemId& item) override;
  wxTreeItemId CopyItem(const wxTreeItemId& item, const wxTreeItemId& newParent,
                        const wxTreeItemId& insertAfter = wxTreeItemId()) override;
  BOOL CanDrag(const wxTreeItemId& item) override;
  BOOL CanDropInto(const wxTreeItemId& item) override;

 protected:
  int OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) override;

 private:
  wxTreeItemId Insert(const TServerTreeItem& record, const wxTreeItemId& parent);
  void ApplyLook(const wxTreeItemId& item, const TServerTreeItem& record);

  WORD m_language = 9;
  wxImageList m_images;
};
