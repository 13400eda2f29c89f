/*
 * Keeps a record behind each inserted item and derives the item's title, image and colour from it.
 * Insertions go through Insert, and later changes edit the record and then call ApplyLook, so text
 * and record stay in step. Sorting, searching, label editing and the drag rules read the record
 * through GetRecord, not the displayed title. The root has no record, and each hook decides what
 * that means for it. A stored tree is loaded with InsertNodes and read back with GetNodes.
 */
#include "console/ui/TreeCtrlServers.h"

#include <wx/artprov.h>
#include <wx/wupdlock.h>

#include "console/config/ConsoleMessages.h"

namespace {

constexpr int kMsgDiscovered = 359;
const COLORREF kServerColor = RGB(0, 0, 192);
const COLORREF kDiscoveredColor = RGB(192, 0, 192);

// Images of the list by kind: site, group, server.
int ImageOf(int kind) { return kind >= SERVER_TREE_SITE && kind <= SERVER_TREE_SERVER ? kind - 1 : -1; }

// Holds a copy of the record. The toolkit deletes this object together with its item, which ends
// the record's life too.
class CServerItemData : public wxTreeItemData {
 public:
  explicit CServerItemData(const TServerTreeItem& record) : m_record(record) {}
  TServerTreeItem m_record;
};

}  // namespace

CTreeCtrlServers::CTreeCtrlServers(wxWindow* parent, wxWindowID id)
    : CTreeCtrlDragDrop(parent, id), m_images(16, 16, true, 1) {
  // The order has to match ImageOf: site at 0, group at 1, server at 2.
  for (const char* art : {wxART_GO_HOME, wxART_FOLDER, wxART_PRINT}) {
    m_images.Add(wxArtProvider::GetBitmap(art, wxART_MENU, wxSize(16, 16)));
  }
}

void CTreeCtrlServers::SetLanguage(WORD language) {
  m_language = language;
  SetImageList(&m_images);
}

// A parent that is not valid means the top level, so the root has to exist before the first
// insertion. The item starts with a blank text, which ApplyLook fills in.
wxTreeItemId CTreeCtrlServers::Insert(const TServerTreeItem& record, const wxTreeItemId& parent) {
  wxTreeItemId item = AppendItem(parent.IsOk() ? parent : GetRootItem(), "", ImageOf(record.kind),
                                 ImageOf(record.kind), new CServerItemData(record));
  ApplyLook(item, record);
  return item;
}

// Has to run after every change to a record's label or host, because the item's text is a
// formatted copy and does not follow the record. Sites and groups get no colour of their own here.
void CTreeCtrlServers::ApplyLook(const wxTreeItemId& item, const TServerTreeItem& record) {
  SetItemText(item, wxString::FromUTF8(GetItemTitle(&record).GetString()));
  if (record.kind == SERVER_TREE_SERVER) SetItemColor(item, record.discovered ? kDiscoveredColor : kServerColor);
}

wxTreeItemId CTreeCtrlServers::InsertSite(const CString& label, const wxTreeItemId& parent) {
  return Insert({SERVER_TREE_SITE, label, "", 0}, parent);
}

wxTreeItemId CTreeCtrlServers::InsertGroup(const CString& label, const wxTreeItemId& parent) {
  return Insert({SERVER_TREE_GROUP, label, "", 0}, parent);
}

wxTreeItemId CTreeCtrlServers::InsertServer(const CString& label, const CString& host, const wxTreeItemId& parent,
                                            BOOL discovered) {
  return Insert({SERVER_TREE_SERVER, label, host, discovered ? 1 : 0}, parent);
}

// The discovered flag is left as it was, so the server keeps its colour and title suffix. An item
// without a record is ignored.
void CTreeCtrlServers::UpdateServer(const wxTreeItemId& item, const CString& label, const CString& host) {
  TServerTreeItem* record = GetRecord(item);
  if (!record) return;
  record->label = label;
  record->host = host;
  ApplyLook(item, *record);
}

void CTreeCtrlServers::SetLabel(const wxTreeItemId& item, const CString& label) {
  TServerTreeItem* record = GetRecord(item);
  if (!record) return;
  record->label = label;
  ApplyLook(item, *record);
}

// The cast relies on this tree's items carrying no data class other than CServerItemData. The
// pointer is valid only while the item exists and keeps its data.
TServerTreeItem* CTreeCtrlServers::GetRecord(const wxTreeItemId& item) const {
  if (!item.IsOk() || item == GetRootItem()) return nullptr;
  auto* data = static_cast<CServerItemData*>(GetItemData(item));
  return data ? &data->m_record : nullptr;
}

