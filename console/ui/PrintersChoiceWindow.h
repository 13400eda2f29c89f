// The window of the printers choice: the label 1109, the printers list 1086 (without its port
// column) and OK and Cancel, bound to a CPrintersChoiceDlg that holds the rows.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <wx/dialog.h>

class CListCtrlPrinters;
class CPrintersChoiceDlg;

class CPrintersChoiceWindow : public wxDialog {
 public:
  CPrintersChoiceWindow(wxWindow* parent, CPrintersChoiceDlg& dialog);

  CListCtrlPrinters* GetList() const { return m_list; }

 private:
  void OnSelection();
  void Choose();

  CPrintersChoiceDlg& m_dialog;
  CListCtrlPrinters* m_list;
};
