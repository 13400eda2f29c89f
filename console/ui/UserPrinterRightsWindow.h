// The window of the printer rights dialog: for each of the four lists its label, the list and the
// Add, Edit and Del buttons, then OK and Cancel, laid out by sizers and bound to a
// CUserPrinterRights that holds the rows and the rules.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "console/ui/UserPrinterRights.h"

#include <wx/dialog.h>

class CListCtrlRights;
class wxSizer;

class CUserPrinterRightsWindow : public wxDialog {
 public:
  CUserPrinterRightsWindow(wxWindow* parent, CUserPrinterRights& dialog);

  CListCtrlRights* GetList(int list) const { return m_lists[list]; }

 private:
  void CreateListRow(int list, wxSizer& sizer);
  // The Add, Edit and Del buttons of every list as wide as the widest: one column beside the lists.
  void AlignButtons();
  void OnSelection(int list);
  void OnAdd(int list);
  void OnEdit(int list);
  void OnDelete(int list);
  void OnOK(wxCommandEvent& event);
  // The input box of users, subnets and workstations; FALSE on Cancel.
  BOOL AskText(int list, CString& text);
  // The rows of the list shown again, the buttons enabled by the rules.
  void ShowList(int list);
  void RefuseEntry();

  CUserPrinterRights& m_dialog;
  CListCtrlRights* m_lists[RIGHTS_LIST_COUNT] = {};
};