// Goes down into sites and groups but not below a server. An empty argument is compared like any
// other and matches a server whose host is empty.
BOOL CTreeCtrlServers::FindServer(const CString& text1, const CString& text2, wxTreeItemId start) const {
  if (!start.IsOk()) start = GetRootItem();
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(start, cookie); child.IsOk(); child = GetNextChild(start, cookie)) {
    const TServerTreeItem* record = GetRecord(child);
    if (record && record->kind == SERVER_TREE_SERVER) {
      if (record->host.CompareNoCase(text1) == 0 || record->host.CompareNoCase(text2) == 0) return TRUE;
    } else if (FindServer(text1, text2, child)) {
      return TRUE;
    }
  }
  return FALSE;
}

void CTreeCtrlServers::ExpandAll(const wxTreeItemId& item) {
  wxWindowUpdateLocker lock(this);
  // The root is skipped, as a hidden root cannot be expanded, but its children are still visited.
  if (item != GetRootItem() && ItemHasChildren(item)) Expand(item);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie)) {
    ExpandAll(child);
  }
}

// Only the children of node are inserted; its own item is ignored, so the top node can stand for
// the root. Each new item becomes the parent for the next level down.
void CTreeCtrlServers::InsertNodes(const TServerTreeNode& node, const wxTreeItemId& parent) {
  for (const TServerTreeNode& child : node.children) InsertNodes(child, Insert(child.item, parent));
}

// The counterpart of InsertNodes: called on the root it leaves node.item untouched and fills only
// the children.
void CTreeCtrlServers::GetNodes(const wxTreeItemId& item, TServerTreeNode& node) const {
  if (const TServerTreeItem* record = GetRecord(item)) node.item = *record;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie)) {
    // The reference to the new child is used up before the next sibling is added, so growth of the
    // container cannot invalidate it.
    GetNodes(child, node.children.emplace_back());
  }
}

// A site "Lab" gives "[Lab]"; a server "Main" on host "srv1" gives "Main (srv1)", followed by the
// message text in brackets when discovered.
CString CTreeCtrlServers::GetItemTitle(const TServerTreeItem* record) const {
  if (!record) return "[NoItemTitle]";
  switch (record->kind) {
    case SERVER_TREE_SITE:
    case SERVER_TREE_GROUP:
      return FormatString("[%s]", record->label.GetString());
    case SERVER_TREE_SERVER: {
      CString discovered;
      if (record->discovered) {
        discovered.Format(" [%s]", CConsoleMessages::GetConsoleMessageText(m_language, 0, kMsgDiscovered).GetString());
      }
      return FormatString("%s (%s)%s", record->label.GetString(), record->host.GetString(), discovered.GetString());
    }
    default:
      return FormatString("[Unknown type:%s]", record->label.GetString());
  }
}

// Relies on the kind constants rising from site to group to server: a site "Zoo" comes before a
// server "Alpha".
int CTreeCtrlServers::CompareItems(const TServerTreeItem& first, const TServerTreeItem& second) {
  if (first.kind != second.kind) return first.kind < second.kind ? -1 : 1;
  return first.label.CompareNoCase(second.label);
}

// Called by the toolkit during a sort. An item without a record goes before one that has a record,
// and two without are equal.
int CTreeCtrlServers::OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) {
  const TServerTreeItem* a = GetRecord(first);
  const TServerTreeItem* b = GetRecord(second);
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  return CompareItems(*a, *b);
}

void CTreeCtrlServers::SortChildren(const wxTreeItemId& item) {
  // The call names CTreeCtrl because the direct base overrides SortChildren with an empty body.
  // Only direct children are counted and sorted.
  if (item.IsOk() && GetChildrenCount(item, false) > 1) CTreeCtrl::SortChildren(item);
}

// Editing starts from the bare label, so the brackets or host of the title do not end up in the
// new label.
CString CTreeCtrlServers::GetEditText(const wxTreeItemId& item) {
  const TServerTreeItem* record = GetRecord(item);
  return record ? record->label : CString("[NoLabel]");
}

wxTreeItemId CTreeCtrlServers::CopyItem(const wxTreeItemId& item, const wxTreeItemId& newParent,
                                        const wxTreeItemId& insertAfter) {
  wxTreeItemId copy = CTreeCtrlDragDrop::CopyItem(item, newParent, insertAfter);
  // The copy gets its own record, so deleting the source after a move does not take the copy's
  // data with it.
  if (const TServerTreeItem* record = GetRecord(item)) SetItemData(copy, new CServerItemData(*record));
  return copy;
}

BOOL CTreeCtrlServers::CanDrag(const wxTreeItemId& item) {
  const TServerTreeItem* record = GetRecord(item);
  return !record || record->kind != SERVER_TREE_SITE;
}

// The root has no record and therefore accepts drops, which is how an item reaches the top level.
BOOL CTreeCtrlServers::CanDropInto(const wxTreeItemId& item) {
  const TServerTreeItem* record = GetRecord(item);
  return !record || record->kind != SERVER_TREE_SERVER;
}
