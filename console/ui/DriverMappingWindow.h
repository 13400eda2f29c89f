// The window of the driver mapping dialog: labels 1213 and 1215, edits 1214 and 1218, OK and Cancel,
// laid out in dialog units, bound to a CDriverMappingDlg that holds the logic.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <wx/dialog.h>

class CDriverMappingDlg;
class wxTextCtrl;

class CDriverMappingWindow : public wxDialog {
 public:
  CDriverMappingWindow(wxWindow* parent, CDriverMappingDlg& dialog);

 private:
  void OnEditChange();

  CDriverMappingDlg& m_dialog;
  wxTextCtrl* m_workstation;
  wxTextCtrl* m_server;
};
