// The console's one-line text input (dialog 1180): the caller's caption, label 1181 and value edit
// 1179; OK is enabled exactly while the value is not empty. The caller sets the three texts before
// DoModal and reads the value after wxID_OK.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include "console/ui/ClassLibrary.h"

#define IDD_GET_TEXT 1180
#define IDC_GET_TEXT_VALUE 1179
#define IDC_GET_TEXT_LABEL 1181

class wxButton;
class wxStaticText;
class wxTextCtrl;

class CGetTextDlg : public CDialog {
 public:
  explicit CGetTextDlg(wxWindow* parent);

  // IDOK or IDCANCEL.
  int DoModal();

  CString m_caption;
  CString m_label;
  CString m_value;

 private:
  void OnInitDialog();
  void OnChangeValue(wxCommandEvent& event);
  void OnOK(wxCommandEvent& event);

  wxStaticText* m_labelText;
  wxTextCtrl* m_valueEdit;
  wxButton* m_ok;
};
