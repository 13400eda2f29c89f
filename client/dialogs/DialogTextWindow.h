// The window of the text question: label 2001, edit 2000 (scrolling horizontally), OK (default) and
// Cancel laid out in dialog units, bound to a CDialogText that holds the texts and the OK rule.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <wx/dialog.h>

class CDialogText;
class wxButton;
class wxStaticText;
class wxTextCtrl;

class CDialogTextWindow : public wxDialog {
 public:
  explicit CDialogTextWindow(CDialogText& dialog);

 private:
  // Edit 2000 with the text and static 2001 with the label: to the controls, or (save) back.
  void DoDataExchange(bool save);
  void OnChangeText(wxCommandEvent& event);
  void OnOK(wxCommandEvent& event);

  CDialogText& m_dialog;
  wxStaticText* m_label;
  wxTextCtrl* m_edit;
  wxButton* m_ok;
};
