/*
 * Shows the containers as a tree that is filled branch by branch. The constructor adds the root
 * and its given children, then walks down to the current path; each expansion goes through
 * OnExpanding, which asks the dialog object for that branch's children once. OK writes the chosen
 * path back to the dialog object, while Cancel leaves it alone.
 */
#include "console/ui/ContainerBrowserWindow.h"

#include <wx/stattext.h>

#include "console/ui/DialogSizers.h"

namespace {

constexpr int kTreeChars = 50;
constexpr int kTreeLines = 20;

// The item's LDAP path; a branch not read yet has no children but its button.
class CContainerItem : public wxTreeItemData {
 public:
  explicit CContainerItem(const CString& path) : m_path(path) {}
  CString m_path;
  // Set once the children were asked for, so that closing and reopening a branch does not add them
  // twice.
  bool m_read = false;
};

}  // namespace

CContainerBrowserWindow::CContainerBrowserWindow(wxWindow* owner, CContainerBrowserDlg& dialog,
                                                 const CArray<CContainerBrowserDlg::TContainer>& top)
    : wxDialog(owner, IDD_CONTAINER_BROWSER, WxText(dialog.GetCaption())), m_dialog(dialog) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, IDC_CONTAINER_TITLE, WxText(dialog.GetTitle())), 0, wxLEFT | wxRIGHT | wxTOP,
             kDialogMargin);
  m_tree = new wxTreeCtrl(this, IDC_CONTAINER_TREE, wxDefaultPosition, wxDefaultSize, wxTR_DEFAULT_STYLE | wxTR_SINGLE);
  // Room for a few levels of names; deeper ones scroll.
  m_tree->SetMinSize(wxSize(kTreeChars * GetCharWidth(), kTreeLines * GetCharHeight()));
  sizer->Add(m_tree, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kDialogMargin);
  sizer->Add(NewOkCancelRow(*this, "OK", "Cancel"), 0, wxEXPAND | wxALL, kDialogMargin);
  SetSizerAndFit(sizer);
  auto* rootData = new CContainerItem(dialog.GetRoot());
  // The root's children come from the caller; unmarked, expanding the root would list and add them
  // again.
  rootData->m_read = true;
  wxTreeItemId root = m_tree->AddRoot(WxText(dialog.GetRoot()), -1, -1, rootData);
  // Bound before the walk below, which relies on this handler to fill each branch it expands.
  m_tree->Bind(wxEVT_TREE_ITEM_EXPANDING, &CContainerBrowserWindow::OnExpanding, this);
  AddChildren(root, top);
  m_tree->Expand(root);
  // The root stays selected when the current path is empty or lies under none of its children.
  m_tree->SelectItem(root);
  // Opened down to the current path.
  for (wxTreeItemId item = root; item.IsOk();) {
    wxTreeItemId next;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_tree->GetFirstChild(item, cookie); child.IsOk();
         child = m_tree->GetNextChild(item, cookie)) {
      // An empty path is skipped, as it names no place to open. Otherwise the child that is the
      // path or contains it becomes the next step.
      if (!dialog.GetPath().IsEmpty() && CContainerBrowserDlg::IsWithin(dialog.GetPath(), PathOf(child))) next = child;
    }
    if (!next.IsOk()) break;
    m_tree->SelectItem(next);
    // Expanding runs OnExpanding before it returns, so the next round finds this item's children
    // in place.
    m_tree->Expand(next);
    item = next;
  }
  Bind(wxEVT_BUTTON, &CContainerBrowserWindow::OnOK, this, wxID_OK);
}

void CContainerBrowserWindow::AddChildren(const wxTreeItemId& parent,
                                          const CArray<CContainerBrowserDlg::TContainer>& children) {
  for (const CContainerBrowserDlg::TContainer& child : children) {
    wxTreeItemId item = m_tree->AppendItem(parent, WxText(child.name), -1, -1, new CContainerItem(child.path));
    // Gives the branch an expand button though it has no children yet; without it the user could
    // not open the branch and have it read.
    m_tree->SetItemHasChildren(item, true);
  }
}

CString CContainerBrowserWindow::PathOf(const wxTreeItemId& item) const {
  auto* data = static_cast<CContainerItem*>(m_tree->GetItemData(item));
  // An item without data gives an empty path.
  return data ? data->m_path : CString();
}

void CContainerBrowserWindow::OnExpanding(wxTreeEvent& event) {
  auto* data = static_cast<CContainerItem*>(m_tree->GetItemData(event.GetItem()));
  if (!data || data->m_read) return;
  // Marked before the read, so a branch that fails is not asked for again while the window is
  // open.
  data->m_read = true;
  CArray<CContainerBrowserDlg::TContainer> children;
  // A branch that cannot be read shows no children.
  if (m_dialog.ListChildren(data->m_path, children)) AddChildren(event.GetItem(), children);
  // An empty or unreadable branch loses its button, since there is nothing to open.
  if (children.GetSize() == 0) m_tree->SetItemHasChildren(event.GetItem(), false);
}

void CContainerBrowserWindow::OnOK(wxCommandEvent& event) {
  wxTreeItemId selected = m_tree->GetSelection();
  // Returning without Skip ends the handling here, so the window stays open until something is
  // selected.
  if (!selected.IsOk()) return;
  m_dialog.SetPath(PathOf(selected));
  // Skip passes the event on to the toolkit's own OK handling, which closes the dialog with
  // wxID_OK; the path must be stored by then.
  event.Skip();
}
