#include "client/dialogs/DialogTextWindow.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "client/dialogs/ClientDialogs.h"
#include "client/dialogs/DialogText.h"

CDialogTextWindow::CDialogTextWindow(CDialogText& dialog)
    : wxDialog(nullptr, IDD_DIALOG_TEXT, CClientDialogs::Text(dialog.m_title)), m_dialog(dialog) {
  SetClientSize(ConvertDialogToPixels(wxSize(175, 57)));
  new wxStaticText(this, IDC_TEXT_LABEL, CClientDialogs::Text(m_dialog.m_label), ConvertDialogToPixels(wxPoint(7, 7)),
                   ConvertDialogToPixels(wxSize(121, 8)));
  m_edit = new wxTextCtrl(this, IDC_TEXT_EDIT, CClientDialogs::Text(m_dialog.m_text),
                          ConvertDialogToPixels(wxPoint(7, 16)), ConvertDialogToPixels(wxSize(160, 14)));
  m_ok = new wxButton(this, wxID_OK, "&OK", ConvertDialogToPixels(wxPoint(64, 36)),
                      ConvertDialogToPixels(wxSize(50, 14)));
  new wxButton(this, wxID_CANCEL, "&Cancel", ConvertDialogToPixels(wxPoint(118, 36)),
               ConvertDialogToPixels(wxSize(50, 14)));
  m_ok->SetDefault();
  m_dialog.OnInitDialog();
  m_ok->Enable(m_dialog.IsOkEnabled());
  Bind(wxEVT_TEXT, &CDialogTextWindow::OnChangeText, this, IDC_TEXT_EDIT);
  Bind(wxEVT_BUTTON, &CDialogTextWindow::OnOK, this, wxID_OK);
}

void CDialogTextWindow::OnChangeText(wxCommandEvent&) {
  m_ok->Enable(m_dialog.OnChangeText(m_edit->GetValue().utf8_str().data()));
}

void CDialogTextWindow::OnOK(wxCommandEvent& event) {
  m_dialog.OnOK(m_edit->GetValue().utf8_str().data());
  event.Skip();
}
