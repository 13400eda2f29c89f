// The window of the driver mapping dialog: labels 1213 and 1215, edits 1214 and 1218, OK and Cancel,
// laid out by sizers, bound to a CDriverMappingDlg that holds the logic.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include <wx/dialog.h>

class CDriverMappingDlg;
class wxSizer;
class wxTextCtrl;

class CDriverMappingWindow : public wxDialog {
 public:
  CDriverMappingWindow(wxWindow* parent, CDriverMappingDlg& dialog);

 private:
  // A label above its edit, filled with the value.
  wxTextCtrl* AddEdit(wxSizer& sizer, int labelId, int editId, const CString& value);
  void OnEditChange();

  CDriverMappingDlg& m_dialog;
  wxTextCtrl* m_workstation;
  wxTextCtrl* m_server;
};
