#include "console/ui/ContainerBrowserWindow.h"

#include <wx/button.h>
#include <wx/stattext.h>

namespace {

// The item's LDAP path; a branch not read yet has no children but its button.
class CContainerItem : public wxTreeItemData {
 public:
  explicit CContainerItem(const CString& path) : m_path(path) {}
  CString m_path;
  bool m_read = false;
};

}  // namespace

CContainerBrowserWindow::CContainerBrowserWindow(wxWindow* owner, CContainerBrowserDlg& dialog,
                                                 const CArray<CContainerBrowserDlg::TContainer>& top)
    : wxDialog(owner, IDD_CONTAINER_BROWSER, WxText(dialog.GetCaption())), m_dialog(dialog) {
  SetClientSize(ConvertDialogToPixels(wxSize(220, 200)));
  new wxStaticText(this, IDC_CONTAINER_TITLE, WxText(dialog.GetTitle()), ConvertDialogToPixels(wxPoint(7, 7)),
                   ConvertDialogToPixels(wxSize(206, 8)));
  m_tree = new wxTreeCtrl(this, IDC_CONTAINER_TREE, ConvertDialogToPixels(wxPoint(7, 18)),
                          ConvertDialogToPixels(wxSize(206, 156)), wxTR_DEFAULT_STYLE | wxTR_SINGLE);
  auto* ok = new wxButton(this, wxID_OK, "OK", ConvertDialogToPixels(wxPoint(109, 180)),
                          ConvertDialogToPixels(wxSize(50, 14)));
  new wxButton(this, wxID_CANCEL, "Cancel", ConvertDialogToPixels(wxPoint(163, 180)),
               ConvertDialogToPixels(wxSize(50, 14)));
  ok->SetDefault();
  auto* rootData = new CContainerItem(dialog.GetRoot());
  rootData->m_read = true;
  wxTreeItemId root = m_tree->AddRoot(WxText(dialog.GetRoot()), -1, -1, rootData);
  m_tree->Bind(wxEVT_TREE_ITEM_EXPANDING, &CContainerBrowserWindow::OnExpanding, this);
  AddChildren(root, top);
  m_tree->Expand(root);
  m_tree->SelectItem(root);
  // Opened down to the current path.
  for (wxTreeItemId item = root; item.IsOk();) {
    wxTreeItemId next;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_tree->GetFirstChild(item, cookie); child.IsOk();
         child = m_tree->GetNextChild(item, cookie)) {
      if (!dialog.GetPath().IsEmpty() && CContainerBrowserDlg::IsWithin(dialog.GetPath(), PathOf(child))) next = child;
    }
    if (!next.IsOk()) break;
    m_tree->SelectItem(next);
    m_tree->Expand(next);
    item = next;
  }
  Bind(wxEVT_BUTTON, &CContainerBrowserWindow::OnOK, this, wxID_OK);
}

void CContainerBrowserWindow::AddChildren(const wxTreeItemId& parent,
                                          const CArray<CContainerBrowserDlg::TContainer>& children) {
  for (const CContainerBrowserDlg::TContainer& child : children) {
    wxTreeItemId item = m_tree->AppendItem(parent, WxText(child.name), -1, -1, new CContainerItem(child.path));
    m_tree->SetItemHasChildren(item, true);
  }
}

CString CContainerBrowserWindow::PathOf(const wxTreeItemId& item) const {
  auto* data = static_cast<CContainerItem*>(m_tree->GetItemData(item));
  return data ? data->m_path : CString();
}

void CContainerBrowserWindow::OnExpanding(wxTreeEvent& event) {
  auto* data = static_cast<CContainerItem*>(m_tree->GetItemData(event.GetItem()));
  if (!data || data->m_read) return;
  data->m_read = true;
  CArray<CContainerBrowserDlg::TContainer> children;
  // A branch that cannot be read shows no children.
  if (m_dialog.ListChildren(data->m_path, children)) AddChildren(event.GetItem(), children);
  if (children.GetSize() == 0) m_tree->SetItemHasChildren(event.GetItem(), false);
}

void CContainerBrowserWindow::OnOK(wxCommandEvent& event) {
  wxTreeItemId selected = m_tree->GetSelection();
  if (!selected.IsOk()) return;
  m_dialog.SetPath(PathOf(selected));
  event.Skip();
}
