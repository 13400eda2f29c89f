// The window of the name format dialog: label 1256, edit 1255, the read-only help 1259, OK and Cancel
// laid out by sizers, bound to a CAutoCreatedPrinterNameFormatDlg that holds the logic.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <wx/dialog.h>

class CAutoCreatedPrinterNameFormatDlg;
class wxTextCtrl;

class CAutoCreatedPrinterNameFormatWindow : public wxDialog {
 public:
  explicit CAutoCreatedPrinterNameFormatWindow(CAutoCreatedPrinterNameFormatDlg& dialog);

 private:
  void OnOK(wxCommandEvent& event);

  CAutoCreatedPrinterNameFormatDlg& m_dialog;
  wxTextCtrl* m_format;
};
