// The window of the printer configuration dialog: the name, local name, comment and location edits,
// the port and driver boxes and the two direct-printing boxes, laid out by sizers and bound to a
// CPrinterConfigDlg that holds the fields and the rules.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

class CPrinterConfigDlg;
class wxFlexGridSizer;

class CPrinterConfigWindow : public wxDialog {
 public:
  CPrinterConfigWindow(wxWindow* parent, CPrinterConfigDlg& dialog);

 private:
  // A row of the fields: its label (none for 0) and the field.
  void AddField(int labelId, wxWindow* field);
  wxTextCtrl* AddEdit(int labelId, int editId);
  void FromControls();
  void ToControls();
  // The dialog's control states shown.
  void ShowStates();
  void OnChange();
  void OnPortChange();
  void OnOK(wxCommandEvent& event);

  CPrinterConfigDlg& m_dialog;
  wxFlexGridSizer* m_fields;
  wxTextCtrl* m_name;
  wxTextCtrl* m_localName;
  wxTextCtrl* m_comment;
  wxTextCtrl* m_location;
  wxChoice* m_port;
  wxChoice* m_driver;
  wxCheckBox* m_direct;
  wxCheckBox* m_netUsb;
};
