/*
 * Shows a text in a dialog whose edit and button are placed by hand in OnSize, without a sizer.
 * ShowModal copies m_title and m_text into the controls, so both must be set before it.
 */
#include "console/ui/DisplayDlg.h"

#include <wx/button.h>
#include <wx/textctrl.h>

CDisplayDlg::CDisplayDlg(wxWindow* parent)
    : wxDialog(parent, IDD_DISPLAY, wxEmptyString, wxDefaultPosition, wxSize(640, 480),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  m_edit = new wxTextCtrl(this, IDC_DISPLAY_TEXT, wxEmptyString, wxPoint(10, 10), wxDefaultSize,
                          wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
  m_edit->SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
  m_close = new wxButton(this, wxID_CANCEL, "&Close");
  SetEscapeId(wxID_CANCEL);
  Bind(wxEVT_SIZE, &CDisplayDlg::OnSize, this);
}

int CDisplayDlg::ShowModal() {
  SetTitle(wxString::FromUTF8(m_title.GetString()));
  CString text = m_text;
  // Works on a copy, so m_text keeps its own line ends.
  text.Replace("\r\n", "\n");
  m_edit->ChangeValue(wxString::FromUTF8(text.GetString()));
  wxSizeEvent size(GetSize());
  // Called directly so that the controls are in place before the dialog first appears.
  OnSize(size);
  return wxDialog::ShowModal();
}

// The edit ends 20 pixels inside the right and 65 inside the bottom; the button's right and bottom
// edges 16 and 36 pixels inside.
void CDisplayDlg::OnSize(wxSizeEvent& event) {
  event.Skip();
  wxSize client = GetClientSize();
  wxPoint corner = m_edit->GetPosition();
  // A client area of 640 by 480 with the corner at (10, 10) gives an edit 610 wide and 405 high.
  m_edit->SetSize(corner.x, corner.y, client.x - 20 - corner.x, client.y - 65 - corner.y);
  m_edit->Refresh();
  wxSize button = m_close->GetSize();
  m_close->Move(client.x - 16 - button.x, client.y - 36 - button.y);
}
