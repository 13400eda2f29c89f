// The window of the printer choice: the template's controls (label 2002, sorted drop-down list 2003,
// OK and Cancel) laid out in dialog units, bound to a CChoosePrinterDlg that holds the logic.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <wx/dialog.h>

class CChoosePrinterDlg;
class wxChoice;

class CChoosePrinterWindow : public wxDialog {
 public:
  explicit CChoosePrinterWindow(CChoosePrinterDlg& dialog);
  ~CChoosePrinterWindow() override;

 private:
  // The list 2003 bound to the dialog's printer combo.
  void DoDataExchange();
  void OnOK(wxCommandEvent& event);

  CChoosePrinterDlg& m_dialog;
  wxChoice* m_combo;
};
