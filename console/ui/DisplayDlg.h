// A text shown in a resizable dialog (dialog 139): the caller's title as caption, the body in a
// read-only fixed-width edit (1062) that follows the dialog's size, and a Close button.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include <wx/dialog.h>

class wxButton;
class wxTextCtrl;

#define IDD_DISPLAY 139
#define IDC_DISPLAY_TEXT 1062

class CDisplayDlg : public wxDialog {
 public:
  explicit CDisplayDlg(wxWindow* parent);

  CString m_title;
  CString m_text;

  int ShowModal() override;

 private:
  void OnSize(wxSizeEvent& event);

  wxTextCtrl* m_edit;
  wxButton* m_close;
};
