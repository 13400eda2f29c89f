// The window of the directory container browser: the title line, the tree of containers (the root
// and the first level given, deeper levels read when a branch opens) and OK and Cancel.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "console/ui/ContainerBrowserDlg.h"

#include <wx/dialog.h>
#include <wx/treectrl.h>

#define IDD_CONTAINER_BROWSER 2150
#define IDC_CONTAINER_TITLE 2151
#define IDC_CONTAINER_TREE 2152

class CContainerBrowserWindow : public wxDialog {
 public:
  CContainerBrowserWindow(wxWindow* owner, CContainerBrowserDlg& dialog,
                          const CArray<CContainerBrowserDlg::TContainer>& top);

 private:
  void AddChildren(const wxTreeItemId& parent, const CArray<CContainerBrowserDlg::TContainer>& children);
  // The branch read from the directory the first time it opens.
  void OnExpanding(wxTreeEvent& event);
  void OnOK(wxCommandEvent& event);
  CString PathOf(const wxTreeItemId& item) const;

  CContainerBrowserDlg& m_dialog;
  wxTreeCtrl* m_tree;
};
